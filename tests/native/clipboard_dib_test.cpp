// A bitmap that another program put on the clipboard: every header it may carry becomes
// the same 32-bit picture, and an empty, lying or short one is refused untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/clipboard_dib.h"
#include "image/pixel_rows.h"
#include "support/picture_test_support.h"

using namespace picture_test;

namespace {

void put(std::vector<uint8_t>& d, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) d.push_back(uint8_t(v >> (8 * i)));
}

// A packed DIB: the header (12 or 40 bytes), then `extra` (palette or masks), then `pixels`.
std::vector<uint8_t> dib(uint32_t header, int32_t w, int32_t h, int bits, uint32_t compression, uint32_t used,
                         const std::vector<uint8_t>& extra, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> d;
  put(d, header, 4);
  if (header == 12) {
    put(d, uint32_t(w), 2);
    put(d, uint32_t(h), 2);
    put(d, 1, 2);
    put(d, uint32_t(bits), 2);
  } else {
    put(d, uint32_t(w), 4);
    put(d, uint32_t(h), 4);
    put(d, 1, 2);
    put(d, uint32_t(bits), 2);
    put(d, compression, 4);
    put(d, uint32_t(pixels.size()), 4);
    put(d, 2835, 4);
    put(d, 2835, 4);
    put(d, used, 4);
    put(d, 0, 4);
  }
  d.insert(d.end(), extra.begin(), extra.end());
  d.insert(d.end(), pixels.begin(), pixels.end());
  return d;
}

// The picture's pixels as 0x00RRGGBB from the top row, and whether every fourth byte is 0.
std::vector<uint32_t> colours(const TBitmap& b, bool& fourth_bytes_zero) {
  std::vector<uint32_t> out;
  fourth_bytes_zero = true;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint8_t* p = b.ScanLine(y) + 4 * x;
      out.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
      if (p[3] != 0) fourth_bytes_zero = false;
    }
  return out;
}

}  // namespace

TEST(ClipboardDib, EveryHeaderGivesTheSame32BitPicture) {
  // 2 x 2: top row red, green; bottom row blue, white.
  const std::vector<uint32_t> expected = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const std::vector<uint8_t> rows24 = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0,   // bottom row first, padded to 8
                                       0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
  const std::vector<uint8_t> rows24_top_down = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0};
  const std::vector<uint8_t> rows32_alpha = {0xFF, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0xFF, 0x80, 0, 0xFF, 0, 0x80};
  const std::vector<uint8_t> masks = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};  // red, green, blue
  const std::vector<uint8_t> palette4 = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
  std::vector<uint8_t> palette3 = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF};  // 3 bytes each
  palette3.resize(3 * 256);  // a core header's palette is always full
  const std::vector<uint8_t> indices8 = {2, 3, 0, 0, 0, 1, 0, 0};  // bottom row: blue, white
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"24 bits", dib(40, 2, 2, 24, 0, 0, {}, rows24)},
      {"24 bits, rows from the top", dib(40, 2, -2, 24, 0, 0, {}, rows24_top_down)},
      {"32 bits with an alpha", dib(40, 2, 2, 32, 0, 0, {}, rows32_alpha)},
      {"32 bits with masks after the header", dib(40, 2, 2, 32, 3, 0, masks, rows32_alpha)},
      {"8 bits with a palette of 4", dib(40, 2, 2, 8, 0, 4, palette4, indices8)},
      {"12-byte core header, 8 bits", dib(12, 2, 2, 8, 0, 0, palette3, indices8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    fill_sentinel(b);
    ASSERT_NO_THROW(decode_clipboard_dib(c.bytes.data(), c.bytes.size(), b));
    EXPECT_EQ(b.PixelFormat(), pf32bit);
    bool fourth_bytes_zero = false;
    EXPECT_EQ(colours(b, fourth_bytes_zero), expected);
    EXPECT_TRUE(fourth_bytes_zero);
  }
}

TEST(ClipboardDib, EmptyLyingOrShortBitmapsAreRefusedUntouched) {
  const std::vector<uint8_t> rows24(16, 0x40);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no width", dib(40, 0, 2, 24, 0, 0, {}, rows24)},
      {"no height", dib(40, 2, 0, 24, 0, 0, {}, rows24)},
      {"core header without width", dib(12, 0, 2, 24, 0, 0, {}, rows24)},
      {"pixels cut short", dib(40, 2, 2, 24, 0, 0, {}, std::vector<uint8_t>(10, 0x40))},
      {"a palette larger than the block", dib(40, 2, 2, 8, 0, 0x40000000, {}, rows24)},
      {"a header larger than the block", [&] {
         auto d = dib(40, 2, 2, 24, 0, 0, {}, rows24);
         d[0] = 0xFF;
         d[1] = 0xFF;
         return d;
       }()},
      {"60000 x 60000 over a few bytes", dib(40, 60000, 60000, 24, 0, 0, {}, rows24)},
      {"a compressed picture (PNG inside)", dib(40, 2, 2, 0, 5, 0, {}, rows24)},
      {"shorter than any header", {12, 0, 0, 0, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    fill_sentinel(b);
    const BitmapState before = state_of(b);
    EXPECT_THROW(decode_clipboard_dib(c.bytes.data(), c.bytes.size(), b), EBitmapError);
    EXPECT_TRUE(state_of(b) == before);
  }
}

// The copy kept for the clipboard and what leaves it: a part of a picture of each pixel
// format, read back as another program reads the DIB and as a paste of the copy makes it,
// gives the part's colours; the picture changed after the copy does not change the copy.
TEST(ClipboardDib, ACopiedPartReadsBackAsThePartWas) {
  const std::vector<uint32_t> grey_palette = {0x000000, 0x808080, 0xFFFFFF, 0x0000FF};
  struct Case {
    TPixelFormat format;
    int left, top, width, height;
  } cases[] = {
      {pf24bit, 0, 0, 7, 5},   // the whole picture, rows padded
      {pf24bit, 2, 1, 3, 3},   // a part inside it
      {pf32bit, 1, 2, 5, 3},   // its fourth bytes set: dropped
      {pf8bit, 1, 1, 4, 2},    // a palette picture becomes 32 bits
      {pf16bit, 6, 4, 1, 1},   // one pixel in the corner
      {pf1bit, 0, 0, 7, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", part " << c.left << "," << c.top << " " << c.width
                                    << "x" << c.height);
    TBitmap picture;
    picture.SetSizeUnfilled(7, 5, c.format);
    if (TBitmap::BitsPerPixel(c.format) <= 8) picture.SetPalette(grey_palette);
    for (int y = 0; y < 5; ++y)
      for (int i = 0; i < picture.RowBytes(); ++i) picture.ScanLine(y)[i] = uint8_t(37 * y + 11 * i + 5);
    // What the part shows, as the picture's writers read each pixel.
    std::vector<uint32_t> expected;
    for (int y = c.top; y < c.top + c.height; ++y)
      for_each_colour_of_row(picture.ScanLine(y), picture.Width(), c.format, picture.Palette(), [&](int x, uint32_t v) {
        if (x >= c.left && x < c.left + c.width)
          expected.push_back((v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF));  // as 0x00RRGGBB
      });

    TBitmap kept;
    keep_copied_part(picture, c.left, c.top, c.width, c.height, kept);
    for (int y = 0; y < 5; ++y) std::fill_n(picture.ScanLine(y), picture.RowBytes(), uint8_t(0x55));

    std::vector<uint8_t> block(copied_dib_size(kept));
    ASSERT_EQ(block.size(), 52 + size_t(c.width) * c.height * 4);
    write_copied_dib(kept, block.data());
    TBitmap read_back, pasted;
    decode_clipboard_dib(block.data(), block.size(), read_back);
    paste_of_copy(kept, pasted);
    for (const TBitmap* b : {&read_back, &pasted}) {
      EXPECT_EQ(b->PixelFormat(), pf32bit);
      bool fourth_bytes_zero = false;
      EXPECT_EQ(colours(*b, fourth_bytes_zero), expected);
      EXPECT_TRUE(fourth_bytes_zero);
    }
  }
}

// The header is the one the screen's 32-bit bitmaps had on the clipboard: other programs
// see the same block as before the copy was kept.
TEST(ClipboardDib, TheCopiedBlockKeepsTheScreenBitmapsLayout) {
  TBitmap kept;
  kept.SetSizeUnfilled(3, 2, pf24bit);
  const uint8_t top[12] = {3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, bottom[12] = {0, 0, 0, 0, 0, 0, 0x32, 0x64, 0xC8, 0, 0, 0};
  std::copy(top, top + 12, kept.ScanLine(0));
  std::copy(bottom, bottom + 12, kept.ScanLine(1));
  std::vector<uint8_t> block(copied_dib_size(kept));
  write_copied_dib(kept, block.data());
  const std::vector<uint8_t> expected = {
      0x28, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0x20, 0, 3, 0, 0, 0, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0,                     // header, masks
      0, 0, 0, 0, 0, 0, 0, 0, 0x32, 0x64, 0xC8, 0,                                              // bottom row
      3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};                                                      // top row
  EXPECT_EQ(block, expected);
}
