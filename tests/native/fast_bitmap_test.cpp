#include "image/U_fast_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// The caller owns the returned bitmap.
TBitmap* make(int w, int h, TPixelFormat f) {
  auto* b = new TBitmap;
  b->SetWidth(w);
  b->SetHeight(h);
  b->SetPixelFormat(f);
  return b;
}
// Copies RowBytes times Height bytes from Bits(), row padding included, so a whole buffer can be
// compared before and after.
std::vector<uint8_t> all_bytes(const TBitmap& b) {
  return std::vector<uint8_t>(b.Bits(), b.Bits() + size_t(b.RowBytes()) * b.Height());
}
}  // namespace

TEST(FastBitmap, RowStrideIsMinusThePaddedRow) {
  const struct {
    int w, stride;
  } cases[] = {{5, -16}, {4, -12}, {1, -4}, {3, -12}, {7, -24}};
  for (const auto& c : cases) {
    TBitmap b;
    b.SetSize(c.w, 3);
    TFast_bitmap fb;
    fb.attach(b);
    EXPECT_EQ(fb.row_stride, c.stride) << c.w;
    EXPECT_EQ(fb.pixel_bytes, 3);
    EXPECT_EQ(fb.first_row, b.ScanLine(0));
    EXPECT_EQ(fb.first_row + 2 * fb.row_stride, b.ScanLine(2));
  }
}

TEST(FastBitmap, ByteOrderIsBlueGreenRed) {
  TBitmap b;
  b.SetSize(5, 2);
  TFast_bitmap fb;
  fb.attach(b);
  // 0x0000FF lands in byte 2, so the colour's lowest byte comes last in memory.
  fb.set_pixel(0, 0, 0x0000FF);
  EXPECT_EQ(fb.first_row[0], 0x00);
  EXPECT_EQ(fb.first_row[1], 0x00);
  EXPECT_EQ(fb.first_row[2], 0xFF);
  EXPECT_EQ(fb.get_pixel(0, 0), 0x0000FFu);
  fb.set_pixel(4, 1, 0x123456);
  // Pixel 4 of row 1 starts 4 * 3 = 12 bytes into the row.
  const uint8_t* p = b.ScanLine(1) + 12;
  EXPECT_EQ(p[0], 0x12);
  EXPECT_EQ(p[1], 0x34);
  EXPECT_EQ(p[2], 0x56);
}

TEST(FastBitmap, TopByteOfTheColourIsIgnored) {
  TFast_bitmap fb;
  fb.create(3, 3);
  // The top byte 0xAB is dropped, and the neighbouring pixels stay white from create.
  fb.set_pixel(1, 1, 0xAB123456);
  EXPECT_EQ(fb.get_pixel(1, 1), 0x123456u);
  EXPECT_EQ(fb.get_pixel(0, 1), 0xFFFFFFu);
  EXPECT_EQ(fb.get_pixel(2, 1), 0xFFFFFFu);
  fb.release();
  EXPECT_EQ(fb.bitmap, nullptr);
}

TEST(FastBitmap, CreateGivesA24BitWhitePicture) {
  TFast_bitmap fb;
  fb.create(7, 5);
  ASSERT_NE(fb.bitmap, nullptr);
  EXPECT_EQ(fb.bitmap->PixelFormat(), pf24bit);
  EXPECT_EQ(fb.width, 7);
  EXPECT_EQ(fb.height, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(fb.get_pixel(x, y), 0xFFFFFFu) << x << "," << y;
  fb.release();
}

TEST(FastBitmap, GuardedAccessNeverLeavesThePicture) {
  TFast_bitmap fb;
  fb.create(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) fb.set_pixel(x, y, uint32_t(0x010203 * (x + 4 * y)));
  const std::vector<uint8_t> before = all_bytes(*fb.bitmap);
  // Covers one step past each edge and the extremes of int.
  const int outside[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {-1, -1}, {4, 3}, {INT32_MIN, 0}, {0, INT32_MAX}};
  for (const auto& p : outside) {
    EXPECT_EQ(fb.get_pixel_guarded(p[0], p[1]), 0xFFFFFFu) << p[0] << "," << p[1];
    fb.set_pixel_guarded(p[0], p[1], 0);
  }
  EXPECT_EQ(all_bytes(*fb.bitmap), before);
  // The pixel at (3, 2) was given 0x010203 * (3 + 4 * 2), that is 11 times.
  EXPECT_EQ(fb.get_pixel_guarded(3, 2), uint32_t(0x010203 * 11));
  fb.set_pixel_guarded(3, 2, 0x445566);
  EXPECT_EQ(fb.get_pixel(3, 2), 0x445566u);
  fb.release();
}

TEST(FastBitmap, AttachConvertsToTwentyFourBitsKeepingColours) {
  const TPixelFormat formats[] = {pf32bit, pf16bit, pf15bit, pf8bit, pf4bit, pf1bit};
  for (TPixelFormat f : formats) {
    std::unique_ptr<TBitmap> b(make(3, 2, pf24bit));
    // Black and white survive every format.
    TFast_bitmap fb;
    fb.attach(*b);
    fb.set_pixel(1, 0, 0);
    b->SetPixelFormat(f);
    fb.attach(*b);
    EXPECT_EQ(b->PixelFormat(), pf24bit);
    EXPECT_EQ(fb.get_pixel(1, 0), 0u) << f;
    EXPECT_EQ(fb.get_pixel(0, 0), 0xFFFFFFu) << f;
    EXPECT_EQ(fb.get_pixel(2, 1), 0xFFFFFFu) << f;
  }
  std::unique_ptr<TBitmap> b(make(2, 2, pf32bit));
  uint8_t* row = b->ScanLine(1);
  // In 32 bits, pixel 1 starts at byte 4. The fourth byte is alpha and is dropped, while the first
  // three keep the 24-bit order.
  row[4] = 0x11, row[5] = 0x22, row[6] = 0x33, row[7] = 0x99;  // (1, 1), with alpha
  TFast_bitmap fb;
  fb.attach(*b);
  EXPECT_EQ(b->PixelFormat(), pf24bit);
  EXPECT_EQ(fb.get_pixel(1, 1), 0x112233u);
}

TEST(FastBitmap, OneRowPicturesBind) {
  const int widths[] = {1, 5, 8};
  for (int w : widths) {
    TBitmap b;
    b.SetSize(w, 1);
    TFast_bitmap fb;
    fb.attach(b);
    EXPECT_EQ(fb.height, 1);
    // A single row still gets the negative stride, and row 1 counts as outside.
    EXPECT_EQ(fb.row_stride, -b.RowBytes());
    fb.set_pixel(w - 1, 0, 0x102030);
    EXPECT_EQ(fb.get_pixel(w - 1, 0), 0x102030u);
    EXPECT_EQ(fb.get_pixel_guarded(0, 1), 0xFFFFFFu);
  }
  TFast_bitmap fb;
  fb.create(4, 1);
  EXPECT_EQ(fb.get_pixel(3, 0), 0xFFFFFFu);
  fb.release();
}

TEST(FastBitmap, PicturesWithoutRowsThrowAndStayUnbound) {
  TBitmap empty;
  TFast_bitmap fb;
  // A failed attach or create leaves bitmap null and owned false.
  EXPECT_THROW(fb.attach(empty), EScanLineError);
  EXPECT_EQ(fb.bitmap, nullptr);
  TBitmap wide;
  wide.SetWidth(10);  // no rows yet
  EXPECT_THROW(fb.attach(wide), EScanLineError);
  EXPECT_THROW(fb.create(10, 0), EScanLineError);
  EXPECT_EQ(fb.bitmap, nullptr);
  EXPECT_FALSE(fb.owned);
}
