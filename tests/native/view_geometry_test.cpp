// Placement, frame rule, grid lines, stretch plan and wheel of the image view; the status
// bar's texts; the tool bar's hit rectangles; the chrominance panel's and slider's rules.
#include "views/view_geometry.h"

#include "image/rounding.h"
#include "views/ui_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ImagePlacement, CentresAtHalfSizesRoundedToEven) {
  struct {
    int cw, ch, w, h;
    double z;
    view_rect64 expected;
  } cases[] = {
      {1000, 700, 800, 600, 0.5, {300, 200, 700, 500}},
      {1000, 700, 801, 600, 1.0, {100, 50, 900, 650}},   // 400.5 -> 400: shown 800 wide
      {1000, 700, 803, 600, 1.0, {98, 50, 902, 650}},    // 401.5 -> 402: shown 804 wide
      {1001, 701, 10, 10, 1.0, {495, 345, 505, 355}},    // centre 500, 350 (integer division)
      {1000, 700, 0, 0, 1.0, {500, 350, 500, 350}},      // empty picture
      {1340, 788, 6000, 4000, 0.5, {-830, -606, 2170, 1394}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(image_placement(c.cw, c.ch, c.w, c.h, c.z), c.expected) << c.w << "x" << c.h << " at " << c.z;
    const view_rect64 r = image_placement(c.cw, c.ch, c.w, c.h, c.z);
    EXPECT_EQ(r.width() % 2, 0);
    EXPECT_EQ(r.height() % 2, 0);
  }
}

TEST(ImagePlacement, HugeZoomStaysFiniteAndCentred) {
  for (double z : {1e6, 1e30, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()}) {
    const view_rect64 r = image_placement(1340, 788, 6000, 4000, z);
    EXPECT_EQ(r, image_placement(1340, 788, 6000, 4000, max_drawn_zoom)) << z;
    EXPECT_EQ((r.left + r.right) / 2, 670);
    EXPECT_EQ((r.top + r.bottom) / 2, 394);
  }
}

TEST(FrameRule, LandscapeCoveringTheWidthIsNotFramedPortraitAlwaysIs) {
  struct {
    int w, h;
    double z;
    int cw;
    bool drawn;
  } cases[] = {
      {800, 600, 0.5, 1000, true},    // landscape, narrower than the view
      {2000, 600, 0.5, 1000, false},  // landscape exactly as wide as the view
      {2001, 600, 0.5, 1000, false},
      {1999, 600, 0.5, 1000, true},
      {600, 600, 2.0, 1000, false},   // square counts as landscape
      {600, 2000, 4.0, 1000, true},   // portrait larger than the view: framed
      {0, 0, 1.0, 1000, true},        // empty: "framed", draws nothing visible
  };
  for (const auto& c : cases)
    EXPECT_EQ(frame_is_drawn(c.w, c.h, c.z, c.cw), c.drawn) << c.w << "x" << c.h << " at " << c.z;
}

TEST(GridLines, StepsOfATwentiethAtMultiplesInClientCoordinates) {
  const view_rect64 r{300, 200, 700, 500};
  const grid_lines_t g = grid_lines(r, false, INT64_MIN / 4, INT64_MAX / 4, INT64_MIN / 4, INT64_MAX / 4);
  EXPECT_EQ(g.column_step, 20);
  EXPECT_EQ(g.row_step, 15);
  ASSERT_EQ(g.xs.size(), 21u);
  EXPECT_EQ(g.xs.front(), 300);
  EXPECT_EQ(g.xs.back(), 700);
  ASSERT_EQ(g.ys.size(), 20u);
  EXPECT_EQ(g.ys.front(), 210);
  EXPECT_EQ(g.ys[1], 225);
  EXPECT_EQ(g.ys.back(), 495);

  const grid_lines_t t = grid_lines(r, true, INT64_MIN / 4, INT64_MAX / 4, INT64_MIN / 4, INT64_MAX / 4);
  EXPECT_EQ(t.column_step, 20);
  EXPECT_EQ(t.row_step, 20);
  EXPECT_EQ(t.xs.size(), 21u);
  ASSERT_EQ(t.ys.size(), 16u);
  EXPECT_EQ(t.ys.front(), 200);
  EXPECT_EQ(t.ys.back(), 500);
}

TEST(GridLines, NegativeEdgesKeepTheRegularPattern) {
  const view_rect64 r{-45, -30, 155, 170};  // steps 10 and 10
  const grid_lines_t g = grid_lines(r, false, -1000, 1000, -1000, 1000);
  ASSERT_FALSE(g.xs.empty());
  EXPECT_EQ(g.xs.front(), -40);
  EXPECT_EQ(g.xs.back(), 150);
  for (size_t i = 1; i < g.xs.size(); ++i) EXPECT_EQ(g.xs[i] - g.xs[i - 1], 10);
  EXPECT_EQ(g.ys.front(), -30);
}

TEST(GridLines, ZeroStepsDrawNothingOrOnlyVerticals) {
  const auto wide = [](const view_rect64& r, bool tiles) {
    return grid_lines(r, tiles, -100000, 100000, -100000, 100000);
  };
  // Displayed width under 20: no grid at all, even with a usable row step.
  grid_lines_t g = wide({0, 0, 19, 400}, false);
  EXPECT_TRUE(g.xs.empty());
  EXPECT_TRUE(g.ys.empty());
  // Height under 20 only: the verticals are drawn, the horizontals are not.
  g = wide({0, 0, 400, 18}, false);
  EXPECT_EQ(g.xs.size(), 21u);
  EXPECT_TRUE(g.ys.empty());
  // With tiles the larger step serves both directions.
  g = wide({0, 0, 400, 18}, true);
  EXPECT_EQ(g.xs.size(), 21u);
  EXPECT_EQ(g.ys.size(), 1u);  // y = 0 only
  g = wide({0, 0, 18, 18}, true);
  EXPECT_TRUE(g.xs.empty());
  EXPECT_TRUE(g.ys.empty());
}

TEST(GridLines, OnlyVisibleLinesAreListedAtAHugeZoom) {
  const view_rect64 r = image_placement(1340, 788, 6000, 4000, 1e9);
  const grid_lines_t g = grid_lines(r, false, -1, 1340, -1, 788);
  EXPECT_GT(g.column_step, 1000);
  EXPECT_LE(g.xs.size(), 2u);
  for (int64_t x : g.xs) {
    EXPECT_GE(x, -1);
    EXPECT_LE(x, 1340);
    EXPECT_EQ(x % g.column_step, 0);
  }
}

TEST(StretchPlan, WholePictureWhenItFits) {
  const stretch_plan p = plan_image_stretch({300, 200, 700, 500}, 800, 600, 1000, 700);
  ASSERT_TRUE(p.draw);
  EXPECT_EQ(p.dst_x, 300);
  EXPECT_EQ(p.dst_y, 200);
  EXPECT_EQ(p.dst_w, 400);
  EXPECT_EQ(p.dst_h, 300);
  EXPECT_EQ(p.src_x, 0);
  EXPECT_EQ(p.src_y, 0);
  EXPECT_EQ(p.src_w, 800);
  EXPECT_EQ(p.src_h, 600);
}

TEST(StretchPlan, EmptyPictureOrOffViewDrawsNothing) {
  EXPECT_FALSE(plan_image_stretch({500, 350, 500, 350}, 0, 0, 1000, 700).draw);
  EXPECT_FALSE(plan_image_stretch({1000, 0, 1200, 100}, 100, 50, 1000, 700).draw);
}

TEST(StretchPlan, CutPictureUsesOnlyItsVisiblePixels) {
  // 6000 x 4000 at 0.5 in 1340 x 788: two picture pixels per screen pixel, exactly.
  const view_rect64 r = image_placement(1340, 788, 6000, 4000, 0.5);
  const stretch_plan p = plan_image_stretch(r, 6000, 4000, 1340, 788);
  ASSERT_TRUE(p.draw);
  EXPECT_EQ(p.dst_x, 0);
  EXPECT_EQ(p.dst_w, 1340);
  EXPECT_EQ(p.src_x, 1660);
  EXPECT_EQ(p.src_w, 2680);
  EXPECT_EQ(p.dst_y, 0);
  EXPECT_EQ(p.dst_h, 788);
  EXPECT_EQ(p.src_y, 1212);
  EXPECT_EQ(p.src_h, 1576);
}

TEST(StretchPlan, CoversTheViewAndStaysSmallAtAnyZoom) {
  struct {
    int w, h;
    double z;
  } cases[] = {{6000, 4000, 3.0},  {6001, 3999, 2.7},  {7, 5, 500.0},  {1, 1, 1e12},
               {2, 2, 1e300},      {6000, 4000, 24.0}, {3, 90000, 0.37}, {5000, 2, 1.0e7}};
  const int cw = 1340, ch = 788;
  for (const auto& c : cases) {
    const view_rect64 r = image_placement(cw, ch, c.w, c.h, c.z);
    const stretch_plan p = plan_image_stretch(r, c.w, c.h, cw, ch);
    ASSERT_TRUE(p.draw) << c.w << "x" << c.h << " at " << c.z;
    // The visible part of the picture's rectangle is covered...
    EXPECT_LE(p.dst_x, std::max<int64_t>(r.left, 0));
    EXPECT_GE(int64_t(p.dst_x) + p.dst_w, std::min<int64_t>(r.right, cw));
    EXPECT_LE(p.dst_y, std::max<int64_t>(r.top, 0));
    EXPECT_GE(int64_t(p.dst_y) + p.dst_h, std::min<int64_t>(r.bottom, ch));
    // ...by whole picture pixels inside the picture...
    EXPECT_GE(p.src_x, 0);
    EXPECT_GE(p.src_y, 0);
    EXPECT_LE(p.src_x + p.src_w, c.w);
    EXPECT_LE(p.src_y + p.src_h, c.h);
    EXPECT_GT(p.src_w, 0);
    EXPECT_GT(p.src_h, 0);
    // ...at the picture's own scale, overshooting by less than a picture pixel a side.
    const double zx = double(r.width()) / c.w;
    EXPECT_NEAR(p.dst_w, p.src_w * zx, 1.0);
    EXPECT_GT(p.dst_x, -(zx + 1));
    EXPECT_LT(double(p.dst_x) + p.dst_w, cw + zx + 1);
  }
}

TEST(ViewWheel, ZoomStepsAndTurns) {
  EXPECT_DOUBLE_EQ(view_wheel_zoom(0.5, 120), 0.45);
  EXPECT_DOUBLE_EQ(view_wheel_zoom(0.5, -120), 0.55);
  EXPECT_DOUBLE_EQ(view_wheel_zoom(0.5, 0), 0.55);   // zero counts as towards the user
  EXPECT_DOUBLE_EQ(view_wheel_zoom(0.5, 1), 0.45);   // only the sign counts
  EXPECT_DOUBLE_EQ(view_wheel_zoom(0.0, 120), 0.1);  // at or below zero: 0.1
  EXPECT_DOUBLE_EQ(view_wheel_zoom(30.0, -120), 33.0);  // no upper bound
  const double big = std::numeric_limits<double>::max();
  EXPECT_EQ(view_wheel_zoom(big, -120), big);  // but never infinity

  struct {
    int16_t delta;
    bool shift, ctrl;
    bool rotate;
    double degrees;
  } cases[] = {{120, true, false, true, 1},  {-120, true, false, true, -1}, {120, false, true, true, 5},
               {-120, false, true, true, -5}, {120, true, true, true, 1},   {120, false, false, false, 0}};
  for (const auto& c : cases) {
    const view_wheel_action a = view_wheel(0.5, c.delta, c.shift, c.ctrl);
    EXPECT_EQ(a.rotate, c.rotate);
    if (c.rotate) {
      EXPECT_EQ(a.degrees, c.degrees);
      EXPECT_EQ(a.zoom, 0.5);
    }
  }
}

TEST(ClampToView, KeepsVisibleValuesAndBringsOthersJustOutside) {
  EXPECT_EQ(clamp_to_view(0, 1000), 0);
  EXPECT_EQ(clamp_to_view(999, 1000), 999);
  EXPECT_EQ(clamp_to_view(-5, 1000), -2);
  EXPECT_EQ(clamp_to_view(int64_t(1) << 40, 1000), 1002);
}

TEST(StatusTexts, PositionZoomDimension) {
  EXPECT_EQ(position_text(-30, 45), L"x = -30 y = 45");
  EXPECT_EQ(zoom_text(0.5), L"Coefficient du zoom = 50 %");
  EXPECT_EQ(zoom_text(0.5 * 1.2), L"Coefficient du zoom = 60 %");
  EXPECT_EQ(zoom_text(0.125), L"Coefficient du zoom = 12 %");  // 12.5 to even
  EXPECT_EQ(zoom_text(0.135), L"Coefficient du zoom = 14 %");
  EXPECT_EQ(zoom_text(1e20), L"Coefficient du zoom = 10000000000000000000000 %");
  EXPECT_EQ(dimension_text(800, 600), L"Dimension (800,600) en pixels");
  EXPECT_EQ(zoom_percent_digits(std::numeric_limits<double>::max()).substr(0, 5), L"17976");
}

TEST(StatusTexts, WidthThresholds) {
  struct {
    int width;
    bool zoom, dimension;
  } cases[] = {{399, false, false}, {400, true, false}, {519, true, false}, {520, true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(status_shows_zoom(c.width), c.zoom) << c.width;
    EXPECT_EQ(status_shows_dimension(c.width), c.dimension) << c.width;
  }
}

// Texts placed from their measured widths never run into each other, whatever the
// font's width, the zoom or the window's width; with the widths the usual font gives at
// a usual zoom they stay where they always were.
TEST(StatusTexts, PlacedFromMeasuredWidthsNeverOverlap) {
  const status_layout usual = place_status_texts(1400, 150, 170, 230);
  EXPECT_TRUE(usual.show_zoom && usual.show_dimension);
  EXPECT_EQ(usual.zoom_x, 200);
  EXPECT_EQ(usual.dimension_x, 1400 - 230 - 6);

  const struct {
    const char* what;
    int32_t position, zoom, dimension;
  } fonts[] = {
      {"usual", 150, 170, 230},
      {"a wider font", 260, 210, 290},            // the position text passes x = 200
      {"extreme zoom and a huge picture", 150, 240, 330},
      {"everything wide", 420, 300, 400},
  };
  for (const auto& f : fonts) {
    for (int32_t right = 0; right <= 1600; right += 7) {
      SCOPED_TRACE(testing::Message() << f.what << ", width " << right);
      const status_layout l = place_status_texts(right, f.position, f.zoom, f.dimension);
      const int32_t position_end = 6 + f.position;
      if (l.show_zoom) {
        EXPECT_GE(l.zoom_x, position_end + status_text_gap);
        EXPECT_LE(l.zoom_x + f.zoom, right);
        EXPECT_TRUE(status_shows_zoom(right));
      }
      if (l.show_dimension) {
        EXPECT_GE(l.dimension_x, (l.show_zoom ? l.zoom_x + f.zoom : position_end) + status_text_gap);
        EXPECT_EQ(l.dimension_x + f.dimension + 6, right);
        EXPECT_TRUE(status_shows_dimension(right));
      }
    }
    // Wide enough, every text shows.
    const status_layout wide = place_status_texts(2000, f.position, f.zoom, f.dimension);
    EXPECT_TRUE(wide.show_zoom && wide.show_dimension) << f.what;
  }
}

TEST(StatusTexts, HintsAndCountdown) {
  EXPECT_STREQ(hint_text(1), L"Nouvelle image");
  EXPECT_STREQ(hint_text(5), L"Coller l'image depuis le presse papier");
  EXPECT_STREQ(hint_text(6), L"Imprimer l'image");
  EXPECT_EQ(hint_text(0), nullptr);
  EXPECT_EQ(hint_text(7), nullptr);

  int32_t timer = hint_ticks;
  int ticks = 0;
  while (!status_tick(timer)) ++ticks;
  EXPECT_EQ(ticks, 19);  // the 20th tick brings the regular display back
  EXPECT_TRUE(status_tick(timer));  // and it repaints on every later tick
  EXPECT_EQ(timer, 0);
}

TEST(ToolBar, HitRectanglesOfFiftyPixelPictures) {
  view_box rects[tool_button_count];
  for (int i = 0; i < tool_button_count; ++i) rects[i] = tool_hit_rect(i, 50, 50);
  const view_box expected[] = {{0, 0, 50, 50},     {0, 68, 50, 118},  {0, 126, 50, 176},
                               {0, 186, 50, 236}, {0, 248, 50, 298}, {0, 314, 50, 364}};
  for (int i = 0; i < tool_button_count; ++i) EXPECT_EQ(rects[i], expected[i]) << i;
  EXPECT_EQ(tool_button_table(tool_paste).picture_x, 1);  // drawn one pixel right...
  EXPECT_EQ(rects[tool_paste].left, 0);                    // ...hit from x = 0

  struct {
    int x, y, button;
  } points[] = {{10, 60, -1},  {0, 0, tool_new},     {49, 49, tool_new}, {50, 10, -1},
                {10, 68, tool_load}, {10, 300, -1},  {10, 363, tool_print}, {10, 364, -1}};
  for (const auto& p : points) EXPECT_EQ(tool_button_at(rects, p.x, p.y), p.button) << p.x << "," << p.y;
}

TEST(ToolBar, OverlapBelongsToTheEarlierButton) {
  view_box rects[tool_button_count];
  for (int i = 0; i < tool_button_count; ++i) rects[i] = tool_hit_rect(i, 50, 70);
  EXPECT_EQ(tool_button_at(rects, 10, 69), tool_new);   // new covers 0..69, open starts at 68
  EXPECT_EQ(tool_button_at(rects, 10, 70), tool_load);
  view_box none[tool_button_count] = {};
  EXPECT_EQ(tool_button_at(none, 0, 0), -1);  // before the first paint
}

TEST(MessageHalves, UnsignedAndSigned) {
  const int64_t lp = (int64_t(0xFFF0) << 16) | 0xFFE2;  // x = -30, y = -16 when signed
  EXPECT_EQ(lparam_x_unsigned(lp), 65506);
  EXPECT_EQ(lparam_y_unsigned(lp), 65520);
  EXPECT_EQ(lparam_x_signed(lp), -30);
  EXPECT_EQ(lparam_y_signed(lp), -16);
  EXPECT_EQ(wheel_delta(uint64_t(0xFF88) << 16), -120);
  EXPECT_EQ(wheel_delta(uint64_t(120) << 16 | 0x0008), 120);
}

TEST(ChrominanceTexts, HexRgbFontAndPlace) {
  EXPECT_EQ(hex_color_text(0x0080FF), L"FF8000");
  EXPECT_EQ(hex_color_text(0x0000FF), L"FF0000");
  EXPECT_EQ(hex_color_text(0xAB123456), L"563412");
  EXPECT_EQ(rgb_text(0x0000FF), L"rgb(255,0,0)");
  EXPECT_EQ(rgb_text(0x00010203), L"rgb(3,2,1)");
  EXPECT_EQ(chrominance_font_height(17), 26);
  EXPECT_EQ(chrominance_font_height(18), 20);
  // h = 788: the middle row 394 counts as the upper half.
  EXPECT_EQ(chrominance_text_y(395, 788, 30), 0);
  EXPECT_EQ(chrominance_text_y(394, 788, 30), 788 - 30 - 4);
  EXPECT_EQ(chrominance_text_y(-50, 788, 30), 754);
}

TEST(ChrominanceWheel, GranulariteStaysWithinOneAndThirtyTwo) {
  EXPECT_EQ(granularite_after_wheel(1, 120), 2);
  EXPECT_EQ(granularite_after_wheel(1, -120), 1);
  EXPECT_EQ(granularite_after_wheel(32, 120), 32);
  EXPECT_EQ(granularite_after_wheel(10, -1), 9);
}

TEST(Slider, KnobValueTextAndWheel) {
  // On a 200-pixel slider.
  struct {
    int x;
    double v;
    int knob;
  } presses[] = {{0, 0.0, 12}, {100, 0.5, 100}, {200, 1.0, 188}, {-40, 0.0, 12}, {400, 1.0, 188}};
  for (const auto& p : presses) {
    const double v = slider_value_from_x(p.x, 200, false);
    EXPECT_EQ(v, p.v) << p.x;
    EXPECT_EQ(slider_knob_x(v, 200), p.knob) << p.x;
  }
  EXPECT_DOUBLE_EQ(slider_value_from_x(105, 200, false), 0.525);
  EXPECT_EQ(slider_value_from_x(105, 200, true), 0.5);  // 10.5 steps round to 10
  EXPECT_EQ(slider_value_from_x(107, 200, true), 0.55);
  EXPECT_EQ(slider_value_from_x(5, 0, false), 0.0);      // no width, no division by zero

  EXPECT_EQ(slider_text(1.0), L"100");
  EXPECT_EQ(slider_text(0.5), L"50%");
  const double up = slider_wheel_value(1.0, 120);
  EXPECT_EQ(up, 1.2);
  EXPECT_EQ(slider_text(up), L"120%");
  EXPECT_EQ(slider_wheel_value(1.0, -120), 0.8);
  EXPECT_GT(slider_knob_x(up, 200), 188);  // right of the track
  EXPECT_EQ(slider_knob_x(1e300, 200), 1000012);  // far right, but drawable
  const double big = std::numeric_limits<double>::max();
  EXPECT_EQ(slider_wheel_value(big, 120), big);
}

}  // namespace

// ---- Fit and moving around ----------------------------------------------------------

namespace {

TEST(FitZoom, WholePictureInsideTheViewNeverAboveOne) {
  struct {
    int cw, ch, w, h;
    double zoom;
    view_rect64 rect;
  } cases[] = {
      {1000, 700, 4000, 3000, 700.0 / 3000, {33, 0, 967, 700}},   // taller than the view
      {1000, 700, 4000, 1000, 1000.0 / 4000, {0, 225, 1000, 475}},  // wider
      {1001, 701, 4000, 3000, 700.0 / 3000, {33, 0, 967, 700}},   // odd sizes lose their last pixel
      {1000, 700, 300, 200, 1.0, {350, 250, 650, 450}},           // small: its own size
      {1000, 700, 1000, 700, 1.0, {0, 0, 1000, 700}},             // exactly the view
      {1000, 700, 1, 100000, 700.0 / 100000, {500, 0, 500, 700}}, // a thread of a picture
  };
  for (const auto& c : cases) {
    const double z = fit_zoom(c.cw, c.ch, c.w, c.h);
    EXPECT_NEAR(z, c.zoom, 1e-12) << c.w << "x" << c.h;
    const view_rect64 r = image_placement(c.cw, c.ch, c.w, c.h, z);
    EXPECT_EQ(r, c.rect) << c.w << "x" << c.h;
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= c.cw && r.bottom <= c.ch);
  }
  // Nothing to fit: the zoom of a picture at its own size.
  EXPECT_EQ(fit_zoom(0, 700, 400, 300), 1.0);
  EXPECT_EQ(fit_zoom(1000, 700, 0, 300), 1.0);
}

TEST(FitZoom, EveryFittedSizeStaysInside) {
  // Rounding must never push the rectangle one pixel past an edge.
  for (int cw = 2; cw < 60; ++cw)
    for (int w = 1; w < 200; w += 7) {
      const int ch = cw * 3 / 4 + 1, h = w * 5 / 3 + 1;
      const double z = fit_zoom(cw, ch, w, h);
      const view_rect64 r = image_placement(cw, ch, w, h, z);
      ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= cw && r.bottom <= ch) << cw << " " << w;
      ASSERT_LE(z, 1.0);
    }
}

TEST(Pan, UnmovedIsTheCentredPlacement) {
  const view_pan unmoved;
  EXPECT_EQ(image_placement(1000, 700, 800, 600, 0.5, unmoved), image_placement(1000, 700, 800, 600, 0.5));
  EXPECT_EQ(image_placement(1000, 700, 8000, 6000, 3, unmoved), image_placement(1000, 700, 8000, 6000, 3));
}

TEST(Pan, EdgesCanBeReachedButNotPassed) {
  // 2000 x 1500 at zoom 1 in 1000 x 700: centred at (-500, -400) to (1500, 1100).
  const int cw = 1000, ch = 700, w = 2000, h = 1500;
  view_pan pan;
  pan = pan_moved_by(pan, 300, 100, cw, ch, w, h, 1.0);
  EXPECT_EQ(image_placement(cw, ch, w, h, 1.0, pan), (view_rect64{-200, -300, 1800, 1200}));
  pan = pan_moved_by(pan, 10000, 10000, cw, ch, w, h, 1.0);  // far right and down: the top-left corner
  EXPECT_EQ(image_placement(cw, ch, w, h, 1.0, pan), (view_rect64{0, 0, 2000, 1500}));
  pan = pan_moved_by(pan, -10000, -10000, cw, ch, w, h, 1.0);  // the bottom-right corner
  EXPECT_EQ(image_placement(cw, ch, w, h, 1.0, pan), (view_rect64{-1000, -800, 1000, 700}));
  // A picture that fits one way stays centred that way: 2000 x 400 moves only across.
  view_pan wide;
  wide = pan_moved_by(wide, 50, 80, cw, ch, 2000, 400, 1.0);
  EXPECT_EQ(image_placement(cw, ch, 2000, 400, 1.0, wide), (view_rect64{-450, 150, 1550, 550}));
  EXPECT_FALSE(picture_can_move(cw, ch, 800, 600, 1.0));
  EXPECT_TRUE(picture_can_move(cw, ch, 800, 800, 1.0));
}

TEST(Pan, ZoomKeepsThePicturePointAtTheCentre) {
  const int cw = 1000, ch = 700, w = 4000, h = 3000;
  view_pan pan = pan_moved_by(view_pan{}, 600, -300, cw, ch, w, h, 1.0);
  const view_rect64 before = image_placement(cw, ch, w, h, 1.0, pan);
  const picture_point centre = view_to_picture(before, w, h, cw / 2, ch / 2);
  for (double z : {1.2, 2.0, 0.8, 24.0}) {
    const view_rect64 after = image_placement(cw, ch, w, h, z, pan);
    const picture_point p = view_to_picture(after, w, h, cw / 2, ch / 2);
    EXPECT_NEAR(p.x, centre.x, 1.0 / z) << z;
    EXPECT_NEAR(p.y, centre.y, 1.0 / z) << z;
  }
  // Reduced until it fits, it is centred again (and the pan is still there for later).
  EXPECT_EQ(image_placement(cw, ch, w, h, 0.2, pan), image_placement(cw, ch, w, h, 0.2));
}

TEST(Pan, ViewAndPicturePointsMapBothWays) {
  const view_rect64 r{-200, 50, 1800, 1550};  // 1000 x 750 at zoom 2
  const picture_point p = view_to_picture(r, 1000, 750, 300, 250);
  EXPECT_DOUBLE_EQ(p.x, 250);
  EXPECT_DOUBLE_EQ(p.y, 100);
  const picture_point v = picture_to_view(r, 1000, 750, p.x, p.y);
  EXPECT_DOUBLE_EQ(v.x, 300);
  EXPECT_DOUBLE_EQ(v.y, 250);
}

}  // namespace

namespace {

TEST(ToolBar, AColumnTooShortDrawsEveryButtonSmallerInside) {
  EXPECT_EQ(tool_fit_scale(500, 96), 1.0);
  EXPECT_EQ(tool_fit_scale(364, 96), 1.0);
  EXPECT_EQ(tool_fit_scale(728, 192), 1.0);
  for (const auto& c : {std::pair<int, unsigned>{300, 192}, {500, 192}, {400, 144}, {200, 96}}) {
    const double s = tool_fit_scale(c.first, c.second);
    ASSERT_LT(s, 1.0);
    const int drawn = int(nearest64(scale_to_dpi(50, c.second) * s));
    const view_box last = tool_fitted_rect(tool_print, drawn, drawn, c.second, s);
    EXPECT_LE(last.bottom, c.first) << c.first << " at " << c.second;
    EXPECT_GE(last.bottom, c.first - 2) << "as large as the column allows";
    // The buttons keep their order and do not overlap.
    for (int i = 1; i < tool_button_count; ++i)
      EXPECT_GE(tool_fitted_rect(i, drawn, drawn, c.second, s).top,
                tool_fitted_rect(i - 1, drawn, drawn, c.second, s).bottom);
  }
  EXPECT_EQ(tool_fit_scale(10, 192), 0.25);  // never smaller than a quarter
  EXPECT_EQ(tool_fitted_rect(tool_save, 50, 50, 96, 1.0), tool_hit_rect(tool_save, 50, 50, 96));
}

}  // namespace
