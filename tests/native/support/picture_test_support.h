// Helpers for the picture-file tests: scratch folders, ImageMagick as the reference
// decoder, pixels compared as plain RGB.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/TBitmap.h"
#include "image/picture_info.h"

namespace picture_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> entries() const;  // names in the folder, sorted

 private:
  std::string path_;
};

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top first, red-green-blue
  bool operator==(const RgbImage& o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};

// Runs a shell command; true when it exits 0. Its output goes to the test's log.
bool run(const std::string& command);
extern const char* const convert_tool;   // ImageMagick's convert
extern const char* const identify_tool;  // ImageMagick's identify

std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);

RgbImage read_ppm(const std::string& path);  // binary P6, maxval 255 or 65535 (rounded to 8 bits)
void write_ppm(const std::string& path, const RgbImage& image);
// ImageMagick's decode of `file` (with `options` before the output, e.g. a flatten).
RgbImage reference_decode(const std::string& file, const std::string& options = "");
RgbImage bitmap_rgb(const TBitmap& bitmap);
void set_bitmap_rgb(TBitmap& bitmap, const RgbImage& image);  // a 24-bit bitmap of the image
// The largest difference of one channel; -1 when the sizes differ.
int max_difference(const RgbImage& a, const RgbImage& b);

// A small picture with gradients, hard edges and a few flat areas, odd-sized so rows
// need padding.
RgbImage varied_picture(int width = 37, int height = 23);
// `b` := a 24-bit width x height picture whose every pixel depends on its place and on
// `seed`: two seeds give pictures that differ everywhere.
void paint_seeded(TBitmap& b, int width, int height, uint32_t seed);

// A bitmap's whole state, for "left untouched" checks.
struct BitmapState {
  int width, height;
  TPixelFormat format;
  std::vector<uint32_t> palette;
  std::vector<uint8_t> bytes;
  bool operator==(const BitmapState& o) const {
    return width == o.width && height == o.height && format == o.format && palette == o.palette && bytes == o.bytes;
  }
};
BitmapState state_of(const TBitmap& bitmap);
// A 5 x 3 8-bit bitmap with a known palette and pixels: the destination of failed loads.
void fill_sentinel(TBitmap& bitmap);

// Decoding `bytes` must throw EBitmapError and leave the sentinel bitmap as it was.
using decoder = void (*)(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, picture_info* info);
void expect_refused_and_untouched(decoder decode, const std::vector<uint8_t>& bytes);

}  // namespace picture_test
