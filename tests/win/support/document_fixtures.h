// Pictures, files and document-state helpers for the tests of the frame's document,
// file, clipboard and print methods. Header only; every test file includes what it uses.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/U_tavelle.h"
#include "image/TBitmap.h"
#include "image/U_fast_bitmap.h"
#include "image/animation.h"
#include "image/document.h"
#include "image/picture_file.h"
#include "support/harness.h"

namespace docfix {

// A picture whose every pixel differs from its neighbours, in the given format.
inline void paint_pattern(TBitmap& b, int W, int H, uint32_t seed, TPixelFormat format = pf24bit) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(W, H);
  if (W > 0 && H > 0) {
    TFast_bitmap f;
    f.attach(b);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        f.set_pixel(x, y, (uint32_t(x) * 2654435761u + uint32_t(y) * 40503u + seed * 977u) & 0xFFFFFF);
  }
  b.SetPixelFormat(format);
}

// Every row as blue-green-red bytes, whatever the format.
inline std::vector<uint8_t> bgr_of(const TBitmap& b) {
  std::vector<uint8_t> out(size_t(b.Width()) * 3 * size_t(b.Height()));
  for (int y = 0; y < b.Height(); ++y) bitmap_row_to_bgr(b, y, out.data() + size_t(y) * 3 * b.Width());
  return out;
}

// Size, format and colours, as a test compares a picture before and after.
struct picture_state {
  int width = -1, height = -1;
  TPixelFormat format = pfDevice;
  std::vector<uint8_t> bgr;
  bool operator==(const picture_state& o) const {
    return width == o.width && height == o.height && format == o.format && bgr == o.bgr;
  }
  bool operator!=(const picture_state& o) const { return !(*this == o); }
};
inline picture_state state_of(const TBitmap* b) {
  if (!b) return {};
  return {b->Width(), b->Height(), b->PixelFormat(), bgr_of(*b)};
}
inline picture_state state_of(const std::unique_ptr<TBitmap>& b) { return state_of(b.get()); }
inline void PrintTo(const picture_state& s, std::ostream* os) {
  *os << s.width << "x" << s.height << " format " << s.format;
}

inline std::wstring window_title(HWND w) {
  std::wstring text(2048, L'\0');
  text.resize(GetWindowTextW(w, text.data(), int(text.size())));
  return text;
}

// Whether a window has been invalidated since the last ValidateRect.
inline bool invalidated(HWND w) { return GetUpdateRect(w, nullptr, FALSE) != 0; }
inline void validate_all() {
  RedrawWindow(window_main->hwindow, nullptr, nullptr, RDW_VALIDATE | RDW_ALLCHILDREN);
}

// What the history holds, as a test compares it before and after a command.
struct history_marks {
  size_t undo = 0, redo = 0, bytes = 0;
  bool operator==(const history_marks& o) const { return undo == o.undo && redo == o.redo && bytes == o.bytes; }
  bool operator!=(const history_marks& o) const { return !(*this == o); }
};
inline history_marks history_state() {
  return {document_history.undo_count(), document_history.redo_count(), document_history.held_bytes()};
}
inline void PrintTo(const history_marks& h, std::ostream* os) {
  *os << h.undo << " to undo, " << h.redo << " to redo, " << h.bytes << " bytes";
}

// Puts the document in a known state: a 24-bit picture of the given size, no history,
// no rotation source, no file name, the plain title, zoom 0.5, counted as unchanged.
inline void reset_document(int W = 40, int H = 30, uint32_t seed = 1) {
  if (!image_bitmap) image_bitmap = std::make_unique<TBitmap>();
  paint_pattern(*image_bitmap, W, H, seed);
  document_history.clear();
  rotation_source_bitmap.reset();
  current_file_name.clear();
  document_source = picture_info{};
  picture_modified = false;
  window_main->angle_de_depart = 0;
  SetWindowTextW(window_main->hwindow, L"Ondrelle");
  zoom_coefficient = 0.5;
  drop_animation();
}

// A folder of its own under /tmp for one test program, removed at the end.
class temp_folder {
 public:
  explicit temp_folder(const std::string& name)
      : unix_("/tmp/ondrelle-" + name + "-" + std::to_string(GetCurrentProcessId())) {
    windows_ = harness::windows_path(unix_);
    CreateDirectoryW(windows_.c_str(), nullptr);
  }
  ~temp_folder() {
    // The file dialogs make the chosen folder the current one, which cannot be removed.
    wchar_t current[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, current);
    if (lower_ascii(current).rfind(lower_ascii(windows_), 0) == 0) SetCurrentDirectoryW(L"C:\\");
    SHFILEOPSTRUCTW op{};
    std::wstring from = windows_ + L'\0';
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
  }
  const std::string& unix_path() const { return unix_; }
  // The Windows path of a name inside the folder (Z:\tmp\...\name).
  std::wstring path(const std::wstring& name) const { return windows_ + L"\\" + name; }

 private:
  std::string unix_;
  std::wstring windows_;
};

inline std::vector<uint8_t> read_bytes(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
  }
  return bytes;
}

inline void write_bytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

inline bool file_exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Runs a command that must tell the user something in one message box of the program's
// own (captioned "Ondrelle"), answers it with OK and returns the texts the box showed
// (its message among them); empty when no such box came.
inline std::vector<std::wstring> told(const std::function<void()>& command) {
  harness::dialog_answerer answer({harness::dialog_action::button(IDOK)});
  command();
  EXPECT_EQ(answer.answered(), 1) << "no message box";
  if (answer.answered() != 1) return {};
  EXPECT_EQ(answer.seen()[0].title, L"Ondrelle");
  return answer.seen()[0].texts;
}
inline bool shows(const std::vector<std::wstring>& texts, const std::wstring& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Writes a picture file with the picture-file code itself (name as given, case kept).
inline void write_picture(const std::wstring& path, const TBitmap& b, PictureKind kind) {
  save_picture(wide_to_utf8(path), b, kind);
}

}  // namespace docfix
