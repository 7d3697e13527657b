#include "image/print_layout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/U_fast_bitmap.h"

namespace {

struct layout_case {
  int a, b, W, H;  // printable page, picture
  int case_number;
  bool turned;
  int left, top, width, height;
};

TEST(print_layout, box_and_turn_for_each_page_and_picture_shape) {
  const layout_case cases[] = {
      // portrait page 4800 × 6600: the picture keeps its proportions, as large as fits
      {4800, 6600, 400, 300, 1, true, 0, 100, 4800, 6400},
      {4800, 6600, 300, 400, 2, false, 0, 100, 4800, 6400},
      {4800, 6600, 500, 500, 2, false, 0, 900, 4800, 4800},  // square counts as portrait
      {4800, 6600, 1000, 100, 1, true, 2070, 0, 660, 6600},  // turned: 100 across, 1000 down
      // landscape page 6600 × 4800
      {6600, 4800, 300, 400, 4, true, 100, 0, 6400, 4800},
      {6600, 4800, 400, 300, 3, false, 100, 0, 6400, 4800},
      {6600, 4800, 500, 500, 4, true, 900, 0, 4800, 4800},
      // a square page is landscape: a square picture is turned on it
      {5000, 5000, 500, 500, 4, true, 0, 0, 5000, 5000},
      {5000, 5000, 600, 500, 3, false, 0, 416, 5000, 4167},
      // halves go to the even neighbour: 3 × 10 / 4 = 7.5 → 8, 1 × 10 / 4 = 2.5 → 2
      {10, 10, 4, 3, 3, false, 0, 1, 10, 8},
      {10, 10, 4, 1, 3, false, 0, 4, 10, 2},
      {16, 40, 300, 400, 2, false, 0, 9, 16, 21},
      {56, 16, 300, 400, 4, true, 17, 0, 21, 16},
      // a page without area, or a picture without one, prints nothing
      {0, 6600, 400, 300, 0, false, 0, 0, 0, 0},
      {4800, 0, 400, 300, 0, false, 0, 0, 0, 0},
      {4800, 6600, 0, 300, 2, false, 0, 0, 0, 0},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.a << "x" << c.b << " picture " << c.W << "x" << c.H);
    const print_layout p = compute_print_layout(c.a, c.b, c.W, c.H);
    EXPECT_EQ(p.case_number, c.case_number);
    EXPECT_EQ(p.turned, c.turned);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
  }
}

TEST(print_layout, box_keeps_the_picture_proportions_on_large_pages) {
  // Products of page and picture sides beyond 32 bits stay exact.
  const print_layout p = compute_print_layout(60000, 90000, 10, 20);
  EXPECT_EQ(p.width, 45000);
  EXPECT_EQ(p.height, 90000);
  EXPECT_EQ(p.left, 7500);
  EXPECT_EQ(p.top, 0);
  const print_layout q = compute_print_layout(60000, 90000, 70000, 60001);  // turned: 60001 across
  EXPECT_EQ(q.width, 60000);
  EXPECT_EQ(q.height, 69999);  // 70000 × 60000 / 60001 = 69998.83
  EXPECT_EQ(q.top, 10000);
}

uint32_t colour_at(int x, int y) { return uint32_t(x * 7 + 1) | uint32_t(y * 13 + 3) << 8 | uint32_t(x ^ y) << 16; }

void fill(TBitmap& b, int W, int H) {
  b.SetSize(W, H);
  TFast_bitmap f;
  f.attach(b);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) f.set_pixel(x, y, colour_at(x, y));
}

TEST(print_layout, quarter_turn_copy_turns_clockwise_without_mirroring) {
  for (auto [W, H] : {std::pair{5, 3}, {1, 4}, {4, 1}, {7, 7}}) {
    SCOPED_TRACE(testing::Message() << W << "x" << H);
    TBitmap picture, turned;
    fill(picture, W, H);
    quarter_turn_copy(picture, turned);
    ASSERT_EQ(turned.Width(), H);
    ASSERT_EQ(turned.Height(), W);
    EXPECT_EQ(turned.PixelFormat(), pf24bit);
    TFast_bitmap t;
    t.attach(turned);
    // The top-left corner goes to the top-right: a turn, not a mirror.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ASSERT_EQ(t.get_pixel(H - 1 - y, x), colour_at(x, y)) << x << "," << y;
  }
}

TEST(print_layout, four_quarter_turns_give_the_picture_back_from_any_format) {
  TBitmap picture;
  fill(picture, 6, 4);
  TBitmap original;
  original.Assign(picture);
  picture.SetPixelFormat(pf32bit);
  TBitmap a, b;
  quarter_turn_copy(picture, a);
  quarter_turn_copy(a, b);
  quarter_turn_copy(b, a);
  quarter_turn_copy(a, b);
  ASSERT_EQ(b.Width(), 6);
  ASSERT_EQ(b.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(0, std::memcmp(b.ScanLine(y), original.ScanLine(y), 18)) << y;
}

}  // namespace
