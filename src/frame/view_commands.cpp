// Looking at the picture: fitting it to the view, moving it, full screen, the slideshow,
// and sending the shown file to the Recycle Bin. What they decide is portable
// (views/view_geometry.h, frame/U_tavelle_keys.h, frame/folder_browse.h); here it is done.
#include <string>
#include <vector>

#include "frame/U_tavelle.h"
#include "frame/U_tavelle_keys.h"
#include "frame/U_tavelle_menu.h"
#include "frame/folder_browse.h"
#include "frame/message_box.h"
#include "frame/messages.h"
#include "image/document.h"
#include "image/document_commands.h"
#include "image/picture_file.h"
#include "views/U_chrominance.h"
#include "views/U_main_window.h"
#include "views/view_geometry.h"

namespace {

RECT view_client() {
  RECT r{};
  if (main_window) GetClientRect(main_window->hwindow, &r);
  return r;
}

void show(TWinbase* child, bool shown) {
  if (child) ShowWindow(child->hwindow, shown ? SW_SHOWNA : SW_HIDE);
}

}  // namespace

void Twindow_Main::Ajuster_a_la_fenetre() {
  picture_pan = view_pan{};
  if (image_bitmap) {
    const RECT r = view_client();
    zoom_coefficient = fit_zoom(r.right, r.bottom, image_bitmap->Width(), image_bitmap->Height());
  }
  invalidate_picture_views();
}

void Twindow_Main::ajuster_si_demande() {
  picture_pan = view_pan{};
  if (always_fit || full_screen) Ajuster_a_la_fenetre();
}

void Twindow_Main::Deplacer_l_image(int dx, int dy) {
  if (main_window) main_window->move_picture_by(dx, dy);
}

// ---- Full screen ------------------------------------------------------------------

void Twindow_Main::Plein_ecran() {
  if (full_screen) {
    quitter_le_plein_ecran();
    return;
  }
  window_before_full_screen.length = sizeof window_before_full_screen;
  GetWindowPlacement(hwindow, &window_before_full_screen);
  style_before_full_screen = GetWindowLongPtrW(hwindow, GWL_STYLE);
  zoom_before_full_screen = zoom_coefficient;
  pan_before_full_screen = picture_pan;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwindow, MONITOR_DEFAULTTONEAREST), &monitor);
  // Set first: the layout that the new size brings gives the whole client area to the view.
  full_screen = true;
  show(tool_window, false);
  show(state_window, false);
  show(panel_chrominance, false);
  show(panel_chrome_slider, false);
  SetMenu(hwindow, nullptr);
  SetWindowLongPtrW(hwindow, GWL_STYLE,
                    (style_before_full_screen & ~LONG_PTR(WS_OVERLAPPEDWINDOW)) | LONG_PTR(WS_POPUP));
  const RECT& m = monitor.rcMonitor;
  SetWindowPos(hwindow, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
               SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  TMessage size{WM_SIZE, 0, 0, 0};
  WMSize(size);
  Ajuster_a_la_fenetre();
  InvalidateRect(hwindow, nullptr, FALSE);
}

void Twindow_Main::quitter_le_plein_ecran() {
  if (!full_screen) return;
  if (slideshow) {
    slideshow = false;
    KillTimer(hwindow, slideshow_timer_id);
  }
  full_screen = false;
  SetWindowLongPtrW(hwindow, GWL_STYLE, style_before_full_screen);
  SetMenu(hwindow, un_menu);
  SetWindowPlacement(hwindow, &window_before_full_screen);
  SetWindowPos(hwindow, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  show(tool_window, true);
  show(state_window, true);
  show(panel_chrominance, true);
  show(panel_chrome_slider, true);
  TMessage size{WM_SIZE, 0, 0, 0};
  WMSize(size);
  zoom_coefficient = zoom_before_full_screen;
  picture_pan = pan_before_full_screen;
  if (always_fit) Ajuster_a_la_fenetre();
  RedrawWindow(hwindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// ---- Slideshow --------------------------------------------------------------------

void Twindow_Main::Diaporama() {
  if (slideshow) return;
  slideshow_made_full_screen = !full_screen;
  if (!full_screen) Plein_ecran();
  slideshow = true;
  slideshow_interval_ms = slideshow_first_ms;
  SetTimer(hwindow, slideshow_timer_id, slideshow_interval_ms, nullptr);
}

void Twindow_Main::arreter_le_diaporama() {
  if (!slideshow) return;
  slideshow = false;
  KillTimer(hwindow, slideshow_timer_id);
  if (slideshow_made_full_screen) quitter_le_plein_ecran();
}

void Twindow_Main::WMTIMER(TMessage& msg) {
  if (msg.WParam == read_ahead_timer_id) {
    KillTimer(hwindow, read_ahead_timer_id);
    if (title_pending) show_title();
    lire_en_avance();
    return;
  }
  if (msg.WParam != slideshow_timer_id || !slideshow) return;
  Parcourir_le_dossier(Tbrowse_key::next);
}

// A timer's message comes only once no key, no other message and no paint waits: the new
// picture is on the screen first, and keys held down go from picture to picture without
// asking for a read-ahead at each one. Until then the neighbours of the picture left are
// still being read, which the next key may well want.
void Twindow_Main::lire_en_avance_apres_l_affichage() {
  if (hwindow && SetTimer(hwindow, read_ahead_timer_id, USER_TIMER_MINIMUM, nullptr)) return;
  if (title_pending) show_title();
  lire_en_avance();
}

// A click anywhere stops the slideshow (the view passes its own clicks here).
void Twindow_Main::WMLBUTTONDOWN(TMessage&) { arreter_le_diaporama(); }

// ---- Recycle Bin ------------------------------------------------------------------

void Twindow_Main::Mettre_a_la_corbeille() {
  if (current_file_name.empty()) {
    MessageBeep(MB_OK);  // a new or pasted picture is in no file
    return;
  }
  if (!query_save_changes()) return;
  const std::wstring file = current_file_name;
  if (ondrelle_message_box(hwindow, recycle_question_text(file), MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
    return;
  // The pictures to show next are found before the file goes: the same order as Page Down.
  const std::wstring folder(folder_of(file));
  const std::vector<std::wstring> pictures = browsable_pictures(folder_files(folder));
  const std::vector<size_t> order = browse_candidates(pictures, name_of(file), Tbrowse_key::next);
  failure_cause cause{};
  if (!send_to_recycle_bin(file, cause)) {
    tell_failure(failure_text(failed_command::recycle, cause, file));
    return;
  }
  for (size_t k : order) {
    const std::wstring path = folder + L"\\" + pictures[k];
    failure_cause skipped{};
    if (try_open_picture(path.c_str(), skipped)) return;
    if (skipped == failure_cause::cancelled) return;  // the file shown is gone all the same
  }
  // Nothing left to show: a blank picture, in no file.
  const picture_size size = new_picture_size();
  new_blank_picture(image_bitmap, size.width, size.height);
  picture_modified = false;
  document_source = picture_info{};
  forget_rotation_source(rotation_source_bitmap);
  current_file_name.clear();
  SetWindowTextW(hwindow, L"Ondrelle");
  ajuster_si_demande();
  invalidate_picture_views();
}
