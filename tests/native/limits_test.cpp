// Hostile files and results: tiny inputs that claim huge pictures, endless scans and
// results beyond the picture limits are refused cleanly, before memory is taken.
// (How fast and in how much memory is measured in bench/README.md, not here.)
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/free_rotation.h"
#include "effects/turns.h"
#include "image/picture_file.h"
#include "support/picture_test_support.h"

using namespace picture_test;

namespace {

void put16le(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
void put32le(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  put16le(v, at, x);
  put16le(v, at + 2, x >> 16);
}

// A BMP with a 40-byte header, `palette` entries and `data` after them.
std::vector<uint8_t> bmp(int32_t width, int32_t height, int bpp, uint32_t compression, int palette,
                         const std::vector<uint8_t>& data) {
  const size_t offset = 14 + 40 + 4 * size_t(palette);
  std::vector<uint8_t> f(offset, 0);
  f[0] = 'B', f[1] = 'M';
  put32le(f, 2, uint32_t(offset + data.size()));
  put32le(f, 10, uint32_t(offset));
  put32le(f, 14, 40);
  put32le(f, 18, uint32_t(width));
  put32le(f, 22, uint32_t(height));
  put16le(f, 26, 1);
  put16le(f, 28, uint32_t(bpp));
  put32le(f, 30, compression);
  put32le(f, 46, uint32_t(palette));
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  const uint32_t n = uint32_t(data.size());
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  for (int i = 3; i >= 0; --i) png.push_back(uint8_t(n >> (8 * i)));
  png.insert(png.end(), body.begin(), body.end());
  const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
  for (int i = 3; i >= 0; --i) png.push_back(uint8_t(crc >> (8 * i)));
}

// A PNG header for the given picture, then an image stream of `raw` bytes only.
std::vector<uint8_t> png(uint32_t width, uint32_t height, int depth, int type, int interlace, size_t raw) {
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr(13, 0);
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = uint8_t(width >> (24 - 8 * i));
    ihdr[4 + i] = uint8_t(height >> (24 - 8 * i));
  }
  ihdr[8] = uint8_t(depth), ihdr[9] = uint8_t(type), ihdr[12] = uint8_t(interlace);
  chunk(f, "IHDR", ihdr);
  std::vector<uint8_t> zeros(raw, 0), packed(compressBound(uLong(raw)));
  uLongf n = uLongf(packed.size());
  compress(packed.data(), &n, zeros.data(), uLong(raw));
  packed.resize(n);
  chunk(f, "IDAT", packed);
  chunk(f, "IEND", {});
  return f;
}

// The segments of a JPEG file, an SOS one running to the end of its coded data.
struct Segment {
  uint8_t marker;
  size_t begin, end;
};
std::vector<Segment> segments(const std::vector<uint8_t>& d) {
  std::vector<Segment> out;
  size_t i = 2;
  while (i + 1 < d.size()) {
    const uint8_t m = d[i + 1];
    if (m == 0xD9) {
      out.push_back({m, i, i + 2});
      break;
    }
    size_t j = i + 2 + (size_t(d[i + 2]) << 8 | d[i + 3]);
    if (m == 0xDA)
      while (j + 1 < d.size() && !(d[j] == 0xFF && d[j + 1] != 0 && !(d[j + 1] >= 0xD0 && d[j + 1] <= 0xD7))) ++j;
    out.push_back({m, i, j});
    i = j;
  }
  return out;
}

// A grey progressive JPEG by cjpeg from a scan script: the DC scan, a first scan of each
// AC coefficient at half precision, then a refinement of each coefficient in `refined`.
std::vector<uint8_t> progressive(const ScratchDir& dir, int first_refined, int last_refined) {
  std::ofstream(dir.file("g.pgm"), std::ios::binary) << "P5 32 32 255\n" << [] {
    std::string s;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) s += char((x * 7 + y * 3) & 255);
    return s;
  }();
  std::ofstream script(dir.file("scans.txt"));
  script << "0: 0-0, 0, 0;\n";
  for (int k = 1; k < 64; ++k) script << "0: " << k << "-" << k << ", 0, 1;\n";
  for (int k = first_refined; k <= last_refined; ++k) script << "0: " << k << "-" << k << ", 1, 0;\n";
  script.close();
  EXPECT_TRUE(run("cjpeg -scans " + dir.file("scans.txt") + " -outfile " + dir.file("p.jpg") + " " + dir.file("g.pgm")));
  return read_bytes(dir.file("p.jpg"));
}

size_t scans(const std::vector<uint8_t>& jpeg) {
  size_t n = 0;
  for (const Segment& s : segments(jpeg)) n += s.marker == 0xDA;
  return n;
}

}  // namespace

TEST(Limits, PictureSizeCountsPixelsAndBytes) {
  const uint64_t M = uint64_t(1) << 16;  // pixels allowed; 3 M bytes
  const struct {
    uint64_t w, h;
    TPixelFormat f;
    bool fits;
  } cases[] = {
      {256, 256, pf24bit, true},       // M pixels, 3 M bytes exactly
      {256, 257, pf24bit, false},      // one row too many
      {256, 256, pf32bit, false},      // M pixels, but 4 M bytes
      {M, 1, pf8bit, true},            // one long row
      {1, M, pf8bit, false},           // M pixels, each row padded to 4 bytes
      {1, 3 * M / 4, pf1bit, true},    // 4-byte rows up to 3 M bytes
      {1, 3 * M / 4 + 1, pf1bit, false},
      {0, 5, pf24bit, false},
      {uint64_t(1) << 31, 1, pf1bit, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " format " + std::to_string(c.f));
    if (c.fits) EXPECT_NO_THROW(check_picture_size(c.w, c.h, c.f, M));
    else EXPECT_THROW(check_picture_size(c.w, c.h, c.f, M), EBitmapError);
  }
  // Every bitmap is held to the program's limit, however it is made.
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  EXPECT_THROW(b.SetSize(1, int(max_picture_pixels)), EBitmapError);  // 4 bytes a row: 1 GiB
  EXPECT_THROW(b.SetSizeUnfilled(1 << 15, 1 << 14, pf24bit), EBitmapError);
  EXPECT_EQ(b.Width(), 0);
}

TEST(Limits, TinyFilesClaimingHugePicturesAreRefused) {
  // 8-bit RLE of one run and the end of picture: 1 x 2^28 would be a 1 GiB bitmap.
  const std::vector<uint8_t> rle = {1, 0, 0, 1};
  expect_refused_and_untouched(decode_bmp, bmp(1, 1 << 28, 8, 1, 2, rle));
  // An uncompressed file is refused as too short before any pixel memory is taken.
  expect_refused_and_untouched(decode_bmp, bmp(16384, 16383, 24, 0, 0, std::vector<uint8_t>(4096, 7)));
  // 16384 x 16384 16-bit RGBA, interlaced, with 2 bytes of image data: refused before
  // its bitmap (or a buffer of the whole picture) is made.
  expect_refused_and_untouched(decode_png, png(16384, 16384, 16, 6, 1, 2));
  expect_refused_and_untouched(decode_png, png(16384, 16384, 8, 2, 0, 100));
  // Image data too short for the pixels at deflate's best ratio (1032 to 1) is refused
  // before the rows are read; whole pictures compressed as well as zlib can still open,
  // wide or one pixel wide.
  expect_refused_and_untouched(decode_png, png(1, 184549376, 1, 0, 0, 12));
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{2048, 2048}, {1, 1 << 20}}) {
    SCOPED_TRACE(h);
    std::vector<uint8_t> whole = png(w, h, 8, 0, 0, size_t(h) * (w + 1));
    TBitmap b;
    ASSERT_NO_THROW(decode_png(whole.data(), whole.size(), b));
    EXPECT_EQ(b.Width(), int(w));
    EXPECT_EQ(b.Height(), int(h));
  }
  // A small JPEG whose frame header claims 16384 x 16384: its data runs out at once.
  ScratchDir dir;
  TBitmap small;
  set_bitmap_rgb(small, varied_picture(16, 16));
  save_picture(dir.file("s.jpg"), small, PictureKind::jpeg);
  std::vector<uint8_t> jpeg = read_bytes(dir.file("s.jpg"));
  for (const Segment& s : segments(jpeg))
    if (s.marker == 0xC0)
      for (size_t at : {s.begin + 5, s.begin + 7}) jpeg[at] = 0x40, jpeg[at + 1] = 0;
  expect_refused_and_untouched(decode_jpeg, jpeg);
}

TEST(Limits, BmpFileIsCheckedBeforeItsPixelsAreRead) {
  // 16384 x 16385 at 24 bits, all there (a sparse file): over the limit, refused at once.
  ScratchDir dir;
  std::vector<uint8_t> head = bmp(16384, 16385, 24, 0, 0, {});
  const std::string file = dir.file("big.bmp");
  write_bytes(file, head);
  std::filesystem::resize_file(file, head.size() + uint64_t(16384) * 3 * 16385);
  TBitmap b;
  fill_sentinel(b);
  const BitmapState before = state_of(b);
  try {
    load_picture(file, b);
    ADD_FAILURE() << "loaded";
  } catch (const EBitmapError& e) {
    EXPECT_EQ(e.cause, failure_cause::too_large) << e.what();
  }
  EXPECT_TRUE(state_of(b) == before);
  // A file cut short of its pixels is refused from its length alone.
  std::filesystem::resize_file(file, head.size() + 1000);
  std::vector<uint8_t> h2 = bmp(4000, 3000, 24, 0, 0, {});
  std::fstream(file, std::ios::in | std::ios::out | std::ios::binary).write(reinterpret_cast<char*>(h2.data()), std::streamsize(h2.size()));
  EXPECT_THROW(load_picture(file, b), EBitmapError);
  EXPECT_TRUE(state_of(b) == before);
}

TEST(Limits, JpegScansAreLimitedAndDamagedScansRefused) {
  ScratchDir dir;
  // 64 first scans and 36 refinements: 100 scans, as many as allowed.
  const std::vector<uint8_t> a = progressive(dir, 1, 36);
  ASSERT_EQ(scans(a), 100u);
  TBitmap b;
  ASSERT_NO_THROW(decode_jpeg(a.data(), a.size(), b));
  // The same picture with the other 27 refinements too, taken from a second file whose
  // first 64 scans are the same: 127 scans, a sound progression, refused for their number.
  const std::vector<uint8_t> other = progressive(dir, 37, 63);
  size_t cut = 0, seen = 0;
  for (const Segment& s : segments(other))
    if (s.marker == 0xDA && ++seen == 64) cut = s.end;
  std::vector<uint8_t> many(a.begin(), a.end() - 2);
  many.insert(many.end(), other.begin() + ptrdiff_t(cut), other.end());
  ASSERT_EQ(scans(many), 127u);
  write_bytes(dir.file("many.jpg"), many);
  ASSERT_TRUE(run("djpeg -strict -maxscans 200 -outfile " + dir.file("out.pgm") + " " + dir.file("many.jpg")));
  expect_refused_and_untouched(decode_jpeg, many);
  // A scan repeated (a refinement of bits already refined) is damage, refused at once.
  const std::vector<Segment> seg = segments(a);
  const Segment& last = seg[seg.size() - 2];
  std::vector<uint8_t> repeated(a.begin(), a.end() - 2);
  for (int i = 0; i < 3; ++i) repeated.insert(repeated.end(), a.begin() + ptrdiff_t(last.begin), a.begin() + ptrdiff_t(last.end));
  repeated.insert(repeated.end(), {0xFF, 0xD9});
  expect_refused_and_untouched(decode_jpeg, repeated);
}

TEST(Limits, EffectResultsBeyondTheLimitThrowBeforeThePictureChanges) {
  // 2^20 x 1 turned 45 degrees would be about 741,000 pixels square.
  TBitmap line;
  line.SetSize(1 << 20, 1);
  TBitmap source;
  source.Assign(line);
  const BitmapState before = state_of(line);
  EXPECT_THROW(effects::rotation_libre(source, 3.141592653589793 / 4, line), EBitmapError);
  EXPECT_TRUE(state_of(line) == before);
  // 2^28 pixels in one 1-bit row (32 MiB) turned into a 24-bit column: each row of one
  // pixel takes 4 bytes, 1 GiB in all, beyond the byte limit; the 1-bit picture stays.
  TBitmap row;
  row.SetPixelFormat(pf1bit);
  row.SetSize(int(max_picture_pixels), 1);
  const BitmapState row_before = state_of(row);
  EXPECT_THROW(effects::rotation_a_gauche(row), EBitmapError);
  EXPECT_TRUE(state_of(row) == row_before);
}
