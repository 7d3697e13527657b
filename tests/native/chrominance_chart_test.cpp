// The chart's pixels against hls_to_color, cell by cell, and the chart's known colours.
#include "views/chrominance_chart.h"

#include <gtest/gtest.h>

#include "image/hls_rvb.h"

namespace {

struct chart {
  TFast_bitmap fb;
  chart(int w, int h) { fb.create(w, h); }
  ~chart() { fb.release(); }
  uint32_t at(int x, int y) const { return fb.get_pixel(x, y); }
};

// What the panel must show at (x, y), computed the plain way.
uint32_t reference(int x, int y, int w, int h, int g, double s, bool mono) {
  const int W1 = w - 1, H1 = h - 1;
  const int xq = std::min(nearest(double(x) / g) * g, W1);
  const int yq = std::min(nearest(double(y) / g) * g, H1);
  uint32_t c = hls_to_color(double(yq) / H1 * 360, double(xq) / W1, s);
  if (mono) c = chart_grey(c);
  return c;
}

TEST(ChrominanceChart, EveryPixelEqualsHlsToColorOfItsCell) {
  struct {
    int w, h, g;
    double s;
    bool mono;
  } cases[] = {
      {200, 788, 1, 1.0, false},   {200, 788, 1, 0.5, false},  {200, 788, 10, 1.0, false},
      {200, 788, 32, 0.25, false}, {200, 788, 1, 1.0, true},   {200, 788, 7, 0.0, false},
      {200, 788, 1, 1.2, false},   {200, 788, 3, 1.44 * 1.2 * 1.2, false},  // wheel beyond 1
      {199, 361, 1, 0.8, false},   {2, 2, 1, 1.0, false},      {37, 721, 5, 0.525, true},
      {200, 788, 1, 9e6, false},   // bytes wrap far beyond 1: still the same bytes
  };
  for (const auto& c : cases) {
    chart ch(c.w, c.h);
    fill_chrominance_chart(ch.fb, c.g, c.s, c.mono);
    int mismatches = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (ch.at(x, y) != reference(x, y, c.w, c.h, c.g, c.s, c.mono) && ++mismatches <= 3)
          ADD_FAILURE() << c.w << "x" << c.h << " g=" << c.g << " s=" << c.s << " at " << x << "," << y
                        << ": " << std::hex << ch.at(x, y) << " instead of "
                        << reference(x, y, c.w, c.h, c.g, c.s, c.mono);
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(ChrominanceChart, HuesDownTheMiddleAndLightnessAcross) {
  // 201 wide: the middle column 100 has lightness exactly 0.5. 361 high: one degree a row.
  chart ch(201, 361);
  fill_chrominance_chart(ch.fb, 1, 1.0, false);
  EXPECT_EQ(ch.at(100, 0), 0x0000FFu);    // red
  EXPECT_EQ(ch.at(100, 60), 0x00FFFFu);   // yellow
  EXPECT_EQ(ch.at(100, 120), 0x00FF00u);  // green
  EXPECT_EQ(ch.at(100, 180), 0xFFFF00u);  // cyan
  EXPECT_EQ(ch.at(100, 240), 0xFF0000u);  // blue
  EXPECT_EQ(ch.at(100, 300), 0xFF00FFu);  // magenta
  EXPECT_EQ(ch.at(100, 360), 0x0000FFu);  // red again on the bottom row
  for (int y = 0; y < 361; y += 37) {
    EXPECT_EQ(ch.at(0, y), 0u) << y;           // black at the left edge
    EXPECT_EQ(ch.at(200, y), 0xFFFFFFu) << y;  // white at the right edge
  }
}

TEST(ChrominanceChart, UnevenCellsWithGranulariteTen) {
  // Halves go to even quotients: 0..5, 6..14, 15..25, 26..34, 35..45 ...
  const struct {
    int from, to, origin;
  } cells[] = {{0, 5, 0}, {6, 14, 10}, {15, 25, 20}, {26, 34, 30}, {35, 45, 40}};
  for (const auto& c : cells)
    for (int v = c.from; v <= c.to; ++v) EXPECT_EQ(chart_cell_origin(v, 10, 199), c.origin) << v;
  EXPECT_EQ(chart_cell_origin(195, 10, 199), 199);  // the edge cell takes the last column
  EXPECT_EQ(chart_cell_origin(199, 10, 199), 199);

  chart ch(200, 788);
  fill_chrominance_chart(ch.fb, 10, 1.0, false);
  EXPECT_EQ(ch.at(6, 300), ch.at(14, 300));
  EXPECT_NE(ch.at(14, 300), ch.at(15, 300));
  EXPECT_EQ(ch.at(199, 300), 0xFFFFFFu);
  EXPECT_EQ(ch.at(196, 300), 0xFFFFFFu);
}

TEST(ChrominanceChart, GreyMode) {
  EXPECT_EQ(chart_grey(0x0000FF), 0x3F3F3Fu);  // red 63
  EXPECT_EQ(chart_grey(0x00FF00), 0x9F9F9Fu);  // green 159
  EXPECT_EQ(chart_grey(0xFF0000), 0x1F1F1Fu);  // blue 31
  EXPECT_EQ(chart_grey(0xFFFFFF), 0xFFFFFFu);
}

TEST(ChrominanceChart, TooSmallIsLeftAlone) {
  chart ch(1, 5);
  fill_chrominance_chart(ch.fb, 1, 1.0, false);
  EXPECT_EQ(ch.at(0, 0), 0xFFFFFFu);
}

}  // namespace
