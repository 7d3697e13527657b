/*
 * Tests TBitmap's memory layout, size changes, palettes, format conversions, copying and swapping.
 * The helpers read and write pixels straight from ScanLine memory, following each format's bit
 * layout (raw_at, set_raw). colour_at then turns a raw value into a 0x00BBGGRR colour without
 * calling the class's own converters, so each test checks the class against the format definitions
 * rather than against itself. colours_of takes a snapshot of a whole picture, so colours before
 * and after a conversion can be compared as one vector.
 */
#include "image/TBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

// Each format that the loop-driven tests cover; pfDevice is tested on its own at the end, because
// it turns into pf24bit.
const TPixelFormat all_formats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};

// Red goes in the low byte, giving 0x00BBGGRR, the same order that colour_at returns and the
// palette entries are compared in.
uint32_t rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }
// Widens by copying the top bits into the gap: 31 becomes 248|7 = 255, 16 becomes 128|4 = 132
// (0x84), and 1 becomes 8.
unsigned widen5(unsigned v) { return v << 3 | v >> 2; }
// The 6-bit version of the same rule: 63 becomes 252|3 = 255, and 1 becomes 4.
unsigned widen6(unsigned v) { return v << 2 | v >> 4; }

// The raw pixel value as stored (palette index, 16-bit word, or the B,G,R(,A) bytes).
uint32_t raw_at(const TBitmap& b, int x, int y) {
  const uint8_t* row = b.ScanLine(y);
  switch (b.PixelFormat()) {
    // The leftmost pixel sits in the high bit of its byte: x = 9 is in byte 1, shifted right by 6.
    case pf1bit: return (row[x / 8] >> (7 - x % 8)) & 1;
    // An even x takes the high nibble and an odd x takes the low one.
    case pf4bit: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    case pf8bit: return row[x];
    case pf15bit:
    // Both 16-bit formats store a little-endian word of two bytes.
    case pf16bit: return row[2 * x] | row[2 * x + 1] << 8;
    case pf32bit: return row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16 | uint32_t(row[4 * x + 3]) << 24;
    // Covers pf24bit: the bytes are B,G,R, so the raw value reads 0xRRGGBB, the reverse of rgb().
    default: return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
  }
}

void set_raw(TBitmap& b, int x, int y, uint32_t v) {
  uint8_t* row = b.ScanLine(y);
  switch (b.PixelFormat()) {
    // Clears only this pixel's bit before setting it, so the other pixels sharing the byte stay as
    // they are.
    case pf1bit: row[x / 8] = uint8_t((row[x / 8] & ~(1 << (7 - x % 8))) | (v & 1) << (7 - x % 8)); break;
    case pf4bit: {
      const int shift = x % 2 ? 0 : 4;
      row[x / 2] = uint8_t((row[x / 2] & ~(15 << shift)) | (v & 15) << shift);
      break;
    }
    case pf8bit: row[x] = uint8_t(v); break;
    case pf15bit:
    case pf16bit: row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8); break;
    // Writes all four bytes, the fourth one included, so tests can check that it survives.
    case pf32bit: std::memcpy(row + 4 * x, &v, 4); break;
    default: row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v >> 8), row[3 * x + 2] = uint8_t(v >> 16);
  }
}

// The colour (0x00BBGGRR) of a pixel, decoded from its format's definition.
uint32_t colour_at(const TBitmap& b, int x, int y) {
  const uint32_t v = raw_at(b, x, y);
  switch (b.PixelFormat()) {
    case pf1bit:
    case pf4bit:
    // at() throws for an index past the palette, so a stray index fails the test instead of
    // reading out of bounds.
    case pf8bit: return b.Palette().at(v);
    // Uses 5-5-5 with red in bits 10..14: 0x7C00 gives red 31, which widens to 255, giving
    // 0x0000FF.
    case pf15bit: return rgb(widen5(v >> 10 & 31), widen5(v >> 5 & 31), widen5(v & 31));
    // Uses 5-6-5 with red in bits 11..15 and six green bits: 0x07E0 gives 0x00FF00.
    case pf16bit: return rgb(widen5(v >> 11 & 31), widen6(v >> 5 & 63), widen5(v & 31));
    // Swaps the 24-bit raw value 0xRRGGBB into 0x00BBGGRR.
    default: return rgb(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
  }
}

// Writes a 0x00BBGGRR colour as the bytes B,G,R. This is only meaningful on a pf24bit picture,
// which is why callers use it before any conversion.
void set_colour24(TBitmap& b, int x, int y, uint32_t c) {
  uint8_t* p = b.ScanLine(y) + 3 * x;
  p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
}

// Every padding byte (and every unused bit of a sub-byte row) must be zero.
void expect_clean_padding(const TBitmap& b) {
  // Counts bits from the most significant end, as pf1bit does: pf4bit at width 9 uses 36 bits of
  // an 8-byte row, so bits 36..63 must be zero.
  const int used_bits = b.Width() * TBitmap::BitsPerPixel(b.PixelFormat());
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* row = b.ScanLine(y);
    for (int bit = used_bits; bit < b.RowBytes() * 8; ++bit)
      ASSERT_EQ((row[bit / 8] >> (7 - bit % 8)) & 1, 0) << "format " << b.PixelFormat() << " row " << y << " bit " << bit;
  }
}

struct Pixels {
  int w, h;
  std::vector<uint32_t> c;
  // Rows are stored one after another, so the index is y*w + x.
  uint32_t at(int x, int y) const { return c[size_t(y) * w + x]; }
};
Pixels colours_of(const TBitmap& b) {
  Pixels p{b.Width(), b.Height(), {}};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) p.c.push_back(colour_at(b, x, y));
  return p;
}

}  // namespace

TEST(Bitmap, StartsEmptyAt24Bits) {
  TBitmap b;
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  // A new bitmap has no rows at all, so even row 0 is refused.
  EXPECT_THROW(b.ScanLine(0), EScanLineError);
}

TEST(Bitmap, RowsArePaddedToFourBytesAndStoredBottomUp) {
  const struct {
    TPixelFormat f;
    int w, row_bytes;
  } cases[] = {{pf1bit, 1, 4},   {pf1bit, 32, 4},  {pf1bit, 33, 8},  {pf4bit, 9, 8},   {pf8bit, 5, 8},
               {pf15bit, 3, 8},  {pf16bit, 2, 4},  {pf24bit, 5, 16}, {pf24bit, 4, 12}, {pf24bit, 1, 4},
               {pf32bit, 3, 12}, {pf8bit, 0, 0}};
  for (const auto& c : cases) {
    TBitmap b;
    b.SetPixelFormat(c.f);
    b.SetSize(c.w, 3);
    EXPECT_EQ(b.RowBytes(), c.row_bytes) << c.f << " " << c.w;
    // Rows are stored bottom-up: the last row is at Bits() and row 0 lies two rows above it.
    EXPECT_EQ(b.ScanLine(2), b.Bits()) << "the bottom row comes first in memory";
    EXPECT_EQ(b.ScanLine(0), b.Bits() + 2 * c.row_bytes);
  }
}

TEST(Bitmap, ScanLineRefusesRowsOutside) {
  TBitmap b;
  b.SetSize(4, 3);
  // Checks negative rows, a row equal to the height, and both integer extremes.
  for (int row : {-1, 3, 4, INT32_MIN, INT32_MAX}) EXPECT_THROW(b.ScanLine(row), EScanLineError) << row;
  const TBitmap& cb = b;
  // The const overload must check bounds as well.
  EXPECT_THROW(cb.ScanLine(3), EScanLineError);
  EXPECT_NO_THROW(b.ScanLine(2));
  TBitmap no_rows;
  // A width without any height still has no rows.
  no_rows.SetWidth(10);
  EXPECT_THROW(no_rows.ScanLine(0), EScanLineError);
}

TEST(Bitmap, BadSizesAreRefused) {
  TBitmap b;
  b.SetSize(3, 2);
  EXPECT_THROW(b.SetWidth(-1), EBitmapError);
  EXPECT_THROW(b.SetHeight(-5), EBitmapError);
  b.SetPixelFormat(pf32bit);
  // At 32 bits per pixel this width cannot be stored, and the throw must leave the earlier size in
  // place.
  EXPECT_THROW(b.SetWidth(INT32_MAX), EBitmapError);
  EXPECT_EQ(b.Width(), 3);  // a refused size leaves the picture alone
  EXPECT_EQ(b.Height(), 2);
}

TEST(Bitmap, NewPixelsAreWhiteInEveryFormat) {
  for (TPixelFormat f : all_formats) {
    TBitmap b;
    b.SetPixelFormat(f);
    b.SetWidth(13);
    b.SetHeight(5);
    ASSERT_EQ(b.PixelFormat(), f);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(colour_at(b, x, y), 0xFFFFFFu) << f << " " << x << "," << y;
    expect_clean_padding(b);
  }
}

// Size changes keep each pixel at its place counted from the top-left corner; what the
// change adds is white. The raw values are checked, alpha bytes included.
TEST(Bitmap, SizeChangesKeepTopLeftPixelsAndAddWhite) {
  // The steps grow and shrink each axis on its own, and also go to width 0 and height 0 and back,
  // so pixels that were cut off must come back white.
  const int steps[][2] = {{9, 4}, {17, 4}, {17, 9}, {5, 9}, {5, 2}, {23, 11}, {0, 11}, {6, 11}, {6, 0}, {7, 3}};
  for (TPixelFormat f : all_formats) {
    TBitmap b;
    b.SetPixelFormat(f);
    b.SetSize(11, 6);
    // Raw bits to randomise: all 32 for pf32bit (the fourth byte too), 24 for pf24bit, otherwise
    // the format's bits per pixel. The 32 case is kept apart because 1u << 32 is undefined.
    const int value_bits = f == pf32bit ? 32 : TBitmap::BitsPerPixel(f) >= 24 ? 24 : TBitmap::BitsPerPixel(f);
    const uint32_t mask = value_bits == 32 ? 0xFFFFFFFFu : (1u << value_bits) - 1;
    std::vector<std::vector<int64_t>> model(6, std::vector<int64_t>(11));  // -1: white
    // Seeded with the format, so each format's pixels can be repeated from run to run.
    std::mt19937 random(f);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 11; ++x) {
        const uint32_t v = random() & mask;
        set_raw(b, x, y, v);
        model[y][x] = v;
      }
    for (const auto& s : steps) {
      b.SetWidth(s[0]);
      b.SetHeight(s[1]);
      // The model is resized the same way the bitmap is: cells that are cut go away and new cells
      // are -1 (white).
      for (auto& row : model) row.resize(size_t(s[0]), -1);
      model.resize(size_t(s[1]), std::vector<int64_t>(size_t(s[0]), -1));
      ASSERT_EQ(b.Width(), s[0]);
      ASSERT_EQ(b.Height(), s[1]);
      ASSERT_EQ(b.PixelFormat(), f);
      for (int y = 0; y < s[1]; ++y)
        for (int x = 0; x < s[0]; ++x) {
          // Added pixels are compared by colour, since white's raw value differs by format; kept
          // pixels are compared by raw value.
          if (model[y][x] < 0)
            ASSERT_EQ(colour_at(b, x, y), 0xFFFFFFu) << f << " " << x << "," << y;
          else
            ASSERT_EQ(raw_at(b, x, y), uint32_t(model[y][x])) << f << " " << x << "," << y;
        }
      expect_clean_padding(b);
    }
  }
}

TEST(Bitmap, PaletteFormatsCarryAFullPalette) {
  TBitmap b;
  b.SetPixelFormat(pf1bit);
  EXPECT_EQ(b.Palette(), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  b.SetPixelFormat(pf4bit);
  EXPECT_EQ(b.Palette().size(), 16u);
  TBitmap vga;
  vga.SetPixelFormat(pf4bit);
  const std::set<uint32_t> vga_colours(vga.Palette().begin(), vga.Palette().end());
  EXPECT_EQ(vga_colours, (std::set<uint32_t>{0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                             0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF,
                                             0xFFFF00, 0xFFFFFF}));
  TBitmap cube;
  cube.SetPixelFormat(pf8bit);
  ASSERT_EQ(cube.Palette().size(), 256u);
  // All 256 entries must be distinct, and every colour made of the levels 0, 51, ..., 255 (a 6x6x6
  // cube) must be among them.
  const std::set<uint32_t> distinct(cube.Palette().begin(), cube.Palette().end());
  EXPECT_EQ(distinct.size(), 256u);
  for (unsigned r = 0; r < 256; r += 51)
    for (unsigned g = 0; g < 256; g += 51)
      for (unsigned b2 = 0; b2 < 256; b2 += 51) EXPECT_TRUE(distinct.count(rgb(r, g, b2)));
  TBitmap none;
  EXPECT_TRUE(none.Palette().empty());
  // A 24-bit picture has no palette, so this call leaves it empty.
  none.SetPalette({1, 2, 3});
  EXPECT_TRUE(none.Palette().empty()) << "only palette formats have one";
}

TEST(Bitmap, SetPaletteRecoloursWithoutTouchingIndices) {
  TBitmap b;
  b.SetPixelFormat(pf4bit);
  b.SetSize(3, 1);
  set_raw(b, 0, 0, 2);
  set_raw(b, 1, 0, 15);
  // Gives four entries to a 16-entry format: the rest are filled with 0 (black), and 0xAB444444 is
  // stored as 0x444444.
  b.SetPalette({0x111111, 0x222222, 0x333333, 0xAB444444});
  ASSERT_EQ(b.Palette().size(), 16u) << "padded to the format's size";
  EXPECT_EQ(b.Palette()[3], 0x444444u) << "top byte cleared";
  EXPECT_EQ(b.Palette()[15], 0u);
  EXPECT_EQ(raw_at(b, 0, 0), 2u);
  EXPECT_EQ(colour_at(b, 0, 0), 0x333333u);
  EXPECT_EQ(colour_at(b, 1, 0), 0u);
  // White added later is the nearest entry to white.
  b.SetWidth(4);
  // The new white pixel takes index 3, since 0x444444 is the nearest of the entries
  // 0x111111..0x444444 and black.
  EXPECT_EQ(colour_at(b, 3, 0), 0x444444u);
}

// A picture whose colours every pair of formats can hold survives any conversion.
TEST(Bitmap, ConversionsBetweenEveryPairKeepRepresentableColours) {
  // These are the eight corners of the RGB cube. Levels 0 and 255 survive 5 and 6 bits, and eight
  // colours fit the 4-bit and 8-bit palettes. pf1bit is only given two colours.
  const std::vector<uint32_t> primaries = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF};
  const std::vector<uint32_t> two = {0x0000FF, 0xFFFF00};
  // Wide rows convert by spans of 4096 pixels: the second size crosses a span's end.
  for (const auto& [w, h] : {std::pair{13, 7}, std::pair{4096 + 13, 2}})
    for (TPixelFormat from : all_formats)
      for (TPixelFormat to : all_formats) {
        const std::vector<uint32_t>& colours = (from == pf1bit || to == pf1bit) ? two : primaries;
        TBitmap b;
        b.SetSize(w, h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) set_colour24(b, x, y, colours[(3 * x + 5 * y) % colours.size()]);
        const Pixels want = colours_of(b);
        b.SetPixelFormat(from);
        // Checks the step into `from` on its own, so a failure is pinned on the right conversion.
        ASSERT_EQ(colours_of(b).c, want.c) << from;
        b.SetPixelFormat(to);
        ASSERT_EQ(b.PixelFormat(), to);
        ASSERT_EQ(b.Width(), w);
        ASSERT_EQ(b.Height(), h);
        EXPECT_EQ(colours_of(b).c, want.c) << from << " -> " << to << " at width " << w;
        expect_clean_padding(b);
      }
}

TEST(Bitmap, WideningConversionsKeepEveryColour) {
  // Random colours: 24 <-> 32 exact; palette formats climbing up keep palette and indices.
  std::mt19937 random(7);
  TBitmap b;
  b.SetSize(31, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 31; ++x) set_colour24(b, x, y, random() & 0xFFFFFF);
  const Pixels want = colours_of(b);
  b.SetPixelFormat(pf32bit);
  EXPECT_EQ(colours_of(b).c, want.c);
  // Widening to 32 bits must write 0 into the fourth byte.
  for (int y = 0; y < 9; ++y) EXPECT_EQ(raw_at(b, 30, y) >> 24, 0u) << "alpha written as 0";
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(colours_of(b).c, want.c);

  TBitmap p;
  p.SetPixelFormat(pf1bit);
  p.SetSize(9, 3);
  p.SetPalette({0x102030, 0x405060});
  set_raw(p, 4, 1, 1);
  const Pixels two = colours_of(p);
  for (TPixelFormat f : {pf4bit, pf8bit, pf15bit, pf24bit}) {
    TBitmap q;
    q.Assign(p);
    q.SetPixelFormat(f);
    if (f == pf15bit) continue;  // 0x102030 is not a 5-5-5 colour
    EXPECT_EQ(colours_of(q).c, two.c) << f;
    if (f == pf4bit || f == pf8bit) {
      EXPECT_EQ(raw_at(q, 4, 1), 1u) << "indices kept";
    }
  }
}

TEST(Bitmap, SixteenBitChannelsWidenByBitReplication) {
  const struct {
    TPixelFormat f;
    uint32_t raw, colour;
  } cases[] = {
      {pf15bit, 0x7FFF, 0xFFFFFF}, {pf15bit, 0x0000, 0x000000}, {pf15bit, 0x7C00, 0x0000FF},
      {pf15bit, 0x0001, 0x080000}, {pf15bit, 0x4210, 0x848484}, {pf16bit, 0xFFFF, 0xFFFFFF},
      {pf16bit, 0x07E0, 0x00FF00}, {pf16bit, 0x0020, 0x000400}, {pf16bit, 0x8000, 0x000084},
      {pf16bit, 0x001F, 0xFF0000},
  };
  for (const auto& c : cases) {
    TBitmap b;
    b.SetPixelFormat(c.f);
    b.SetSize(1, 1);
    set_raw(b, 0, 0, c.raw);
    b.SetPixelFormat(pf24bit);
    EXPECT_EQ(colour_at(b, 0, 0), c.colour) << c.f << " " << std::hex << c.raw;
  }
}

TEST(Bitmap, EverySixteenBitValueSurvivesATripThroughTwentyFourBits) {
  for (TPixelFormat f : {pf15bit, pf16bit}) {
    // Covers every raw value: 256 columns by 128 or 256 rows. Narrowing back must undo the
    // widening exactly.
    const int count = f == pf15bit ? 32768 : 65536;
    TBitmap b;
    b.SetPixelFormat(f);
    b.SetSize(256, count / 256);
    for (int v = 0; v < count; ++v) set_raw(b, v % 256, v / 256, uint32_t(v));
    b.SetPixelFormat(pf24bit);
    b.SetPixelFormat(f);
    for (int v = 0; v < count; ++v) ASSERT_EQ(raw_at(b, v % 256, v / 256), uint32_t(v)) << f;
  }
}

TEST(Bitmap, NarrowingTakesTheNearestLevel) {
  // 5-bit levels widen to 0, 8, 16, 24, 33, ...: 4 rounds down to 0 and 5 up to 8.
  const struct {
    uint32_t colour, raw15;
  } cases[] = {{rgb(4, 0, 0), 0}, {rgb(5, 0, 0), 1 << 10}, {rgb(0, 12, 0), 1 << 5}, {rgb(0, 0, 255), 31}, {rgb(0, 0, 252), 31}};
  for (const auto& c : cases) {
    TBitmap b;
    b.SetSize(1, 1);
    set_colour24(b, 0, 0, c.colour);
    b.SetPixelFormat(pf15bit);
    EXPECT_EQ(raw_at(b, 0, 0), c.raw15) << std::hex << c.colour;
  }
}

// Too many colours for the palette: each pixel takes the nearest entry of the default one.
TEST(Bitmap, PaletteConversionTakesTheNearestEntry) {
  std::mt19937 random(11);
  TBitmap source;
  source.SetSize(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) set_colour24(source, x, y, random() & 0xFFFFFF);
  const Pixels original = colours_of(source);
  // Squared RGB distance. The test accepts any entry at the smallest distance, so a tie between
  // two entries cannot fail it.
  auto distance = [](uint32_t a, uint32_t b) {
    const int dr = int(a & 0xFF) - int(b & 0xFF), dg = int(a >> 8 & 0xFF) - int(b >> 8 & 0xFF),
              db = int(a >> 16 & 0xFF) - int(b >> 16 & 0xFF);
    return dr * dr + dg * dg + db * db;
  };
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit}) {
    TBitmap b;
    b.Assign(source);
    b.SetPixelFormat(f);
    TBitmap fresh;
    fresh.SetPixelFormat(f);
    EXPECT_EQ(b.Palette(), fresh.Palette()) << "the default palette";
    // Walks all 800 pixels (40 by 20): i % 40 is the column and i / 40 is the row.
    for (int i = 0; i < 800; ++i) {
      int best = INT32_MAX;
      for (uint32_t entry : b.Palette()) best = std::min(best, distance(entry, original.c[i]));
      ASSERT_EQ(distance(colour_at(b, i % 40, i / 40), original.c[i]), best) << f << " pixel " << i;
    }
  }
}

TEST(Bitmap, FewColoursGetAnExactPalette) {
  TBitmap b;
  b.SetSize(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) set_colour24(b, x, y, uint32_t(0x010203 * ((x * y) % 16)));
  const Pixels want = colours_of(b);
  b.SetPixelFormat(pf4bit);
  EXPECT_EQ(colours_of(b).c, want.c);
  b.SetPixelFormat(pf1bit);  // sixteen colours do not fit in two: nearest of black and white
  EXPECT_EQ(b.Palette(), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
}

TEST(Bitmap, AssignMakesAnIndependentCopy) {
  for (TPixelFormat f : all_formats) {
    TBitmap a;
    a.SetPixelFormat(f);
    a.SetSize(7, 4);
    set_raw(a, 2, 1, 1);
    TBitmap b;
    b.Assign(a);
    EXPECT_EQ(b.Width(), 7);
    EXPECT_EQ(b.Height(), 4);
    EXPECT_EQ(b.PixelFormat(), f);
    EXPECT_EQ(b.Palette(), a.Palette());
    EXPECT_NE(b.Bits(), a.Bits());
    // The four rows of RowBytes each are the whole buffer, so the copy must match byte for byte.
    // The writes after it check that the two buffers no longer share anything.
    ASSERT_EQ(std::memcmp(a.Bits(), b.Bits(), size_t(a.RowBytes()) * 4), 0) << f;
    set_raw(a, 2, 1, 0);
    EXPECT_EQ(raw_at(b, 2, 1), 1u) << f;
    const uint32_t kept = raw_at(a, 3, 3);
    set_raw(b, 3, 3, kept ^ 1);
    EXPECT_EQ(raw_at(a, 3, 3), kept) << f;
  }
}

TEST(Bitmap, AssignReusesMemoryOfTheSameLayout) {
  TBitmap a, b;
  a.SetSize(10, 10);
  b.SetSize(10, 10);
  set_colour24(a, 9, 9, 0x123456);
  const uint8_t* before = b.Bits();
  b.Assign(a);
  // The same size and format keep b's own buffer, and only the pixels are copied into it.
  EXPECT_EQ(b.Bits(), before);
  EXPECT_EQ(colour_at(b, 9, 9), 0x123456u);
  // Same size, other palette: the palette follows.
  TBitmap p, q;
  for (TBitmap* x : {&p, &q}) {
    x->SetPixelFormat(pf8bit);
    x->SetSize(3, 3);
  }
  p.SetPalette({0xABCDEF});
  q.Assign(p);
  EXPECT_EQ(q.Palette(), p.Palette());
  // Another size or format: the copy takes it.
  TBitmap c;
  c.SetPixelFormat(pf32bit);
  c.SetSize(2, 5);
  b.Assign(c);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 5);
  EXPECT_EQ(b.PixelFormat(), pf32bit);
  // Assigning a bitmap to itself must leave it unchanged; assigning an empty one leaves 0 by 0.
  b.Assign(b);
  EXPECT_EQ(b.Width(), 2);
  TBitmap empty;
  b.Assign(empty);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
}

TEST(Bitmap, SwapExchangesEverythingWithoutCopying) {
  TBitmap a, b;
  a.SetSize(3, 2);
  b.SetPixelFormat(pf8bit);
  b.SetSize(5, 4);
  const uint8_t* bits_a = a.Bits();
  const uint8_t* bits_b = b.Bits();
  const std::vector<uint32_t> palette_b = b.Palette();
  a.Swap(b);
  // The buffer pointers trade places: nothing is reallocated.
  EXPECT_EQ(a.Bits(), bits_b);
  EXPECT_EQ(b.Bits(), bits_a);
  EXPECT_EQ(a.Width(), 5);
  EXPECT_EQ(a.Height(), 4);
  EXPECT_EQ(a.PixelFormat(), pf8bit);
  EXPECT_EQ(a.Palette(), palette_b);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_TRUE(b.Palette().empty());
}

TEST(Bitmap, ThirtyTwoBitCopiesAndSizeChangesKeepTheFourthByte) {
  TBitmap a;
  a.SetPixelFormat(pf32bit);
  a.SetSize(2, 2);
  set_raw(a, 1, 1, 0x7F102030);
  // A new 32-bit pixel is white with a fourth byte of 0. Resizing and Assign must carry a pixel's
  // fourth byte along with it.
  EXPECT_EQ(raw_at(a, 0, 0), 0x00FFFFFFu) << "white with a zero fourth byte";
  a.SetSize(3, 3);
  EXPECT_EQ(raw_at(a, 1, 1), 0x7F102030u);
  TBitmap b;
  b.Assign(a);
  EXPECT_EQ(raw_at(b, 1, 1), 0x7F102030u);
}

TEST(Bitmap, DeviceFormatMeansTwentyFourBits) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetPixelFormat(pfDevice);
  // pfDevice is never kept as a format: asking for it gives pf24bit.
  EXPECT_EQ(b.PixelFormat(), pf24bit);
}
