// Fixtures for the tests that drive the frame's commands: a document put back to its
// start state, a test pattern, whole-picture comparison, a temporary folder of picture
// files, and the drop handle that the shell gives a window when files are dropped on it.
#pragma once
#include <windows.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "image/TBitmap.h"

namespace harness {

// The document globals as at program start, with no picture: the next frame made
// creates the blank first picture. Display flags off, zoom 0.5, no file, no snapshot,
// nothing changed.
void reset_document();

// Makes `bitmap` a w × h picture of 24 bits whose pixels all differ from their
// neighbours and from their mirror images, so that every effect changes it.
void fill_test_pattern(TBitmap& bitmap, int w, int h);
uint32_t test_pattern_colour(int x, int y);  // 0x00BBGGRR

// A picture's size and colours (0x00BBGGRR, rows from the top), whatever its format.
struct picture {
  int width = 0, height = 0;
  std::vector<uint32_t> colours;
  uint32_t at(int x, int y) const { return colours[static_cast<size_t>(y) * width + x]; }
  bool operator==(const picture& o) const {
    return width == o.width && height == o.height && colours == o.colours;
  }
  bool operator!=(const picture& o) const { return !(*this == o); }
};
picture picture_of(const TBitmap& bitmap);
std::ostream& operator<<(std::ostream& out, const picture& p);
// (x, y) goes to (y, W - 1 - x): a quarter turn counter-clockwise on screen.
picture turned_left(const picture& p);

// A new folder under the temporary folder, removed with its files at the end.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  const std::wstring& path() const { return path_; }
  std::wstring windows_path(const std::wstring& name) const { return path_ + L"\\" + name; }
  // Writes the test pattern (w × h) in the format the name asks for; returns the path.
  std::wstring write_picture(const std::wstring& name, int w, int h) const;
  // The same under a path of exactly `length` characters ending in ".jpg", made of
  // nested folders.
  std::wstring write_picture_at_length(size_t length, int w, int h) const;
  std::wstring write_bytes(const std::wstring& name, const std::string& bytes) const;

 private:
  std::wstring path_;
};

// A drop handle as the shell makes it: a movable global block starting with DROPFILES,
// then the wide paths, each ended by a NUL, and one more NUL.
HGLOBAL make_drop(const std::vector<std::wstring>& files);
// The drop's memory block as bytes, for placing it in another process or on the clipboard.
std::string drop_bytes(const std::vector<std::wstring>& files);
// DragFinish frees the block: its handle is no longer valid.
bool drop_released(HGLOBAL drop);

}  // namespace harness
