// The frame's set-up, its command table and its input handlers: the menu bar built from
// the table of U_tavelle_menu, the characters of U_tavelle_keys, the wheel, and a file
// dropped from the shell. A picture command runs as its row of the command table says;
// every other command ends in one of the frame's own methods.
#include "frame/U_tavelle.h"

#include <utility>
#include <vector>

#include "app/Ondrelle.h"
#include "frame/U_tavelle_keys.h"
#include "frame/U_tavelle_menu.h"
#include "frame/folder_browse.h"
#include "frame/message_box.h"
#include "frame/start_argument.h"
#include "frame/messages.h"
#include "frame/picture_commands.h"
#include "framework/system_libraries.h"
#include "image/document.h"
#include "image/document_commands.h"
#include "image/picture_file.h"
#include "views/U_main_window.h"

namespace {

void zoom_by(double factor) {
  zoom_coefficient = zoom_step(zoom_coefficient, factor);
  invalidate_picture_views();
}

// A display option: the flag, its check mark (by command identifier) and the whole
// frame repainted, which repaints the image view over it since the frame does not clip
// its children.
void toggle_display(bool& flag, HMENU menu, UINT id, HWND frame) {
  flag = !flag;
  CheckMenuItem(menu, id, MF_BYCOMMAND | (flag ? MF_CHECKED : MF_UNCHECKED));
  InvalidateRect(frame, nullptr, FALSE);
}

// The drop handle belongs to this window once WM_DROPFILES arrives: it is released even
// when opening the file throws.
struct Tdrop_release {
  HDROP drop;
  ~Tdrop_release() { late::DragFinish(drop); }
};

}  // namespace

void Twindow_Main::Setupwindow() {
  TWinbase::Setupwindow();
  // What accepting dropped files amounts to, without loading the shell's library at start.
  SetWindowLongPtrW(hwindow, GWL_EXSTYLE, GetWindowLongPtrW(hwindow, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
  un_menu = CreateMenu();
  for (const Tmenu_popup& popup : menu_popups()) {
    HMENU items = CreateMenu();
    for (const Tmenu_entry& entry : popup.entries) {
      if (entry.separator())
        AppendMenuW(items, MF_SEPARATOR, 0, nullptr);
      else
        AppendMenuW(items, MF_STRING, entry.id, entry.text);
    }
    AppendMenuW(un_menu, MF_POPUP, reinterpret_cast<UINT_PTR>(items), popup.title);
  }
  AppendMenuW(un_menu, MF_STRING, about_item_id, about_item_text);
  SetMenu(hwindow, un_menu);
  // The children do not exist yet: the layout is asked for through the queue and runs
  // once the message loop delivers it, after all five exist.
  PostMessageW(hwindow, WM_SIZE, SIZE_RESTORED, 0);
  Ouvrir_l_argument(std::exchange(argument_at_start, std::wstring()));
}

void Twindow_Main::Ouvrir_l_argument(const std::wstring& argument) {
  if (argument.empty()) return;
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(DWORD(folder.size()), folder.data()));
  const Tstart_argument start = start_argument(argument, folder);
  if (start.action == Tstart_action::open)
    Ouverture_d_une_image(start.path.c_str());
  else if (start.action == Tstart_action::refuse)
    tell_failure(failure_text(failed_command::open, failure_cause::format_not_read, lower_ascii(start.path)));
}

void Twindow_Main::WMCOMMAND(TMessage& msg) {
  if (remettre_apres_la_lecture(msg)) return;
  browse_from.clear();
  TWinbase::WMCOMMAND(msg);
  const UINT id = LOWORD(msg.WParam);
  if (run_picture_command(uint16_t(id))) return;
  switch (id) {
    case cmd_nouveau: Initialisation_d_une_image(); break;
    case cmd_ouvrir: Lecture_d_une_image(); break;
    case cmd_enregistrer: Enregistrer(); break;
    case cmd_enregistrer_sous: Enregistrer_sous(); break;
    case cmd_imprimer: Imprimer_une_image(); break;
    case cmd_quitter: quit(); break;
    case cmd_annuler: Replacer_cette_image(); break;
    case cmd_coller: Coller_une_image(); break;
    case cmd_copier: Copier_une_image(); break;
    case cmd_grille: toggle_display(show_grid, un_menu, id, hwindow); break;
    case cmd_cadre: toggle_display(show_frame, un_menu, id, hwindow); break;
    case cmd_carreaux: toggle_display(show_tiles, un_menu, id, hwindow); break;
    case cmd_reticule: toggle_display(show_reticle, un_menu, id, hwindow); break;
    case cmd_ajuster: Ajuster_a_la_fenetre(); break;
    case cmd_toujours_ajuster:
      toggle_display(always_fit, un_menu, id, hwindow);
      if (always_fit) Ajuster_a_la_fenetre();
      break;
    case cmd_affichage_lisse: toggle_display(smooth_display, un_menu, id, hwindow); break;
    case cmd_plein_ecran: Plein_ecran(); break;
    case cmd_diaporama: Diaporama(); break;
    case cmd_corbeille: Mettre_a_la_corbeille(); break;
    case cmd_a_propos:
      if (Form_ouvrir_l_imprimante) Form_ouvrir_l_imprimante->show_about();
      break;
    default: break;
  }
}

bool Twindow_Main::query_save_changes() {
  return may_drop_picture(
      the_document,
      [&] {
        switch (ondrelle_message_box(hwindow, save_question_text(current_file_name), MB_YESNOCANCEL | MB_ICONWARNING)) {
          case IDYES: return save_answer::yes;
          case IDNO: return save_answer::no;
          default: return save_answer::cancel;
        }
      },
      [&] { Enregistrer(); });
}

void Twindow_Main::tell_failure(const std::wstring& text) {
  ondrelle_message_box(hwindow, text, MB_OK | MB_ICONERROR);
}

void Twindow_Main::quit() {
  if (query_save_changes()) PostQuitMessage(-1);  // the frame object stays
}

// The close box, Alt+F4 and any program that sends WM_CLOSE.
bool Twindow_Main::CanClose() { return query_save_changes(); }

// Windows is shutting down or the user logs off: the same question; Annuler (or a failed
// save) asks Windows to wait.
void Twindow_Main::WMQUERYENDSESSION(TMessage& msg) { msg.Result = query_save_changes() ? TRUE : FALSE; }

void Twindow_Main::WMMENUSELECT(TMessage&) {
  // Recomputed each time the highlight moves, so a popup always opens with current
  // states. The keys of these items do not look at them.
  const Tmenu_states states = menu_states(image_bitmap != nullptr, !current_file_name.empty(),
                                         document_history.can_undo(), document_history.can_redo());
  auto enable = [this](UINT id, bool enabled) {
    EnableMenuItem(un_menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  };
  enable(cmd_enregistrer, states.enregistrer);
  enable(cmd_enregistrer_sous, states.enregistrer_sous);
  enable(cmd_annuler, states.annuler);
  enable(cmd_retablir, states.retablir);
}

void Twindow_Main::WMDropfiles(TMessage& msg) {
  if (remettre_apres_la_lecture(msg)) return;  // the drop handle stays for then
  browse_from.clear();
  Tdrop_release drop{reinterpret_cast<HDROP>(msg.WParam)};
  if (late::DragQueryFileW(drop.drop, 0xFFFFFFFF, nullptr, 0) != 1) return;
  const UINT length = late::DragQueryFileW(drop.drop, 0, nullptr, 0);
  // An empty list reads, with some readers, as one empty name: that names no file.
  if (length == 0) return;
  std::vector<wchar_t> path(size_t(length) + 1, L'\0');
  late::DragQueryFileW(drop.drop, 0, path.data(), length + 1);
  // A path longer than the program's names is refused, not cut short: its first
  // characters may name another file, which would open in its place.
  if (length > dropped_path_capacity) {
    tell_failure(failure_text(failed_command::open, failure_cause::name_too_long, lower_ascii(path.data())));
    return;
  }
  // A folder is told as a folder; a file whose last extension is not a picture's is not
  // opened as one, whatever its name holds before ("img4.jpg.txt").
  const std::wstring lowered = lower_ascii(path.data());
  const DWORD attributes = GetFileAttributesW(path.data());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    tell_failure(failure_text(failed_command::open, failure_cause::is_folder, lowered));
    return;
  }
  if (picture_kind_of_name(lowered) == PictureKind::none) {
    tell_failure(failure_text(failed_command::open, failure_cause::format_not_read, lowered));
    return;
  }
  if (query_save_changes()) Ouverture_d_une_image(path.data());
}

void Twindow_Main::WMChar(TMessage& msg) {
  if (remettre_apres_la_lecture(msg)) return;
  browse_from.clear();
  // Either Ctrl key, and AltGr, set the high bit.
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const uint16_t ch = uint16_t(LOWORD(msg.WParam));
  if (slideshow) {
    // "+" and "-" change the interval; any other character stops the show.
    if (!slideshow_changes_interval(ch)) {
      arreter_le_diaporama();
      return;
    }
    slideshow_interval_ms = slideshow_interval_after(slideshow_interval_ms, ch);
    SetTimer(hwindow, slideshow_timer_id, slideshow_interval_ms, nullptr);
    return;
  }
  const Tkey_command key = key_command(ch, ctrl);
  switch (key.action) {
    case Tkey_action::none:
      // The picture table's own Ctrl keys, which the table above leaves free.
      if (const Tpicture_command* command = picture_command_for_key(ch, ctrl, GetKeyState(VK_SHIFT) < 0))
        run_picture_command(command->id);
      break;
    case Tkey_action::about: PostMessageW(hwindow, WM_COMMAND, cmd_a_propos, 0); break;
    case Tkey_action::copy: Copier_une_image(); break;
    case Tkey_action::save: Enregistrer(); break;
    case Tkey_action::print: Imprimer_une_image(); break;
    case Tkey_action::new_image: Initialisation_d_une_image(); break;
    case Tkey_action::open: Lecture_d_une_image(); break;
    case Tkey_action::quit: quit(); break;
    case Tkey_action::save_as: Enregistrer_sous(); break;
    case Tkey_action::paste: Coller_une_image(); break;
    case Tkey_action::undo: Replacer_cette_image(); break;
    case Tkey_action::repaint: invalidate_picture_views(); break;
    case Tkey_action::zoom_in: zoom_by(zoom_in_factor); break;
    case Tkey_action::zoom_out: zoom_by(zoom_out_factor); break;
    case Tkey_action::rotate: Rotation_dans_ce_sens(key.degree); break;
    case Tkey_action::fit: Ajuster_a_la_fenetre(); break;
    case Tkey_action::animation_pause:
      if (main_window) main_window->pause_or_resume_animation();
      break;
    case Tkey_action::animation_back:
      if (main_window) main_window->step_animation(-1);
      break;
    case Tkey_action::animation_forward:
      if (main_window) main_window->step_animation(+1);
      break;
  }
}

// The frame's own wheel, used when the system gives the wheel to the frame (which keeps
// the focus): one whole zoom step per message, whatever the wheel's resolution.
void Twindow_Main::WMMOUSEWHEEL(TMessage& msg) {
  if (remettre_apres_la_lecture(msg)) return;
  zoom_by(wheel_zoom_factor(int16_t(HIWORD(msg.WParam))));
}
