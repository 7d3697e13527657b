#include "image/hls_rvb.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <cmath>
#include <string>

TEST(Nearest, HalvesGoToTheEvenNeighbour) {
  const struct {
    double x;
    int32_t want;
  } cases[] = {{2.5, 2},   {3.5, 4},   {0.5, 0},  {1.5, 2},   {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
               {2.49, 2},  {2.51, 3},  {359.5, 360}, {358.5, 358}, {0.0, 0}, {-0.0, 0}};
  for (const auto& c : cases) EXPECT_EQ(nearest(c.x), c.want) << c.x;
}

TEST(Nearest, OutOfRangeSaturatesAndNanIsZero) {
  EXPECT_EQ(nearest(1e12), INT32_MAX);
  EXPECT_EQ(nearest(-1e12), INT32_MIN);
  EXPECT_EQ(nearest(std::nan("")), 0);
}

// The fast rounding holds below 2^51 only; past it the same halves must still go to even,
// and sizes beyond 32 bits keep every digit.
TEST(Nearest, AgreesWithTheLibraryAtEveryMagnitude) {
  const double p51 = 2251799813685248.0, p52 = 4503599627370496.0;
  const double cases[] = {-2.5, 0.49999999999999994, 1e9 + 0.5, 2147483646.5, -2147483648.5,
                          p51 - 0.5, -(p51 - 1.5), p51 + 0.5, p51 + 1.5, -(p51 + 2.5), p52 - 0.5,
                          p52 + 2, 9.2e18, -9.2e18};
  for (double x : cases) {
    EXPECT_EQ(round_half_even_any(x), std::nearbyint(x)) << x;
    EXPECT_EQ(nearest64(x), static_cast<int64_t>(std::nearbyint(x))) << x;
  }
  EXPECT_EQ(nearest(2147483646.5), 2147483646);
  EXPECT_EQ(nearest(p51 + 0.5), INT32_MAX);
  EXPECT_EQ(nearest(-std::numeric_limits<double>::infinity()), INT32_MIN);
}

TEST(ColorToHls, KnownColours) {
  const struct {
    uint32_t c;
    double hue, lightness, saturation;
  } cases[] = {
      {0x000000, 0, 0, 0},
      {0xFFFFFF, 0, 1, 0},
      {0x0000FF, 0, 0.5, 1},
      {0x00FF00, 120, 0.5, 1},
      {0xFF0000, 240, 0.5, 1},
      {0x00FFFF, 60, 0.5, 1},
      {0xFFFF00, 180, 0.5, 1},
      {0xFF00FF, 300, 0.5, 1},
      {0x0080FF, 30, (0.0 + 1.0) / 2.0, 1},
      {0x808080, 0, 128 / 255.0, 0},
      {0xAB000000 | 0x0000FF, 0, 0.5, 1},  // the top byte is ignored
  };
  for (const auto& c : cases) {
    double h = -1, l = -1, s = -1;
    color_to_hls(c.c, h, l, s);
    EXPECT_EQ(h, c.hue) << std::hex << c.c;
    EXPECT_EQ(l, c.lightness) << std::hex << c.c;
    EXPECT_EQ(s, c.saturation) << std::hex << c.c;
  }
}

TEST(RgbToHls, SaturationFormulaSwitchesAtHalfLightness) {
  double h, l, s;
  // l = 0.25 < 0.5: d / (mx + mn)
  rgb_to_hls(0.5, 0.0, 0.0, h, l, s);
  EXPECT_EQ(l, 0.25);
  EXPECT_EQ(s, 0.5 / 0.5);
  // l = 0.5 exactly takes the second formula: d / (2 - (mx + mn))
  rgb_to_hls(0.75, 0.25, 0.25, h, l, s);
  EXPECT_EQ(l, 0.5);
  EXPECT_EQ(s, 0.5 / (2.0 - 1.0));
  // l = 0.75: d / (2 - (mx + mn))
  rgb_to_hls(1.0, 0.5, 0.5, h, l, s);
  EXPECT_EQ(l, 0.75);
  EXPECT_EQ(s, 0.5 / (2.0 - 1.5));
}

TEST(RgbToHls, HueOfEverySextantBranch) {
  const struct {
    double r, g, b, hue;
  } cases[] = {
      {1.0, 0.0, 0.5, 330},  // r max, g min: 5 + bb = 5.5
      {1.0, 0.5, 0.0, 30},   // r max, b min: 1 - gg = 0.5
      {0.5, 1.0, 0.0, 90},   // g max, b min: 1 + rr = 1.5
      {0.0, 1.0, 0.5, 150},  // g max, r min: 3 - bb = 2.5
      {0.0, 0.5, 1.0, 210},  // b max, r min: 3 + gg = 3.5
      {0.5, 0.0, 1.0, 270},  // b max, g min: 5 - rr = 4.5
  };
  for (const auto& c : cases) {
    double h, l, s;
    rgb_to_hls(c.r, c.g, c.b, h, l, s);
    EXPECT_EQ(h, c.hue) << c.r << " " << c.g << " " << c.b;
  }
}

TEST(RgbToHls, HueRoundsHalfDegreesToEven) {
  // Red full, blue none: the raw hue is the green fraction, so these land on exact halves.
  const struct {
    double g, hue;
  } cases[] = {{0.125, 8}, {0.375, 22}, {0.625, 38}, {0.875, 52}};
  for (const auto& c : cases) {
    double h, l, s;
    rgb_to_hls(1.0, c.g, 0.0, h, l, s);
    EXPECT_EQ(h, c.hue) << c.g;
  }
  // Pure red: raw hue 6 becomes 360, which wraps to 0.
  double h, l, s;
  rgb_to_hls(1.0, 0.0, 0.0, h, l, s);
  EXPECT_EQ(h, 0);
}

TEST(HlsToColor, KnownColours) {
  const struct {
    double hue, l, s;
    uint32_t want;
  } cases[] = {
      {0, 0.5, 1, 0x0000FF},   {360, 0.5, 1, 0x0000FF}, {720, 0.5, 1, 0x0000FF}, {60, 0.5, 1, 0x00FFFF},
      {120, 0.5, 1, 0x00FF00}, {180, 0.5, 1, 0xFFFF00}, {240, 0.5, 1, 0xFF0000}, {300, 0.5, 1, 0xFF00FF},
      {30, 0.5, 1, 0x0080FF},  {200, 0.25, 0, 0x404040}, {0, 0, 0.7, 0},         {123, 0, 0, 0},
      {250, 0, 1, 0},          {0, 1, 0, 0xFFFFFF},     {77, 1, 0.5, 0xFFFFFF},  {300, 1, 1, 0xFFFFFF},
      {1080.5, 0.5, 1, hls_to_color(0.5, 0.5, 1)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hls_to_color(c.hue, c.l, c.s), c.want) << c.hue << " " << c.l << " " << c.s;
}

TEST(HlsToRgb, FollowsTheFixedOperationOrder) {
  // hue 90, l 0.3, s 0.6, computed step by step: another order of the same operations can
  // round differently, and the chart and the colour filters are compared to the bit.
  const double l = 0.3, s = 0.6;
  const double M = l * (s + 1.0);
  const double m1 = (l + l) - M;
  const double k = (M - m1) / M;
  const double h = (90 / 360.0) * 6.0;
  const double f = h - int(h);
  const double v = (M * k) * f;
  double r, g, b;
  hls_to_rgb(90, l, s, r, g, b);
  EXPECT_EQ(r, M - v);  // sextant 1: down, M, m1
  EXPECT_EQ(g, M);
  EXPECT_EQ(b, m1);
  // Upper half of lightness: M = l + s - l*s.
  hls_to_rgb(0, 0.8, 0.5, r, g, b);
  EXPECT_EQ(r, (0.8 + 0.5) - 0.8 * 0.5);
}

TEST(HlsToRgb, HueJustBelow360StaysRed) {
  double r, g, b;
  hls_to_rgb(std::nextafter(360.0, 0.0), 0.5, 1.0, r, g, b);
  EXPECT_EQ(r, 1.0);
  EXPECT_LT(g, 1e-9);
  EXPECT_LT(b, 1e-9);
  EXPECT_EQ(hls_to_color(std::nextafter(360.0, 0.0), 0.5, 1.0), 0x0000FFu);
}

TEST(HlsToColor, LargeHuesComeDownLikeRepeatedSubtraction) {
  const double hues[] = {360.25, 719.75, 720, 1080.5, 3600.125, 123456.75, 1e6 + 0.5};
  for (double hue : hues) {
    double reduced = hue;
    while (reduced > 360) reduced = reduced - 360;
    EXPECT_EQ(hls_to_color(hue, 0.4, 0.7), hls_to_color(reduced, 0.4, 0.7)) << hue;
  }
  // Hues too large to count down by 360 still give an answer.
  EXPECT_EQ(hls_to_color(1e300, 0.5, 1), hls_to_color(std::fmod(1e300, 360.0), 0.5, 1));
  EXPECT_EQ(hls_to_color(std::numeric_limits<double>::infinity(), 0.5, 1), 0u);
  EXPECT_EQ(hls_to_color(std::nan(""), 0.5, 1), 0u);
}

TEST(ColorToCmyk, KnownColours) {
  const struct {
    uint32_t c;
    double cyan, magenta, yellow, black;
  } cases[] = {
      {0xFFFFFF, 0, 0, 0, 0},
      {0x000000, 0, 0, 0, 1},
      {0x0000FF, 0, 1, 1, 0},
      {0x808080, 0, 0, 0, 1.0 - 128 / 255.0},
      {0x336699, (1.0 - 0x99 / 255.0) - (1.0 - 0x99 / 255.0), (1.0 - 0x66 / 255.0) - (1.0 - 0x99 / 255.0),
       (1.0 - 0x33 / 255.0) - (1.0 - 0x99 / 255.0), 1.0 - 0x99 / 255.0},
  };
  for (const auto& c : cases) {
    double cy, m, y, k;
    color_to_cmyk(c.c, cy, m, y, k);
    EXPECT_EQ(cy, c.cyan) << std::hex << c.c;
    EXPECT_EQ(m, c.magenta) << std::hex << c.c;
    EXPECT_EQ(y, c.yellow) << std::hex << c.c;
    EXPECT_EQ(k, c.black) << std::hex << c.c;
  }
  double cy, m, y, k;
  color_to_cmyk(0x808080, cy, m, y, k);
  EXPECT_DOUBLE_EQ(k, 127 / 255.0);
}

TEST(IntToText, DecimalTextWithSign) {
  const struct {
    int32_t v;
    const wchar_t* want;
  } cases[] = {{0, L"0"},         {7, L"7"},           {-7, L"-7"},
               {1234, L"1234"},   {-1000, L"-1000"},   {INT32_MAX, L"2147483647"},
               {INT32_MIN, L"-2147483648"}};
  for (const auto& c : cases) {
    wchar_t buffer[12];
    for (wchar_t& w : buffer) w = L'#';
    int_to_text(c.v, buffer);
    EXPECT_EQ(std::wstring(buffer), std::wstring(c.want)) << c.v;
  }
}
