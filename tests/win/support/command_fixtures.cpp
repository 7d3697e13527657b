/*
 * Gives the command tests their fixtures: a reset of the document globals, a fixed test pattern,
 * and a picture value that compares whole bitmaps. A test fills a TBitmap with the pattern, and
 * temp_folder saves it as a file in the format its name asks for. picture_of turns any bitmap back
 * into 0x00BBGGRR colours for comparison and printing. drop_bytes builds the DROPFILES block as
 * bytes, make_drop copies it into a moveable global block, and drop_released tells when the
 * receiver has freed it.
 */
#include "support/command_fixtures.h"

#include <shlobj.h>

#include <cstring>
#include <iomanip>

#include "image/animation.h"
#include "image/document.h"
#include "image/picture_file.h"

namespace harness {

void reset_document() {
  image_bitmap.reset();
  document_history.clear();
  rotation_source_bitmap.reset();
  current_file_name.clear();
  document_source = picture_info{};
  picture_modified = false;
  zoom_coefficient = 0.5;
  show_grid = show_frame = show_tiles = show_reticle = false;
  drop_animation();
}

// Each channel is masked to a byte, so the sums wrap: at (0, 0) red is 40, green 90 and blue 150,
// giving 0x00965A28.
uint32_t test_pattern_colour(int x, int y) {
  const uint32_t r = (x * 37 + y * 11 + 40) & 0xFF;
  const uint32_t g = (x * 5 + y * 53 + 90) & 0xFF;
  const uint32_t b = (x * 71 + y * 29 + 150) & 0xFF;
  return r | g << 8 | b << 16;
}

void fill_test_pattern(TBitmap& bitmap, int w, int h) {
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t c = test_pattern_colour(x, y);
      // The bytes go blue, green, red, the order of a 24-bit row, so c >> 16 (blue) is written
      // first.
      row[3 * x] = uint8_t(c >> 16);
      row[3 * x + 1] = uint8_t(c >> 8);
      row[3 * x + 2] = uint8_t(c);
    }
  }
}

picture picture_of(const TBitmap& bitmap) {
  picture p;
  p.width = bitmap.Width();
  p.height = bitmap.Height();
  // bitmap_row_to_bgr reads each row in whatever format the bitmap has, and the bytes are packed
  // back to 0x00BBGGRR, so a bitmap just filled by fill_test_pattern yields test_pattern_colour(x,
  // y) at every point.
  std::vector<uint8_t> bgr(3 * static_cast<size_t>(p.width));
  for (int y = 0; y < p.height; ++y) {
    bitmap_row_to_bgr(bitmap, y, bgr.data());
    for (int x = 0; x < p.width; ++x)
      p.colours.push_back(bgr[3 * x + 2] | bgr[3 * x + 1] << 8 | uint32_t(bgr[3 * x]) << 16);
  }
  return p;
}

std::ostream& operator<<(std::ostream& out, const picture& p) {
  out << p.width << "x" << p.height;
  // At most six colours are printed, each as six hex digits, and the stream goes back to decimal
  // afterwards.
  const size_t n = std::min<size_t>(p.colours.size(), 6);
  for (size_t i = 0; i < n; ++i) out << " " << std::hex << std::setw(6) << std::setfill('0') << p.colours[i] << std::dec;
  return out;
}

picture turned_left(const picture& p) {
  picture t;
  t.width = p.height;
  t.height = p.width;
  t.colours.resize(p.colours.size());
  // The result is H wide, and (x, y) lands at row W - 1 - x, column y: in a 3 × 2 picture, (0, 0)
  // goes to index 2 × 2 + 0 = 4.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      t.colours[static_cast<size_t>(p.width - 1 - x) * t.width + y] = p.at(x, y);
  return t;
}

// ---- files

namespace {

void remove_tree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Skipping the self and parent entries keeps the recursion from climbing out of the folder
      // or looping on it.
      if (name == L"." || name == L"..") continue;
      const std::wstring full = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        remove_tree(full);
      else
        DeleteFileW(full.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // RemoveDirectoryW only removes an empty folder, so the contents are deleted first, and failures
  // are not reported.
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

temp_folder::temp_folder() {
  wchar_t base[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, base);
  // The counter is shared by every temp_folder of the process, and a name already taken makes
  // CreateDirectoryW fail so the loop tries the next number.
  static unsigned counter = 0;
  for (;;) {
    path_ = std::wstring(base) + L"ondrelle_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(++counter);
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
  }
}

temp_folder::~temp_folder() {
  // A file dialog may have made the folder current, which would keep it from going.
  wchar_t base[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, base);
  SetCurrentDirectoryW(base);
  remove_tree(path_);
}

std::wstring temp_folder::write_picture(const std::wstring& name, int w, int h) const {
  const std::wstring full = windows_path(name);
  TBitmap bitmap;
  fill_test_pattern(bitmap, w, h);
  // The kind is chosen from the lower-cased full path.
  save_picture(wide_to_utf8(full), bitmap, picture_kind_for_save(lower_ascii(full)));
  return full;
}

std::wstring temp_folder::write_picture_at_length(size_t length, int w, int h) const {
  std::wstring folder = path_;
  const std::wstring file = L"p.jpg";
  // Folders of at most 200 characters until the file's name makes up the length.
  while (folder.size() + 1 + file.size() < length) {
    const size_t room = length - folder.size() - 1 - file.size();
    // Never leave a remainder of one character: it could not hold "\" and a name.
    size_t part = room > 201 ? 200 : room - 1;
    // With a room of 202, a 200-character part would leave one character; 150 leaves 51 instead,
    // which the next pass fills with a part of 50.
    if (room > 201 && room - 201 < 2) part = 150;
    folder += L"\\" + std::wstring(part, L'd');
    CreateDirectoryW(folder.c_str(), nullptr);
  }
  // The name is made relative again because write_picture puts path_ in front of it.
  const std::wstring name = folder.substr(path_.size() + 1) + L"\\" + file;
  return write_picture(name, w, h);
}

std::wstring temp_folder::write_bytes(const std::wstring& name, const std::string& bytes) const {
  const std::wstring full = windows_path(name);
  // CREATE_ALWAYS replaces any file of the same name.
  HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return full;
}

// ---- drops

std::string drop_bytes(const std::vector<std::wstring>& files) {
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  for (const std::wstring& f : files)
    bytes.append(reinterpret_cast<const char*>(f.c_str()), (f.size() + 1) * sizeof(wchar_t));
  // This extra NUL ends the list.
  bytes.append(sizeof(wchar_t), '\0');
  // An empty list is still two NULs, as the shell writes it: a reader may step over a first
  // (empty) name before it looks for the end, and would otherwise read past the block.
  if (files.empty()) bytes.append(sizeof(wchar_t), '\0');
  return bytes;
}

HGLOBAL make_drop(const std::vector<std::wstring>& files) {
  const std::string bytes = drop_bytes(files);
  HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
  std::memcpy(GlobalLock(drop), bytes.data(), bytes.size());
  GlobalUnlock(drop);
  return drop;
}

// GlobalFlags on a freed handle returns GMEM_INVALID_HANDLE, while a live block returns its flags
// and lock count.
bool drop_released(HGLOBAL drop) { return GlobalFlags(drop) == GMEM_INVALID_HANDLE; }

}  // namespace harness
