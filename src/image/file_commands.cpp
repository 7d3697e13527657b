// The frame's open and save commands. A file opens as what its content is (its name
// decides only when the content is none of the formats); it is saved over in that format,
// after a question when it holds what the save cannot keep; a new name is written in the
// format of its last extension. Reading and writing are the picture-file code's
// (image/picture_file.h).
#include <cwchar>
#include <string>

#include "frame/U_tavelle.h"
#include "frame/folder_browse.h"
#include "frame/message_box.h"
#include "frame/messages.h"
#include "image/animation.h"
#include "image/document.h"
#include "image/document_commands.h"
#include "image/document_state.h"
#include "image/picture_file.h"
#include "image/picture_file_io.h"
#include "image/picture_reading.h"
#include "image/jpeg_transform.h"
#include "image/u_file_select.h"
#include "views/U_main_window.h"

namespace {

constexpr size_t name_buffer_size = 1025;  // 1024 characters and the NUL

// The wait cursor for the length of one save; the previous cursor comes back after.
class wait_cursor {
 public:
  wait_cursor() : kept_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~wait_cursor() { SetCursor(kept_); }
  wait_cursor(const wait_cursor&) = delete;
  wait_cursor& operator=(const wait_cursor&) = delete;

 private:
  HCURSOR kept_;
};

// How long a cancelled reading is waited for before it is left to end on its own (a
// decoder that cannot be stopped in the middle: libheif, libjxl, a lossless WebP whose
// rows need no bits).
constexpr DWORD give_up_after_ms = 80;

unsigned long cancelled_count = 0;

bool modifier_key(WPARAM key) { return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU; }

// Whether the thread's queue holds a message that asks for something: a key (Shift, Ctrl
// and Alt alone are half of one), a click, the wheel, a command, a file dropped, the end.
bool request_waiting() {
  MSG m;
  if (PeekMessageW(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE | PM_NOYIELD) && !modifier_key(m.wParam))
    return true;
  if (PeekMessageW(&m, nullptr, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_NOREMOVE | PM_NOYIELD) && !modifier_key(m.wParam))
    return true;
  static const UINT asking[] = {WM_CHAR,          WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN,  WM_MOUSEWHEEL,
                                WM_NCLBUTTONDOWN, WM_COMMAND,     WM_SYSCOMMAND,  WM_CLOSE,        WM_DROPFILES,
                                WM_QUIT,          WM_LBUTTONDBLCLK};
  for (UINT message : asking)
    if (PeekMessageW(&m, nullptr, message, message, PM_NOREMOVE | PM_NOYIELD)) return true;
  return false;
}

}  // namespace

unsigned long readings_cancelled() { return cancelled_count; }

bool Twindow_Main::remettre_apres_la_lecture(const TMessage& msg) {
  if (!reading_in_flight) return false;
  reading_cancel_asked = true;
  PostMessageW(hwindow, msg.Msg, msg.WParam, msg.LParam);
  return true;
}

bool Twindow_Main::attendre_sans_figer(background_reading& reading) {
  reading_in_flight = true;
  reading_cancel_asked = false;
  struct in_flight_end {
    bool& flag;
    ~in_flight_end() { flag = false; }
  } end{reading_in_flight};
  DWORD cancelled_at = 0;
  while (!reading.finished()) {
    if (!reading.cancelled() && (reading_cancel_asked || request_waiting())) {
      reading.cancel();
      cancelled_at = GetTickCount();
    }
    if (reading.cancelled() && GetTickCount() - cancelled_at >= give_up_after_ms) break;
    // Paints only: every other message waits in the queue for the loop, in its order.
    // Messages other threads send are answered within PeekMessageW itself.
    MSG m;
    for (int k = 0; k < 16 && PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++k) DispatchMessageW(&m);
    PeekMessageW(&m, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);  // answers what was sent meanwhile
    // Woken by what was sent, a paint, or (until cancelled) a key or a click; other posted
    // messages are looked for every few milliseconds. A key left waiting after the
    // cancel does not wake it again and again.
    const DWORD wake = reading.cancelled() ? QS_SENDMESSAGE | QS_PAINT
                                           : QS_SENDMESSAGE | QS_PAINT | QS_KEY | QS_MOUSEBUTTON;
    MsgWaitForMultipleObjectsEx(0, nullptr, 5, wake, 0);
  }
  if (reading.finished() && !reading.cancelled()) return true;
  ++cancelled_count;
  return false;
}

bool Twindow_Main::lire_sans_figer(const std::wstring& lowered_path, TBitmap& bitmap, picture_info& info) {
  background_reading reading([lowered_path](TBitmap& b, picture_info& i) { read_picture_file(lowered_path, b, i); });
  if (!attendre_sans_figer(reading)) {
    // Read whole all the same, just as it was cancelled: taken, as it is complete.
    if (!reading.finished()) return false;
    try {
      reading.take(bitmap, info);
      return true;
    } catch (...) {
      return false;
    }
  }
  reading.take(bitmap, info);
  return true;
}

void read_picture_file(const std::wstring& lowered_path, TBitmap& bitmap, picture_info& info) {
  const std::string utf8 = wide_to_utf8(lowered_path);
  load_picture(utf8, bitmap, picture_kind_of_file(utf8, picture_kind_for_open(lowered_path)), &info);
}

void Twindow_Main::Lecture_d_une_image() {
  // Asked before the dialog: Annuler leaves everything, the zoom included, as it was.
  if (!query_save_changes()) return;
  zoom_coefficient = 0.5;
  wchar_t file[name_buffer_size] = L"";
  // The dialog starts in the shown picture's folder, where the next one usually is.
  wchar_t directory[name_buffer_size] = L"";
  wcsncat(directory, std::wstring(folder_of(current_file_name)).c_str(), name_buffer_size - 1);
  static const std::wstring filters = [] {
    size_t n = 0;  // up to the NUL that ends the last pattern
    while (open_filter_list[n] || open_filter_list[n + 1]) ++n;
    return with_all_pictures_filter(std::wstring_view(open_filter_list, n + 1));
  }();
  if (file_select_open(hwindow, file, directory, filters.c_str(), L"jpg", false, 1024))
    Ouverture_d_une_image(file);
}

bool Twindow_Main::try_open_picture(const wchar_t* pc_ce_fichier, failure_cause& cause) {
  // The lowered name is what is opened and what the title and current_file_name show.
  const std::wstring path = lower_ascii(pc_ce_fichier ? pc_ce_fichier : L"");
  bool opened = false;
  picture_io::set_opens_many_pictures();
  // The file is read into a bitmap of its own and taken only once it decoded whole, so a
  // file that fails (BMP as well) leaves the picture, its format, the title and the file
  // name exactly as they were.
  try {
    the_document.open(path, [&](TBitmap& loaded, picture_info& found) {
      // A picture of the folder read ahead is taken as it is, unless its file changed
      // since; any other is read off the window's thread.
      if (!take_read_ahead(path, loaded, found) && !lire_sans_figer(path, loaded, found)) throw reading_cancelled();
    });
    browse_from.clear();
    angle_de_depart = 0;  // free rotation starts a new series from 0
    Attribuer_ce_fichier(path.c_str());
    opened = true;
    play_if_animated(path);
    ajuster_si_demande();
    lire_en_avance_apres_l_affichage();
  } catch (const std::exception& e) {
    cause = picture_failure_cause(e);
  } catch (...) {
    cause = failure_cause::unexpected;
  }
  invalidate_picture_views();
  return opened;
}

void Twindow_Main::play_if_animated(const std::wstring& lowered_path) {
  drop_animation();
  const PictureKind kind = document_source.kind;
  if (document_source.frames < 2 || (kind != PictureKind::gif && kind != PictureKind::webp)) return;
  // The frames the file announced, at the size that opened, beyond the budget: not even
  // tried, since the decoder would give up only once it had decoded that much.
  if (uint64_t(document_source.frames) * uint64_t(image_bitmap->Width()) * uint64_t(image_bitmap->Height()) * 3 >
      animation_memory_budget)
    return;
  // Read again whole: what opening read was the first picture alone. An animation that
  // cannot be played (damaged past its first picture, beyond the limits) stays that
  // picture, as it opened.
  // Off the window's thread as the picture was: a key pressed meanwhile leaves the picture
  // still, and goes on.
  auto read = std::make_shared<std::shared_ptr<const animation>>();  // outlives a reading given up
  background_reading reading([read, file = wide_to_utf8(lowered_path)](TBitmap&, picture_info&) {
    *read = read_animation_file(file);
  });
  if (!attendre_sans_figer(reading)) return;
  std::shared_ptr<const animation> frames = *read;
  if (!frames || frames->kind != kind) return;
  start_animation(std::move(frames), *image_bitmap);
  // Opened from the command line, the view does not exist yet: it starts playing once made.
  if (main_window) main_window->start_playing();
}

void Twindow_Main::Ouverture_d_une_image(const wchar_t* pc_ce_fichier) {
  failure_cause cause{};
  if (!try_open_picture(pc_ce_fichier, cause) && cause != failure_cause::cancelled)
    tell_failure(failure_text(failed_command::open, cause, lower_ascii(pc_ce_fichier ? pc_ce_fichier : L"")));
}

void Twindow_Main::Enregistrer() {
  if (current_file_name.empty()) {
    Enregistrer_sous();
    return;
  }
  const std::wstring name = current_file_name;  // saving records the name again
  Enregistrer_ce_fichier(name.c_str());
}

void Twindow_Main::Enregistrer_sous() {
  wchar_t file[name_buffer_size] = L"";
  wcsncat(file, current_file_name.c_str(), name_buffer_size - 1);
  wchar_t directory[name_buffer_size] = L"";
  wcsncat(directory, std::wstring(folder_of(current_file_name)).c_str(), name_buffer_size - 1);
  if (file_select_save(hwindow, file, directory, save_filter_list, L".bmp")) Enregistrer_ce_fichier(file);
}

void Twindow_Main::Enregistrer_ce_fichier(const wchar_t* pc_ce_fichier) {
  if (!image_bitmap) return;
  const std::wstring path = lower_ascii(pc_ce_fichier ? pc_ce_fichier : L"");
  const save_plan plan = plan_save(path, current_file_name, document_source);
  // An animation no command changed, saved in its own format, is written whole: nothing
  // is lost, so nothing is asked, and the file holds what it held.
  if (picture_is_shown_frame(*image_bitmap) && plan.kind == shown_animation.frames->kind) {
    failure_cause cause = failure_cause::unexpected;
    {
      wait_cursor busy;
      try {
        save_animation_file(wide_to_utf8(path), *shown_animation.frames, *image_bitmap);
        the_document.saved_whole(path);
        Attribuer_ce_fichier(path.c_str());
        return;
      } catch (const std::exception& e) {
        cause = picture_failure_cause(e);
      }
    }
    tell_failure(failure_text(failed_command::save, cause, path));
    return;
  }
  // Asked before anything is written; Non leaves the file and the picture as they are.
  if (plan.losses.any() &&
      ondrelle_message_box(hwindow, overwrite_question_text(path, plan.losses), MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  failure_cause cause = failure_cause::format_not_written;
  {
    wait_cursor busy;
    // The file is written beside the target and put in its place only when complete, so
    // a failed save leaves any earlier file whole; the title changes on success only.
    try {
      // The opened file's metadata goes with the picture; a JPEG only turned is turned in
      // its coded blocks.
      save_document_picture(wide_to_utf8(path), *image_bitmap, plan.kind, document_source);
      // The file written holds the frame shown alone: that is the picture from now on.
      drop_animation();
      the_document.saved(path, plan.kind);
      Attribuer_ce_fichier(path.c_str());
      return;
    } catch (const std::exception& e) {
      cause = picture_failure_cause(e);
    } catch (...) {
      cause = failure_cause::unexpected;
    }
  }
  tell_failure(failure_text(failed_command::save, cause, path));
}
