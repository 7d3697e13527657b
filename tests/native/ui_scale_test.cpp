// Sizes that follow the DPI: the rounding, the frame's layout and placement, the tool bar,
// the slider and the panel text at 96, 144 and 192 DPI, and the smooth resizing of the
// tool-bar pictures.
#include <gtest/gtest.h>

#include "frame/layout.h"
#include "support/picture_test_support.h"
#include "views/ui_scale.h"
#include "views/view_geometry.h"

using namespace picture_test;

TEST(UiScale, LengthsToTheNearestPixel) {
  const struct {
    int32_t length;
    unsigned dpi;
    int32_t expected;
  } cases[] = {
      {60, 96, 60},   {200, 96, 200}, {32, 96, 32},   {60, 144, 90},  {200, 144, 300}, {32, 144, 48},
      {60, 192, 120}, {25, 144, 38},  {-2, 144, -3},  {-2, 192, -4},  {1, 120, 1},     {3, 120, 4},
      {7, 0, 7},      {50, 168, 88},  {0, 192, 0},    {-25, 144, -38},
  };
  for (const auto& c : cases) EXPECT_EQ(scale_to_dpi(c.length, c.dpi), c.expected) << c.length << " at " << c.dpi;
}

TEST(UiScale, FrameLayoutAtEachDpi) {
  // The same window on screens of 1.5 and 2 times the density: every rectangle is the
  // 96 DPI one scaled, and the image view takes what the fixed columns leave.
  const frame_layout at96 = compute_frame_layout(1600, 820, 96);
  EXPECT_EQ(at96.view, (layout_rect{60, 0, 1340, 788}));
  EXPECT_EQ(at96.state, (layout_rect{0, 788, 1400, 32}));
  for (unsigned dpi : {144u, 192u}) {
    const int k2 = int(dpi * 2 / 96);  // twice the factor
    const frame_layout l = compute_frame_layout(1600 * k2 / 2, 820 * k2 / 2, dpi);
    auto scaled = [&](const layout_rect& r) {
      return layout_rect{r.x * k2 / 2, r.y * k2 / 2, r.width * k2 / 2, r.height * k2 / 2};
    };
    EXPECT_EQ(l.chrominance, scaled(at96.chrominance)) << dpi;
    EXPECT_EQ(l.slider, scaled(at96.slider)) << dpi;
    EXPECT_EQ(l.view, scaled(at96.view)) << dpi;
    EXPECT_EQ(l.tools, scaled(at96.tools)) << dpi;
    EXPECT_EQ(l.state, scaled(at96.state)) << dpi;
  }
  // A small frame at 192 DPI: the fixed sizes win, what is left goes below zero -> 0.
  const frame_layout tiny = compute_frame_layout(500, 60, 192);
  EXPECT_EQ(tiny.view, (layout_rect{120, 0, 0, 0}));
  EXPECT_EQ(tiny.chrominance, (layout_rect{100, 0, 400, 0}));

  EXPECT_EQ(frame_placement(1920, 1080, 96), (layout_rect{100, 100, 1620, 880}));
  EXPECT_EQ(frame_placement(2880, 1620, 144), (layout_rect{150, 150, 2430, 1320}));
  EXPECT_EQ(frame_placement(3840, 2160, 192), (layout_rect{200, 200, 3240, 1760}));
}

TEST(UiScale, ToolBarSliderAndPanelText) {
  // The paste button's picture is 50 x 50 at 96 DPI and starts at y = 248.
  EXPECT_EQ(tool_hit_rect(tool_paste, 50, 50), (view_box{0, 248, 50, 298}));
  EXPECT_EQ(tool_hit_rect(tool_paste, 75, 75, 144), (view_box{0, 372, 75, 447}));
  EXPECT_EQ(tool_hit_rect(tool_print, 100, 100, 192), (view_box{0, 628, 100, 728}));
  for (double v : {0.0, 0.37, 1.0}) {
    EXPECT_EQ(slider_knob_x(v, 400, 192), 2 * slider_knob_x(v, 200, 96)) << v;
  }
  EXPECT_EQ(chrominance_text_y(10, 800, 40, 96), 756);
  EXPECT_EQ(chrominance_text_y(10, 800, 40, 192), 752);
  EXPECT_EQ(chrominance_text_y(500, 800, 40, 192), 0);
}

TEST(UiScale, SmoothResize) {
  TBitmap source;
  set_bitmap_rgb(source, varied_picture(9, 7));
  TBitmap same;
  resize_smooth(source, 9, 7, same);
  EXPECT_EQ(bitmap_rgb(same), bitmap_rgb(source)) << "the same size is an exact copy";

  // Halving: each pixel the mean of its 2 x 2 block.
  RgbImage four{2, 2, {0, 0, 0, 200, 100, 40, 100, 20, 0, 100, 0, 8}};
  TBitmap b;
  set_bitmap_rgb(b, four);
  TBitmap half;
  resize_smooth(b, 1, 1, half);
  EXPECT_EQ(bitmap_rgb(half).rgb, (std::vector<uint8_t>{100, 30, 12}));

  // Enlarging a black-white pair: the ends keep their colours, the middle goes through
  // the greys in order (smooth), never outside them.
  RgbImage pair{2, 1, {0, 0, 0, 255, 255, 255}};
  set_bitmap_rgb(b, pair);
  TBitmap wide;
  resize_smooth(b, 8, 3, wide);
  const RgbImage w = bitmap_rgb(wide);
  ASSERT_EQ(w.width, 8);
  ASSERT_EQ(w.height, 3);
  EXPECT_EQ(w.rgb[0], 0);
  EXPECT_EQ(w.rgb[7 * 3], 255);
  for (int x = 1; x < 8; ++x) EXPECT_LE(w.rgb[(x - 1) * 3], w.rgb[x * 3]) << x;
  EXPECT_GT(w.rgb[3 * 3], 0);
  EXPECT_LT(w.rgb[4 * 3], 255);
  for (int x = 0; x < 24; ++x) EXPECT_EQ(w.rgb[x], w.rgb[2 * 24 + x]) << "rows alike";

  // A flat colour stays exactly flat at 1.5 times, from an 8-bit palette picture too.
  TBitmap flat;
  flat.SetPixelFormat(pf8bit);
  flat.SetPalette({0x00336699});
  flat.SetSize(6, 4);
  TBitmap bigger;
  resize_smooth(flat, 9, 6, bigger);
  const RgbImage f = bitmap_rgb(bigger);
  for (size_t k = 0; k < f.rgb.size(); k += 3)
    ASSERT_EQ((std::vector<uint8_t>{f.rgb[k], f.rgb[k + 1], f.rgb[k + 2]}), (std::vector<uint8_t>{0x99, 0x66, 0x33}));
}
