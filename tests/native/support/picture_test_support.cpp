/*
 * Implements the helpers the picture tests share: a temporary folder that removes itself, raw file
 * and PPM reading and writing, ImageMagick run through the shell as the reference decoder, and
 * conversions between TBitmap and plain top-first RGB. reference_decode writes a 16-bit PPM beside
 * the input, reads it back through read_ppm, which rounds it to 8 bits, and deletes it, so that
 * reference and bitmap_rgb results compare as RgbImage values. For the "left untouched" checks,
 * fill_sentinel, state_of and expect_refused_and_untouched work in that order: the sentinel bitmap
 * is filled, snapshotted, given to a failing decoder, then snapshotted again.
 */
#include "picture_test_support.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "image/U_fast_bitmap.h"
#include "image/picture_file.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace picture_test {

const char* const convert_tool = "convert-im6.q16";
const char* const identify_tool = "identify-im6.q16";

ScratchDir::ScratchDir() {
  // mkdtemp replaces the trailing six X with a unique suffix and creates the folder; it writes
  // into its argument, so it gets a writable, NUL-terminated copy rather than the string's own
  // buffer.
  std::string pattern = (fs::temp_directory_path() / "ondrelle-test-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  // Throwing from the constructor means no destructor runs, so no folder is ever removed under an
  // unset path_.
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

ScratchDir::~ScratchDir() {
  // Every filesystem call here takes this error_code, so the destructor never throws and any
  // failure to restore permissions or remove files is silently ignored.
  std::error_code ec;
  // Give back write permission first: some tests make read-only folders.
  for (auto& e : fs::recursive_directory_iterator(path_, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::entries() const {
  std::vector<std::string> names;
  // Only the top level is listed, and directory_iterator gives no fixed order, so the names are
  // sorted to compare reliably with an expected list.
  for (auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// std::system returns the shell's exit status; only an exact 0 counts, so a missing tool and a
// failing command both give false.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Reads the whole file into memory; an empty file gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The stream is checked after the write, so a file that cannot be opened and a short write both
  // throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) { return fs::exists(path); }

RgbImage read_ppm(const std::string& path) {
  std::vector<uint8_t> d = read_bytes(path);
  size_t i = 0;
  // Skips white space and '#' comments up to their newline, then reads up to the next white space;
  // at the end of the data it returns an empty string, on which stoi throws.
  auto token = [&]() {
    while (i < d.size()) {
      if (d[i] == '#') {
        while (i < d.size() && d[i] != '\n') ++i;
      } else if (std::isspace(d[i])) {
        ++i;
      } else {
        break;
      }
    }
    std::string t;
    while (i < d.size() && !std::isspace(d[i])) t += char(d[i++]);
    return t;
  };
  if (token() != "P6") throw std::runtime_error("not a binary PPM: " + path);
  RgbImage img;
  img.width = std::stoi(token());
  img.height = std::stoi(token());
  const int maxval = std::stoi(token());
  if (maxval != 255 && maxval != 65535) throw std::runtime_error("PPM neither 8 nor 16-bit: " + path);
  // Exactly one byte is skipped, so a first pixel byte whose value happens to be white space is
  // still read as a sample.
  ++i;  // the single white space after the maximum value
  size_t n = size_t(img.width) * img.height * 3;
  size_t bytes = maxval == 255 ? n : 2 * n;
  // The bytes after the header must hold width x height x 3 samples, twice that at 16 bits; any
  // trailing bytes are ignored.
  if (d.size() - i < bytes) throw std::runtime_error("short PPM: " + path);
  if (maxval == 255) {
    img.rgb.assign(d.begin() + long(i), d.begin() + long(i + n));
  } else {
    img.rgb.resize(n);
    for (size_t k = 0; k < n; ++k) {
      // 16-bit samples are big-endian: the most significant byte comes first.
      unsigned v = unsigned(d[i + 2 * k]) << 8 | d[i + 2 * k + 1];
      // Adding 32767 before dividing rounds to nearest: 65535 gives 255, 0 gives 0, and 32896
      // gives (8388480 + 32767) / 65535 = 128.
      img.rgb[k] = uint8_t((v * 255 + 32767) / 65535);  // rounded
    }
  }
  return img;
}

void write_ppm(const std::string& path, const RgbImage& image) {
  // The header always says 255, so the rgb vector is written as 8-bit samples and must hold width
  // x height x 3 bytes.
  std::string head = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  std::vector<uint8_t> bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), image.rgb.begin(), image.rgb.end());
  write_bytes(path, bytes);
}

RgbImage reference_decode(const std::string& file, const std::string& options) {
  std::string out = file + ".reference.ppm";
  // At 16 bits, rounded here: ImageMagick's own reduction to 8 bits truncates.
  std::string cmd = std::string(convert_tool) + " '" + file + "' " + options + " -depth 16 'ppm:" + out + "'";
  if (!run(cmd)) throw std::runtime_error("reference decoder failed: " + cmd);
  RgbImage img = read_ppm(out);
  std::remove(out.c_str());
  return img;
}

RgbImage bitmap_rgb(const TBitmap& bitmap) {
  RgbImage img;
  img.width = bitmap.Width();
  img.height = bitmap.Height();
  img.rgb.resize(size_t(img.width) * img.height * 3);
  std::vector<uint8_t> row(size_t(img.width) * 3);
  for (int y = 0; y < img.height; ++y) {
    // bitmap_row_to_bgr gives each row as blue-green-red bytes whatever the bitmap's own format;
    // the loop below swaps the first and third byte of each pixel.
    bitmap_row_to_bgr(bitmap, y, row.data());
    uint8_t* out = img.rgb.data() + size_t(y) * img.width * 3;
    for (int x = 0; x < img.width; ++x) {
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  return img;
}

void set_bitmap_rgb(TBitmap& bitmap, const RgbImage& image) {
  // The 24-bit format is set before the size so that ScanLine rows hold 3 bytes a pixel, stored
  // blue-green-red, hence the swap.
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(image.width, image.height);
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    const uint8_t* in = image.rgb.data() + size_t(y) * image.width * 3;
    for (int x = 0; x < image.width; ++x) {
      row[3 * x] = in[3 * x + 2];
      row[3 * x + 1] = in[3 * x + 1];
      row[3 * x + 2] = in[3 * x];
    }
  }
}

int max_difference(const RgbImage& a, const RgbImage& b) {
  // Only width and height are compared before the loop, which reads a.rgb's length from b.rgb as
  // well.
  if (a.width != b.width || a.height != b.height) return -1;
  int m = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) m = std::max(m, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
  return m;
}

RgbImage varied_picture(int width, int height) {
  RgbImage img;
  img.width = width;
  img.height = height;
  img.rgb.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &img.rgb[(size_t(y) * width + x) * 3];
      // The top-left block, a quarter of the width by a third of the height, is one flat colour.
      if (x < width / 4 && y < height / 3) {  // a flat block
        p[0] = 200, p[1] = 30, p[2] = 60;
      } else if ((x / 3 + y / 3) % 5 == 0) {  // hard-edged stripes
        p[0] = p[1] = p[2] = ((x + y) & 1) ? 255 : 0;
      } else {
        // The divisions by width - 1 and height - 1 need both sizes to be at least 2; the blue
        // channel wraps modulo 256 through the uint8_t cast.
        p[0] = uint8_t(x * 255 / (width - 1));
        p[1] = uint8_t(y * 255 / (height - 1));
        p[2] = uint8_t((x * 7 + y * 13) * 3);
      }
    }
  return img;
}

void paint_seeded(TBitmap& b, int width, int height, uint32_t seed) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(width, height);
  TFast_bitmap f;
  f.attach(b);
  // Each pixel keeps the low 24 bits of a sum of x and y times odd constants plus seed times 977,
  // in unsigned 32-bit arithmetic.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) f.set_pixel(x, y, (x * 2654435761u + y * 40503u + seed * 977u) & 0xFFFFFF);
}

BitmapState state_of(const TBitmap& bitmap) {
  // Format and palette are copied along with the raw rows, padding included: RowBytes times Height
  // covers the whole pixel buffer.
  BitmapState s{bitmap.Width(), bitmap.Height(), bitmap.PixelFormat(), bitmap.Palette(), {}};
  // A bitmap with no rows is not read through Bits, and its bytes stay empty.
  if (bitmap.Height() > 0) {
    const uint8_t* bits = bitmap.Bits();
    s.bytes.assign(bits, bits + size_t(bitmap.RowBytes()) * bitmap.Height());
  }
  return s;
}

void fill_sentinel(TBitmap& bitmap) {
  bitmap.SetPixelFormat(pf8bit);
  bitmap.SetSize(5, 3);
  std::vector<uint32_t> palette(256);
  // Each entry is i times 0x010203 kept to 24 bits, so the palette is a fixed, known pattern.
  for (unsigned i = 0; i < 256; ++i) palette[i] = i * 0x010203u & 0xFFFFFF;
  bitmap.SetPalette(palette);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) bitmap.ScanLine(y)[x] = uint8_t(7 * x + 40 * y + 1);
}

void expect_refused_and_untouched(decoder decode, const std::vector<uint8_t>& bytes) {
  TBitmap b;
  fill_sentinel(b);
  const BitmapState before = state_of(b);
  // The decoder gets the default pixel limit and no info; only EBitmapError passes, any other
  // exception fails the check.
  EXPECT_THROW(decode(bytes.data(), bytes.size(), b, default_max_pixels, nullptr), EBitmapError);
  // Size, format, palette and every buffer byte must match the snapshot taken before the call.
  EXPECT_TRUE(state_of(b) == before);
}

}  // namespace picture_test
