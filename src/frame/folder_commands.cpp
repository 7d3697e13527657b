// Going through the current picture's folder with the keys: the folder is listed afresh
// on each key (files come and go), files that fail to open are passed over in silence.
#include <string>
#include <vector>

#include "frame/U_tavelle.h"
#include "frame/folder_browse.h"
#include "image/document.h"
#include "image/document_commands.h"
#include "image/picture_file.h"

namespace {

// Every plain file of the folder (sub-folders left out). The basic information without
// short names, fetched in large blocks, lists thousands of entries without a pause.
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

}  // namespace

void Twindow_Main::WMKEYDOWN(TMessage& msg) {
  // Échap drops the selection.
  if (msg.WParam == VK_ESCAPE && !picture_selection.empty()) {
    picture_selection = {};
    invalidate_picture_views();
    return;
  }
  const Tbrowse_key key = browse_key(unsigned(msg.WParam));
  if (key == Tbrowse_key::none) {
    TWinbase::WMKEYDOWN(msg);
    return;
  }
  Parcourir_le_dossier(key);
}

void Twindow_Main::Parcourir_le_dossier(Tbrowse_key key) {
  if (current_file_name.empty()) return;  // a new or pasted picture has no folder
  const std::wstring folder(folder_of(current_file_name));
  if (folder.empty()) return;
  const std::vector<std::wstring> pictures = browsable_pictures(folder_files(folder));
  const std::vector<size_t> order = browse_candidates(pictures, name_of(current_file_name), key);
  if (order.empty()) return;
  // A changed picture is not left without the question about saving it.
  if (!query_save_changes()) return;
  for (size_t k : order) {
    const std::wstring path = folder + L"\\" + pictures[k];
    // Files that fail to open are passed over in silence: the next one is what was asked.
    failure_cause cause{};
    if (try_open_picture(path.c_str(), cause)) return;
  }
}
