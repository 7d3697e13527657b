// Going through the current picture's folder with the keys: the folder is listed afresh
// on each key (files come and go), files that fail to open are passed over in silence.
#include <string>
#include <vector>

#include "frame/U_tavelle.h"
#include "frame/U_tavelle_keys.h"
#include "frame/folder_browse.h"
#include "views/U_main_window.h"
#include "image/document.h"
#include "image/document_commands.h"
#include "image/picture_file.h"
#include "framework/system_libraries.h"
#include "image/read_ahead.h"
#include <algorithm>

// The basic information without short names, fetched in large blocks, lists thousands of
// entries without a pause.
std::vector<std::wstring> folder_files(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = folder + L"\\*";
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

namespace {

file_stamp stamp_of(const std::wstring& path, bool& found) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  found = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
  file_stamp s;
  s.size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  s.written = int64_t(uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime);
  return s;
}

// One for the program's life, never destroyed: at the end the process simply stops its
// thread.
picture_read_ahead& folder_read_ahead() {
  static picture_read_ahead* ahead = [] {
    picture_read_ahead::hooks h;
    h.stamp = [](const std::string& path, file_stamp& s) {
      bool found = false;
      s = stamp_of(utf8_to_wide(path), found);
      return found;
    };
    h.load = [](const std::string& path, TBitmap& bitmap, picture_info& info) {
      read_picture_file(utf8_to_wide(path), bitmap, info);
    };
    // Half of the free memory stays free, with room for two more of the pictures.
    h.memory_allows = [](uint64_t bytes) {
      MEMORYSTATUSEX memory{};
      memory.dwLength = sizeof memory;
      if (!GlobalMemoryStatusEx(&memory)) return false;
      return bytes * 2 <= memory.ullAvailPhys / 2;
    };
    // The shown picture and the keys come first.
    h.thread_start = [] { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); };
    return new picture_read_ahead(std::move(h));
  }();
  return *ahead;
}

}  // namespace

namespace {
unsigned long taken_ahead = 0;
}

bool take_read_ahead(const std::wstring& lowered_path, TBitmap& bitmap, picture_info& info) {
  if (!folder_read_ahead().take(wide_to_utf8(lowered_path), bitmap, info)) return false;
  ++taken_ahead;
  return true;
}

unsigned long pictures_taken_ahead() { return taken_ahead; }

void Twindow_Main::lire_en_avance() {
  const std::wstring folder(folder_of(current_file_name));
  if (current_file_name.empty() || folder.empty() || !image_bitmap) {
    folder_read_ahead().want({}, 0);
    return;
  }
  const std::vector<std::wstring> pictures = browsable_pictures(folder_files(folder));
  std::vector<std::string> wanted;
  for (Tbrowse_key key : {Tbrowse_key::next, Tbrowse_key::previous}) {
    const std::vector<size_t> order = browse_candidates(pictures, name_of(current_file_name), key);
    if (order.empty()) continue;
    const std::string path = wide_to_utf8(lower_ascii(folder + L"\\" + pictures[order[0]]));
    if (std::find(wanted.begin(), wanted.end(), path) == wanted.end()) wanted.push_back(path);
  }
  const uint64_t bytes = uint64_t(image_bitmap->Width()) * uint64_t(std::max(0, image_bitmap->Height())) * 3;
  folder_read_ahead().want(std::move(wanted), bytes);
}

void wait_for_read_ahead() { folder_read_ahead().wait_idle(); }
size_t pictures_read_ahead() { return folder_read_ahead().held(); }

bool send_to_recycle_bin(const std::wstring& file, failure_cause& cause) {
  std::wstring from = file;
  from.push_back(L'\0');  // a list of names, ended by an empty one
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  // FOF_ALLOWUNDO is what sends it to the Recycle Bin rather than deleting it; the
  // program asked its own question and tells its own failures. A file the Recycle Bin
  // cannot take would be destroyed for good: the system asks about that one.
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_WANTNUKEWARNING;
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    cause = failure_cause::file_missing;
    return false;
  }
  const int result = late::SHFileOperationW(&operation);
  if (result == 0 && !operation.fAnyOperationsAborted && GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
    return true;
  switch (result) {
    case ERROR_ACCESS_DENIED:
    case 0x78:  // DE_ACCESSDENIEDSRC
      cause = failure_cause::access_denied;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case 0x7C:  // DE_INVALIDFILES
      cause = failure_cause::file_missing;
      break;
    default: cause = failure_cause::unexpected; break;
  }
  return false;
}

void Twindow_Main::WMKEYDOWN(TMessage& msg) {
  if (remettre_apres_la_lecture(msg)) return;
  const unsigned virtual_key = unsigned(msg.WParam);
  if (slideshow) {
    // Shift and Ctrl alone are half of a key; "+" and "-" arrive as characters.
    if (virtual_key == VK_SHIFT || virtual_key == VK_CONTROL || virtual_key == VK_MENU) return;
    MSG typed;
    if (PeekMessageW(&typed, hwindow, WM_CHAR, WM_CHAR, PM_NOREMOVE) &&
        slideshow_changes_interval(uint16_t(typed.wParam)))
      return;
    // Any other key stops the show and does nothing else.
    PeekMessageW(&typed, hwindow, WM_CHAR, WM_CHAR, PM_REMOVE);
    arreter_le_diaporama();
    return;
  }
  // Échap leaves full screen first; in the window it drops the selection.
  if (virtual_key == VK_ESCAPE && !full_screen && !picture_selection.empty()) {
    picture_selection = {};
    invalidate_picture_views();
    return;
  }
  const Tview_key view = view_key(virtual_key, GetKeyState(VK_CONTROL) < 0);
  switch (view) {
    case Tview_key::none: break;
    case Tview_key::full_screen: Plein_ecran(); return;
    case Tview_key::leave_full_screen:
      if (full_screen) quitter_le_plein_ecran();
      return;
    case Tview_key::slideshow: Diaporama(); return;
    case Tview_key::recycle: Mettre_a_la_corbeille(); return;
    default: {
      RECT r{};
      if (main_window) GetClientRect(main_window->hwindow, &r);
      const Tpan_step step = pan_step(view, r.right, r.bottom);
      Deplacer_l_image(step.dx, step.dy);
      return;
    }
  }
  const Tbrowse_key key = browse_key(virtual_key);
  if (key == Tbrowse_key::none) {
    TWinbase::WMKEYDOWN(msg);
    return;
  }
  Parcourir_le_dossier(key);
}

void Twindow_Main::Parcourir_le_dossier(Tbrowse_key key) {
  if (current_file_name.empty()) return;  // a new or pasted picture has no folder
  // Keys pressed faster than pictures open go on from the file the last one was opening.
  std::wstring from = std::move(browse_from);
  browse_from.clear();
  if (from.empty() || folder_of(from) != folder_of(current_file_name)) from = current_file_name;
  const std::wstring folder(folder_of(from));
  if (folder.empty()) return;
  const std::vector<std::wstring> pictures = browsable_pictures(folder_files(folder));
  const std::vector<size_t> order = browse_candidates(pictures, name_of(from), key);
  if (order.empty()) return;
  // A changed picture is not left without the question about saving it.
  if (!query_save_changes()) return;
  struct title_later {
    bool& flag;
    explicit title_later(bool& f) : flag(f) { flag = true; }
    ~title_later() { flag = false; }
  } later(title_after_display);
  for (size_t k : order) {
    const std::wstring path = folder + L"\\" + pictures[k];
    // Files that fail to open are passed over in silence: the next one is what was asked.
    failure_cause cause{};
    if (try_open_picture(path.c_str(), cause)) return;
    if (cause == failure_cause::cancelled) {
      browse_from = path;
      return;
    }
  }
}
