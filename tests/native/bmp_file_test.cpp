// BMP reading and writing. Every variant is checked against ImageMagick's decode of the
// same file: the ones ImageMagick writes are made by it at test time, the others are
// built byte by byte here.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "image/picture_file.h"
#include "support/picture_test_support.h"

using namespace picture_test;

namespace {

uint16_t get16(const std::vector<uint8_t>& d, size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }
uint32_t get32(const std::vector<uint8_t>& d, size_t at) { return get16(d, at) | uint32_t(get16(d, at + 2)) << 16; }
void add16(std::vector<uint8_t>& d, uint32_t v) {
  d.push_back(uint8_t(v));
  d.push_back(uint8_t(v >> 8));
}
void add32(std::vector<uint8_t>& d, uint32_t v) {
  add16(d, v);
  add16(d, v >> 16);
}

// Header fields of a file: header size, bits per pixel, compression, colours used.
struct Fields {
  uint32_t header_size, bpp, compression, colours_used;
};
Fields fields_of(const std::vector<uint8_t>& d) {
  uint32_t hs = get32(d, 14);
  if (hs == 12) return {hs, get16(d, 24), 0, 0};
  return {hs, get16(d, 28), get32(d, 30), get32(d, 46)};
}

// ---------------------------------------------------------------- files built here

struct Draft {
  uint32_t header_size = 40;
  int32_t width = 0, height = 0;  // negative height: rows top-down
  int bpp = 24;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
  std::vector<uint32_t> masks;    // after a 40-byte header, or inside bigger ones
  std::vector<uint32_t> palette;  // 0x00RRGGBB as stored (blue byte first)
  std::vector<uint8_t> pixels;    // as stored
  int32_t offset_adjust = 0;      // added to the pixel offset
};

std::vector<uint8_t> build(const Draft& s) {
  std::vector<uint8_t> d = {'B', 'M'};
  add32(d, 0);  // file size, set below
  add32(d, 0);
  add32(d, 0);  // pixel offset, set below
  add32(d, s.header_size);
  if (s.header_size == 12) {
    add16(d, uint32_t(s.width));
    add16(d, uint32_t(s.height));
    add16(d, 1);
    add16(d, uint32_t(s.bpp));
  } else {
    add32(d, uint32_t(s.width));
    add32(d, uint32_t(s.height));
    add16(d, 1);
    add16(d, uint32_t(s.bpp));
    add32(d, s.compression);
    add32(d, uint32_t(s.pixels.size()));
    add32(d, 2835);
    add32(d, 2835);
    add32(d, s.colours_used);
    add32(d, 0);
    size_t header_end = 14 + s.header_size;
    if (s.header_size >= 52)
      for (size_t i = 0; i < 4 && d.size() + 4 <= header_end; ++i) add32(d, i < s.masks.size() ? s.masks[i] : 0);
    if (s.header_size >= 108) add32(d, 0x73524742);  // 'sRGB'
    d.resize(header_end, 0);
    if (s.header_size == 40)
      for (uint32_t m : s.masks) add32(d, m);
  }
  for (uint32_t c : s.palette) {
    d.push_back(uint8_t(c));
    d.push_back(uint8_t(c >> 8));
    d.push_back(uint8_t(c >> 16));
    if (s.header_size != 12) d.push_back(0);
  }
  uint32_t offset = uint32_t(int32_t(d.size()) + s.offset_adjust);
  d.insert(d.end(), s.pixels.begin(), s.pixels.end());
  uint32_t size = uint32_t(d.size());
  std::memcpy(&d[2], &size, 4);
  std::memcpy(&d[10], &offset, 4);
  return d;
}

// Rows in file order (first row first), padded to 4 bytes, from a value per pixel.
std::vector<uint8_t> pack(int width, int height, int bpp, const std::function<uint32_t(int x, int row)>& value) {
  size_t row_bytes = (size_t(width) * bpp + 31) / 32 * 4;
  std::vector<uint8_t> d(row_bytes * height, 0);
  for (int r = 0; r < height; ++r) {
    uint8_t* row = &d[r * row_bytes];
    for (int x = 0; x < width; ++x) {
      uint32_t v = value(x, r);
      switch (bpp) {
        case 1: row[x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
        default:
          for (int b = 0; b < bpp / 8; ++b) row[x * bpp / 8 + b] = uint8_t(v >> (8 * b));
      }
    }
  }
  return d;
}

std::vector<uint32_t> palette_of(int n) {
  std::vector<uint32_t> p;
  for (int i = 0; i < n; ++i) p.push_back(uint32_t((i * 53 + 17) % 256) << 16 | uint32_t((i * 101) % 256) << 8 | uint32_t(255 - i * 7 % 256));
  return p;
}

// A colour of the varied picture as 0x00RRGGBB.
uint32_t colour_at(const RgbImage& img, int x, int y) {
  const uint8_t* p = &img.rgb[(size_t(y) * img.width + x) * 3];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Packs a colour into bit fields (keeping each channel's top bits).
uint32_t to_fields(uint32_t rgb, uint32_t rm, uint32_t gm, uint32_t bm) {
  auto put = [](unsigned v8, uint32_t m) -> uint32_t {
    if (!m) return 0;
    int shift = 0, bits = 0;
    while (!((m >> shift) & 1)) ++shift;
    while ((uint64_t(m) >> (shift + bits)) & 1) ++bits;
    uint32_t v = bits >= 8 ? uint32_t(v8) << (bits - 8) | (v8 >> (16 - bits) & ((1u << (bits - 8)) - 1)) : v8 >> (8 - bits);
    return v << shift & m;
  };
  return put(rgb >> 16 & 255, rm) | put(rgb >> 8 & 255, gm) | put(rgb & 255, bm);
}

struct Crafted {
  const char* name;
  std::function<Draft()> draft;
  TPixelFormat format;
  int tolerance;  // against ImageMagick
};

const RgbImage& picture() {
  static RgbImage p = varied_picture(13, 7);
  return p;
}

Draft palette_draft(uint32_t header_size, int bpp, int colours, bool top_down, uint32_t colours_used) {
  Draft s;
  s.header_size = header_size;
  s.width = 13;
  s.height = top_down ? -7 : 7;
  s.bpp = bpp;
  s.colours_used = colours_used;
  s.palette = palette_of(colours);
  s.pixels = pack(13, 7, bpp, [&](int x, int r) { return uint32_t((x * 3 + r * 5) % colours); });
  return s;
}

Draft direct_draft(uint32_t header_size, int bpp, uint32_t compression, std::vector<uint32_t> masks, bool top_down,
                 uint32_t extra_bits = 0) {
  Draft s;
  s.header_size = header_size;
  s.width = 13;
  s.height = top_down ? -7 : 7;
  s.bpp = bpp;
  s.compression = compression;
  s.masks = masks;
  uint32_t rm = 0xFF0000, gm = 0xFF00, bm = 0xFF;
  if (bpp == 16) rm = 0x7C00, gm = 0x3E0, bm = 0x1F;
  if (compression == 3 || compression == 6) rm = masks[0], gm = masks[1], bm = masks[2];
  s.pixels = pack(13, 7, bpp, [=](int x, int r) {
    int y = top_down ? r : 6 - r;
    return to_fields(colour_at(picture(), x, y), rm, gm, bm) | (((x + r) & 1) ? extra_bits : 0);
  });
  return s;
}

// RLE data: runs, an absolute run of odd length (padded), end of line, a delta, end of
// picture. Pixels the data skips are left to the reader's rule.
std::vector<uint8_t> rle_data(bool four, bool early_end) {
  std::vector<uint8_t> d;
  auto bytes = [&](std::initializer_list<int> v) {
    for (int b : v) d.push_back(uint8_t(b));
  };
  // Row 0 (bottom): a run of 5, an absolute run of 5, a run of 3 = 13 pixels.
  bytes({5, four ? 0x12 : 3});
  if (four) bytes({0, 5, 0x34, 0x56, 0x70, 0});  // absolute 5 nibbles: 3 bytes, padded to 4
  else bytes({0, 5, 1, 2, 3, 4, 5, 0});          // absolute 5 bytes, padded to 6
  bytes({3, four ? 0x77 : 7});
  bytes({0, 0});  // end of line (already at the edge)
  // Row 1: 4 pixels then end of line (the rest unwritten).
  bytes({4, four ? 0x89 : 9, 0, 0});
  // Row 2: a delta of 3 right and 2 up, then a run.
  bytes({2, four ? 0xAB : 11, 0, 2, 3, 2, 6, four ? 0xCD : 13, 0, 0});
  // Row 5 (after the delta's end of line): a full run; row 6: a run of 3, then the end of
  // picture, straight away or after an end of line (ImageMagick refuses a picture that
  // ends before its last row, although that is allowed).
  bytes({13, four ? 0xEF : 14, 0, 0, 3, four ? 0x11 : 1});
  if (!early_end) bytes({0, 0});
  bytes({0, 1});
  return d;
}

Draft rle_draft(bool four, bool early_end = false) {
  Draft s;
  s.width = 13;
  s.height = 7;
  s.bpp = four ? 4 : 8;
  s.compression = four ? 2 : 1;
  s.palette = palette_of(16);
  s.colours_used = 16;
  s.pixels = rle_data(four, early_end);
  return s;
}

}  // namespace

// ---------------------------------------------------------------- ImageMagick's files

struct Written {
  const char* name;
  const char* options;  // for convert, before the output
  const char* format;   // output coder
  Fields fields;        // what the file must be, so the variant is really tested
  TPixelFormat loaded;
  int tolerance = 0;    // against ImageMagick's decode
};

TEST(BmpFile, EveryVariantImageMagickWritesDecodesAsItDoes) {
  const Written cases[] = {
      {"bmp3 1-bit", "-colors 2", "BMP3", {40, 1, 0, 2}, pf1bit},
      {"bmp3 4-bit", "-colors 16", "BMP3", {40, 4, 0, 16}, pf4bit},
      {"bmp3 8-bit", "-colors 200 -compress none", "BMP3", {40, 8, 0, 256}, pf8bit},
      {"bmp3 RLE8", "-colors 200", "BMP3", {40, 8, 1, 256}, pf8bit},
      {"bmp3 RLE8 few colours", "-colors 40 -compress RLE", "BMP3", {40, 8, 1, 256}, pf8bit},
      {"bmp3 24-bit", "", "BMP3", {40, 24, 0, 0}, pf24bit},
      {"os2 1-bit", "-colors 2", "BMP2", {12, 1, 0, 0}, pf1bit},
      {"os2 4-bit", "-colors 16", "BMP2", {12, 4, 0, 0}, pf4bit},
      {"os2 8-bit", "-colors 200 -compress none", "BMP2", {12, 8, 0, 0}, pf8bit},
      {"os2 24-bit", "", "BMP2", {12, 24, 0, 0}, pf24bit},
      {"v5 1-bit", "-colors 2 -compress none", "BMP", {124, 1, 0, 2}, pf1bit},
      {"v5 4-bit", "-colors 16", "BMP", {124, 4, 0, 16}, pf4bit},
      {"v5 24-bit", "", "BMP", {124, 24, 0, 0}, pf24bit},
      {"v5 565", "-define bmp:subtype=RGB565", "BMP", {124, 16, 3, 0}, pf16bit},
      {"v5 555", "-define bmp:subtype=RGB555", "BMP", {124, 16, 3, 0}, pf15bit},
      {"v5 1555", "-alpha set -define bmp:subtype=ARGB1555", "BMP", {124, 16, 3, 0}, pf15bit},
      // ImageMagick reads 4-bit channels as v << 4 (see below).
      {"v5 4444", "-alpha set -define bmp:subtype=ARGB4444", "BMP", {124, 16, 3, 0}, pf24bit, 15},
      {"v5 32-bit", "-alpha set -define bmp:subtype=ARGB32", "BMP", {124, 32, 3, 0}, pf32bit},
  };
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture());
  for (const Written& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir.file("in.bmp");
    ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " " + c.options + " " + c.format + ":" + file));
    Fields f = fields_of(read_bytes(file));
    EXPECT_EQ(f.header_size, c.fields.header_size);
    EXPECT_EQ(f.bpp, c.fields.bpp);
    EXPECT_EQ(f.compression, c.fields.compression);
    EXPECT_EQ(f.colours_used, c.fields.colours_used);

    TBitmap b;
    b.LoadFromFile(file);
    EXPECT_EQ(b.PixelFormat(), c.loaded);
    // Alpha is ignored: compare with ImageMagick's colours without it.
    RgbImage expected = reference_decode(file, "-alpha off");
    EXPECT_LE(max_difference(bitmap_rgb(b), expected), c.tolerance);

    // Saved and loaded again: same format, palette and pixels.
    std::string again = dir.file("again.bmp");
    b.SaveToFile(again);
    TBitmap c2;
    c2.LoadFromFile(again);
    EXPECT_TRUE(state_of(c2) == state_of(b));
    EXPECT_EQ(reference_decode(again, "-alpha off"), bitmap_rgb(b));
  }
}

// ---------------------------------------------------------------- files built here

TEST(BmpFile, BuiltVariantsDecodeAsImageMagickDoes) {
  const uint32_t m565[] = {0xF800, 0x7E0, 0x1F};
  const Crafted cases[] = {
      {"core 1-bit", [] { return palette_draft(12, 1, 2, false, 0); }, pf1bit, 0},
      {"core 4-bit", [] { return palette_draft(12, 4, 16, false, 0); }, pf4bit, 0},
      {"core 8-bit", [] { return palette_draft(12, 8, 256, false, 0); }, pf8bit, 0},
      {"core 24-bit", [] { return direct_draft(12, 24, 0, {}, false); }, pf24bit, 0},
      {"info 8-bit palette of 5", [] { return palette_draft(40, 8, 5, false, 5); }, pf8bit, 0},
      {"info 4-bit palette of 3", [] { return palette_draft(40, 4, 3, false, 3); }, pf4bit, 0},
      {"info 1-bit top-down", [] { return palette_draft(40, 1, 2, true, 0); }, pf1bit, 0},
      {"info 8-bit top-down", [] { return palette_draft(40, 8, 256, true, 0); }, pf8bit, 0},
      {"info 24-bit top-down", [] { return direct_draft(40, 24, 0, {}, true); }, pf24bit, 0},
      {"info 16-bit plain (555)", [] { return direct_draft(40, 16, 0, {}, false, 0x8000); }, pf15bit, 0},
      {"info 16-bit 565 fields", [&] { return direct_draft(40, 16, 3, {m565[0], m565[1], m565[2]}, false); }, pf16bit, 0},
      // ImageMagick widens a 4-bit channel by a shift alone (15 reads 240); we replicate the
      // bits so 15 reads 255 (checked exactly in ChannelsWidenToTheFullRange).
      {"info 16-bit 444 fields", [] { return direct_draft(40, 16, 3, {0xF00, 0xF0, 0xF}, false); }, pf24bit, 15},
      {"info 16-bit 565 top-down", [&] { return direct_draft(40, 16, 3, {m565[0], m565[1], m565[2]}, true); }, pf16bit, 0},
      {"info 32-bit plain", [] { return direct_draft(40, 32, 0, {}, false, 0xAB000000); }, pf32bit, 0},
      {"info 32-bit plain top-down", [] { return direct_draft(40, 32, 0, {}, true); }, pf32bit, 0},
      {"info 32-bit fields RGB order", [] { return direct_draft(40, 32, 3, {0xFF, 0xFF00, 0xFF0000}, false); }, pf32bit, 0},
      // ImageMagick narrows 10-bit channels without rounding; we round.
      {"info 32-bit fields 10-10-10", [] { return direct_draft(40, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF}, false); }, pf32bit, 1},
      {"v3 (56) 16-bit fields", [&] { return direct_draft(56, 16, 3, {m565[0], m565[1], m565[2], 0}, false); }, pf16bit, 0},
      {"v4 (108) 24-bit", [] { return direct_draft(108, 24, 0, {}, false); }, pf24bit, 0},
      {"v4 (108) 8-bit", [] { return palette_draft(108, 8, 256, false, 0); }, pf8bit, 0},
      {"v4 (108) 32-bit fields", [] { return direct_draft(108, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true); }, pf32bit, 0},
      {"v5 (124) 16-bit 555 plain", [] { return direct_draft(124, 16, 0, {0xF800, 0x7E0, 0x1F}, false); }, pf15bit, 0},
      {"RLE8", [] { return rle_draft(false); }, pf8bit, 0},
      {"RLE4", [] { return rle_draft(true); }, pf4bit, 0},
  };
  ScratchDir dir;
  for (const Crafted& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = build(c.draft());
    std::string file = dir.file("built.bmp");
    write_bytes(file, bytes);
    TBitmap b;
    ASSERT_NO_THROW(b.LoadFromFile(file));
    EXPECT_EQ(b.PixelFormat(), c.format);
    RgbImage reference;
    ASSERT_NO_THROW(reference = reference_decode(file, "-alpha off"));
    EXPECT_LE(max_difference(bitmap_rgb(b), reference), c.tolerance);

    // The bitmap writes its own format back and reads it again unchanged.
    b.SaveToFile(dir.file("again.bmp"));
    TBitmap again;
    again.LoadFromFile(dir.file("again.bmp"));
    EXPECT_TRUE(state_of(again) == state_of(b));
  }
}

// Files ImageMagick does not read (or misreads: it takes an alpha mask from past the end of
// a 52-byte header): checked against the pixels the test put in.
TEST(BmpFile, OtherHeadersDecodeToThePixelsBuiltIn) {
  struct Case {
    const char* name;
    Draft draft;
  } cases[] = {
      {"OS/2 2.x (64) 8-bit", palette_draft(64, 8, 256, false, 0)},
      {"OS/2 2.x (16) 24-bit", direct_draft(16, 24, 0, {}, false)},
      {"alpha bit fields after a 40-byte header", direct_draft(40, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false)},
      {"32-bit fields in the top byte", direct_draft(40, 32, 3, {0xFF00, 0xFF0000, 0xFF000000}, true)},
      {"v2 (52) 32-bit fields", direct_draft(52, 32, 3, {0xFF00, 0xFF, 0xFF0000}, false)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = build(c.draft);
    TBitmap b;
    ASSERT_NO_THROW(decode_bmp(bytes.data(), bytes.size(), b));
    RgbImage got = bitmap_rgb(b);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        uint32_t want = c.draft.bpp == 8 ? c.draft.palette[(x * 3 + (6 - y) * 5) % 256] : colour_at(picture(), x, y);
        ASSERT_EQ(colour_at(got, x, y), want) << x << "," << y;
      }
  }
}

// Narrow channels widen by bit replication (the largest value gives 255), wide ones round.
TEST(BmpFile, ChannelsWidenToTheFullRange) {
  struct Case {
    const char* name;
    int bpp;
    std::vector<uint32_t> masks;
    uint32_t pixel;
    uint8_t red, green, blue;
  } cases[] = {
      {"4-4-4 top values", 16, {0xF00, 0xF0, 0xF}, 0xF80, 255, 136, 0},
      {"1-bit channels", 16, {0x4, 0x2, 0x1}, 0x5, 255, 0, 255},
      {"3-3-2", 16, {0xE0, 0x1C, 0x3}, 0xFF, 255, 255, 255},
      {"10-10-10", 32, {0x3FF00000, 0xFFC00, 0x3FF}, 0x3FF | 512u << 10 | 1u << 20, 0, 128, 255},
      {"12-bit red", 32, {0xFFF000, 0xF00, 0xFF}, 0x800000 | 0x12, 128, 0, 0x12},
      {"no green mask", 32, {0xFF0000, 0, 0xFF}, 0xFFFFFF, 255, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draft s;
    s.width = 1, s.height = 1, s.bpp = c.bpp, s.compression = 3, s.masks = c.masks;
    s.pixels = pack(1, 1, c.bpp, [&](int, int) { return c.pixel; });
    std::vector<uint8_t> bytes = build(s);
    TBitmap b;
    decode_bmp(bytes.data(), bytes.size(), b);
    RgbImage rgb = bitmap_rgb(b);
    EXPECT_EQ(rgb.rgb[0], c.red);
    EXPECT_EQ(rgb.rgb[1], c.green);
    EXPECT_EQ(rgb.rgb[2], c.blue);
  }
}

// A BMP whose alpha leaves pixels less than opaque is put on white. A 32-bit file as
// ImageMagick flattens it; 16-bit 4-4-4-4 and 1-5-5-5 pixels (which ImageMagick widens by
// a shift alone) by their known values; every alpha at 0 reads as opaque.
TEST(BmpFile, AlphaIsPutOnWhite) {
  ScratchDir dir;
  {
    SCOPED_TRACE("32-bit, as ImageMagick flattens it");
    const RgbImage rgb = varied_picture(31, 9);
    std::string pam = "P7\nWIDTH 31\nHEIGHT 9\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<uint8_t> d(pam.begin(), pam.end());
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 31; ++x) {
        const uint8_t* p = &rgb.rgb[(size_t(y) * 31 + x) * 3];
        d.insert(d.end(), p, p + 3);
        d.push_back(uint8_t(x * 255 / 30));  // from clear to opaque
      }
    write_bytes(dir.file("alpha.pam"), d);
    const std::string file = dir.file("argb.bmp");
    ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("alpha.pam") + " -define bmp:subtype=ARGB32 BMP:" + file));
    TBitmap b;
    picture_info info;
    load_picture(file, b, &info);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_TRUE(info.has_alpha);
    EXPECT_LE(max_difference(bitmap_rgb(b), reference_decode(file, "-background white -flatten")), 1);
  }
  // Two rows of four 16-bit pixels, bottom row first, behind a 124-byte header.
  auto sixteen = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a, const std::vector<uint16_t>& pixels) {
    std::vector<uint8_t> f(14 + 124 + 2 * pixels.size(), 0);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 14 + 124);
    put32(14, 124);
    put32(18, 4);
    put32(22, 2);
    f[26] = 1, f[28] = 16;
    put32(30, 3);  // bit fields
    put32(54, r), put32(58, g), put32(62, b), put32(66, a);
    for (size_t i = 0; i < pixels.size(); ++i) f[138 + 2 * i] = uint8_t(pixels[i]), f[139 + 2 * i] = uint8_t(pixels[i] >> 8);
    return f;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> top_row_rgb;  // what the top row reads, red-green-blue
    bool has_alpha;
  } cases[] = {
      // Alpha 15 is opaque, 0 clear (white), 8 is 136/255: 0 and 255 mix to 119.
      {"4-4-4-4", sixteen(0x0F00, 0x00F0, 0x000F, 0xF000, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF00, 0x00F0, 0x800F, 0x0000}),
       {255, 0, 0, 255, 255, 255, 119, 119, 255, 255, 255, 255}, true},
      {"1-5-5-5", sixteen(0x7C00, 0x03E0, 0x001F, 0x8000, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFC00, 0x03E0, 0x801F, 0x7FFF}),
       {255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 255, 255}, true},
      // Every alpha 0: the writer left it unset; the colours are read as they are.
      {"4-4-4-4, every alpha 0", sixteen(0x0F00, 0x00F0, 0x000F, 0xF000, {0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF, 0x0F00, 0x00F0, 0x000F, 0x0FFF}),
       {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    picture_info info;
    decode_bmp(c.file.data(), c.file.size(), b, default_max_pixels, &info);
    EXPECT_EQ(info.has_alpha, c.has_alpha);
    const RgbImage got = bitmap_rgb(b);
    EXPECT_EQ(std::vector<uint8_t>(got.rgb.begin(), got.rgb.begin() + 12), c.top_row_rgb);
    EXPECT_EQ(std::vector<uint8_t>(got.rgb.begin() + 12, got.rgb.end()), std::vector<uint8_t>(12, 255));
  }
}

TEST(BmpFile, RlePixelsNotWrittenTakePaletteIndexZero) {
  for (bool four : {false, true}) {
    SCOPED_TRACE(four ? "RLE4" : "RLE8");
    std::vector<uint8_t> bytes = build(rle_draft(four, true));
    TBitmap b;
    decode_bmp(bytes.data(), bytes.size(), b);
    auto index = [&](int x, int row_from_bottom) {
      const uint8_t* row = b.ScanLine(6 - row_from_bottom);
      return four ? ((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4) : row[x];
    };
    // Row 1: four pixels written, then end of line.
    EXPECT_EQ(index(3, 1), 9);
    for (int x = 4; x < 13; ++x) EXPECT_EQ(index(x, 1), 0) << x;
    // Row 2: two pixels, then a delta of 3 right and 2 up lands on (5, 4): the rest of
    // row 2 and all of row 3 are skipped, so are the first five pixels of row 4.
    for (int x = 2; x < 13; ++x) EXPECT_EQ(index(x, 2), 0) << x;
    for (int x = 0; x < 13; ++x) EXPECT_EQ(index(x, 3), 0) << x;
    for (int x = 0; x < 13; ++x) EXPECT_EQ(index(x, 4) != 0, x >= 5 && x <= 10) << x;
    // Row 5 full; row 6 has three pixels, then the end of picture.
    for (int x = 0; x < 13; ++x) EXPECT_NE(index(x, 5), 0) << x;
    for (int x = 0; x < 13; ++x) EXPECT_EQ(index(x, 6) != 0, x < 3) << x;
  }
}

TEST(BmpFile, RleRunsPastTheEdgeAreClipped) {
  Draft s = rle_draft(false);
  s.pixels = {200, 5, 0, 0, 0, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0, 1};
  std::vector<uint8_t> bytes = build(s);
  TBitmap b;
  decode_bmp(bytes.data(), bytes.size(), b);
  const uint8_t* bottom = b.ScanLine(6);
  const uint8_t* next = b.ScanLine(5);
  for (int x = 0; x < 13; ++x) {
    EXPECT_EQ(bottom[x], 5);
    EXPECT_EQ(next[x], x + 1);
  }
  EXPECT_EQ(bottom[13], 0);  // row padding stays zero
  EXPECT_EQ(b.ScanLine(4)[0], 0);
}

TEST(BmpFile, SavedFilesHaveTheStandardLayoutOfEachFormat) {
  struct Case {
    TPixelFormat format;
    uint32_t bpp, compression, colours;
  } cases[] = {{pf1bit, 1, 0, 2},   {pf4bit, 4, 0, 16},   {pf8bit, 8, 0, 256}, {pf15bit, 16, 0, 0},
               {pf16bit, 16, 3, 0}, {pf24bit, 24, 0, 0}, {pf32bit, 32, 0, 0}};
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture());
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " BMP3:" + dir.file("base.bmp")));
  for (const Case& c : cases) {
    SCOPED_TRACE(TBitmap::BitsPerPixel(c.format));
    TBitmap b;
    b.LoadFromFile(dir.file("base.bmp"));
    b.SetPixelFormat(c.format);
    std::string file = dir.file("saved.bmp");
    b.SaveToFile(file);
    std::vector<uint8_t> d = read_bytes(file);
    Fields f = fields_of(d);
    EXPECT_EQ(f.header_size, 40u);
    EXPECT_EQ(f.bpp, c.bpp);
    EXPECT_EQ(f.compression, c.compression);
    EXPECT_EQ(f.colours_used, c.colours);
    EXPECT_EQ(get32(d, 2), d.size());                      // file size
    EXPECT_EQ(int32_t(get32(d, 22)), 23);                  // bottom-up
    uint32_t offset = 54 + (c.compression == 3 ? 12 : 0) + 4 * c.colours;
    EXPECT_EQ(get32(d, 10), offset);
    EXPECT_EQ(d.size() - offset, size_t(b.RowBytes()) * 23);
    if (c.compression == 3) {
      EXPECT_EQ(get32(d, 54), 0xF800u);
      EXPECT_EQ(get32(d, 58), 0x07E0u);
      EXPECT_EQ(get32(d, 62), 0x001Fu);
    }
    EXPECT_EQ(reference_decode(file), bitmap_rgb(b));
  }
}

// A loaded 8-bit file saved again is an 8-bit file with the same palette and indices.
TEST(BmpFile, EightBitFileSavedAgainKeepsItsStructure) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture());
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " -colors 256 -compress none BMP3:" + dir.file("in.bmp")));
  TBitmap b;
  b.LoadFromFile(dir.file("in.bmp"));
  b.SaveToFile(dir.file("out.bmp"));
  std::vector<uint8_t> in = read_bytes(dir.file("in.bmp")), out = read_bytes(dir.file("out.bmp"));
  ASSERT_EQ(in.size(), out.size());
  // Same header apart from the resolution and the count of important colours, same
  // palette, same pixel bytes.
  EXPECT_TRUE(std::equal(in.begin(), in.begin() + 38, out.begin()));
  EXPECT_TRUE(std::equal(in.begin() + 46, in.begin() + 50, out.begin() + 46));
  EXPECT_TRUE(std::equal(in.begin() + 54, in.end(), out.begin() + 54));
}

// ---------------------------------------------------------------- failures

TEST(BmpFile, DamagedFilesFailAndLeaveTheBitmapAlone) {
  Draft good = palette_draft(40, 8, 256, false, 0);
  const std::vector<uint8_t> valid = build(good);
  auto with = [&](size_t at, uint32_t v, int bytes = 4) {
    std::vector<uint8_t> d = valid;
    for (int i = 0; i < bytes; ++i) d[at + i] = uint8_t(v >> (8 * i));
    return d;
  };
  auto built = [](std::function<void(Draft&)> change) {
    Draft s = direct_draft(40, 24, 0, {}, false);
    change(s);
    return build(s);
  };
  auto rle_cut = [](size_t keep) {
    std::vector<uint8_t> d = build(rle_draft(false, true));
    d.resize(d.size() - rle_data(false, true).size() + keep);
    return d;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"signature only", {'B', 'M'}},
      {"not BM", with(0, 'X', 1)},
      {"header cut", std::vector<uint8_t>(valid.begin(), valid.begin() + 30)},
      {"palette cut", std::vector<uint8_t>(valid.begin(), valid.begin() + 300)},
      {"last pixel cut (padding may go)", std::vector<uint8_t>(valid.begin(), valid.end() - 1 - 3)},
      {"pixels cut at the offset", std::vector<uint8_t>(valid.begin(), valid.begin() + 1078)},
      {"claims 100000 x 100000", [&] { auto d = with(18, 100000); for (int i = 0; i < 4; ++i) d[22 + i] = uint8_t(100000 >> (8 * i)); return d; }()},
      {"width 0", with(18, 0)},
      {"height 0", with(22, 0)},
      {"width negative", with(18, uint32_t(-13))},
      {"height INT_MIN", with(22, 0x80000000u)},
      {"width x height overflows 32 bits", [&] { auto d = with(18, 0x10001); for (int i = 0; i < 4; ++i) d[22 + i] = uint8_t(0x10001 >> (8 * i)); return d; }()},
      {"offset past the end", with(10, 0x7FFFFFF0)},
      {"header size huge", with(14, 0xFFFFFF00)},
      {"header size 11", with(14, 11)},
      {"bit depth 7", with(28, 7, 2)},
      {"bit depth 0", with(28, 0, 2)},
      {"compression JPEG", with(30, 4)},
      {"compression unknown", with(30, 99)},
      {"RLE8 on a 24-bit file", built([](Draft& s) { s.compression = 1; })},
      {"bit fields on 24 bits", built([](Draft& s) { s.compression = 3; s.masks = {0xFF0000, 0xFF00, 0xFF}; })},
      {"masks not contiguous", built([](Draft& s) { s.bpp = 32; s.compression = 3; s.masks = {0xF0F000, 0xFF00, 0xFF}; s.pixels.resize(13 * 7 * 4); })},
      {"16-bit mask wider than a pixel", built([](Draft& s) { s.bpp = 16; s.compression = 3; s.masks = {0x1F0000, 0x3E0, 0x1F}; s.pixels.resize(28 * 7); })},
      {"masks cut", [&] { Draft s = direct_draft(40, 32, 3, {0xFF0000, 0xFF00, 0xFF}, false); auto d = build(s); d.resize(60); return d; }()},
      {"top-down RLE", [] { Draft s = rle_draft(false); s.height = -7; return build(s); }()},
      {"RLE cut after two rows", rle_cut(18)},
      {"RLE cut inside an absolute run", rle_cut(5)},
      {"RLE cut inside a delta", rle_cut(22)},
      {"RLE cut before its end of picture", rle_cut(34)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused_and_untouched(decode_bmp, c.bytes);
  }
}

TEST(BmpFile, PixelLimitRefusesBeforeAllocating) {
  // The pixel data is all there; only the limit refuses.
  Draft s = palette_draft(40, 1, 2, false, 0);
  s.width = 64;
  s.height = 64;
  s.pixels.assign(8 * 64, 0x55);
  std::vector<uint8_t> bytes = build(s);
  TBitmap b;
  EXPECT_THROW(decode_bmp(bytes.data(), bytes.size(), b, 64 * 64 - 1), EBitmapError);
  EXPECT_NO_THROW(decode_bmp(bytes.data(), bytes.size(), b, 64 * 64));
  EXPECT_EQ(b.Width(), 64);
  // An RLE file may be tiny for a huge picture: the default limit holds it back.
  Draft r = rle_draft(false);
  r.width = 1 << 16;
  r.height = 1 << 14;
  r.pixels = {0, 1};
  std::vector<uint8_t> tiny = build(r);
  EXPECT_THROW(decode_bmp(tiny.data(), tiny.size(), b), EBitmapError);
  EXPECT_EQ(b.Width(), 64);
}

TEST(BmpFile, MissingFileFailsAndLeavesTheBitmapAlone) {
  ScratchDir dir;
  TBitmap b;
  fill_sentinel(b);
  const BitmapState before = state_of(b);
  EXPECT_THROW(b.LoadFromFile(dir.file("nothing.bmp")), EBitmapError);
  EXPECT_THROW(b.LoadFromFile(dir.path()), EBitmapError);  // a folder
  EXPECT_TRUE(state_of(b) == before);
}
