// The selection drawn with the mouse: screen points to picture pixels for any placement of
// the picture, the rectangle shown back on screen, and the gestures that draw, move and
// stretch it.
#include "views/selection.h"

#include <gtest/gtest.h>

namespace {

TEST(selection, screen_points_map_to_the_picture_pixel_shown_there) {
  const view_rect64 zoom2{100, 50, 500, 350};  // 200 x 150 at zoom 2
  const view_rect64 half{300, 200, 700, 500};  // 800 x 600 at zoom 0.5
  const struct {
    view_rect64 image;
    int W, H;
    int64_t x, y;
    int px, py;
  } cases[] = {
      {zoom2, 200, 150, 100, 50, 0, 0},     {zoom2, 200, 150, 101, 51, 0, 0},   {zoom2, 200, 150, 102, 53, 1, 1},
      {zoom2, 200, 150, 499, 349, 199, 149}, {zoom2, 200, 150, 0, 0, 0, 0},     {zoom2, 200, 150, 9999, -5, 199, 0},
      {half, 800, 600, 300, 200, 1, 1},     {half, 800, 600, 699, 499, 799, 599},
      {{-1000, -500, 3000, 2500}, 400, 300, 0, 0, 100, 50},  // cut off: the view shows the middle
  };
  for (const auto& c : cases) {
    const picture_pixel p = picture_pixel_at(c.image, c.W, c.H, c.x, c.y);
    EXPECT_EQ(p.x, c.px) << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.py) << c.x << "," << c.y;
  }
}

// At any zoom from 1 up, and wherever the picture lies, dragging from the first screen
// pixel of a selection shown on screen to its last gives that selection back exactly.
TEST(selection, dragging_over_a_selection_shown_on_screen_gives_it_back) {
  const int W = 37, H = 23;
  for (double zoom : {1.0, 1.5, 2.0, 3.7, 8.0}) {
    for (int64_t offset : {int64_t(-200), int64_t(0), int64_t(13)}) {
      const int64_t w = int64_t(W * zoom + 0.5), h = int64_t(H * zoom + 0.5);
      const view_rect64 image{offset, offset / 2, offset + w, offset / 2 + h};
      for (const picture_rect s : {picture_rect{0, 0, W, H}, picture_rect{0, 0, 1, 1}, picture_rect{W - 1, H - 1, W, H},
                                   picture_rect{5, 3, 17, 22}, picture_rect{36, 0, 37, 23}}) {
        const view_rect64 r = selection_on_screen(image, W, H, s);
        ASSERT_GT(r.width(), 0);
        selection_drag d;
        d.start = picture_pixel_at(image, W, H, r.left, r.top);
        const picture_rect got = drag_selection(d, picture_pixel_at(image, W, H, r.right - 1, r.bottom - 1), W, H);
        EXPECT_EQ(got, s) << "zoom " << zoom << " offset " << offset << " " << s.left << "," << s.top;
        // Just outside the shown rectangle lie the neighbouring pixels.
        if (s.left > 0) EXPECT_EQ(picture_pixel_at(image, W, H, r.left - 1, r.top).x, s.left - 1);
        if (s.right < W) EXPECT_EQ(picture_pixel_at(image, W, H, r.right, r.top).x, s.right);
      }
    }
  }
}

TEST(selection, gestures_draw_move_and_stretch_within_the_picture) {
  const int W = 100, H = 80;
  const picture_rect s{20, 10, 50, 40};
  using P = selection_part;
  const struct {
    P part;
    picture_pixel start, now;
    picture_rect want;
  } cases[] = {
      {P::none, {30, 30}, {10, 5}, {10, 5, 31, 31}},       // drawn up and to the left
      {P::none, {30, 30}, {30, 30}, {30, 30, 31, 31}},     // one pixel
      {P::none, {90, 70}, {500, -9}, {90, 0, 100, 71}},    // beyond the picture: to its edge
      {P::inside, {25, 15}, {35, 20}, {30, 15, 60, 45}},   // moved
      {P::inside, {25, 15}, {99, 79}, {70, 50, 100, 80}},  // stopped at the edges, size kept
      {P::inside, {25, 15}, {0, 0}, {0, 0, 30, 30}},
      {P::left, {20, 25}, {5, 60}, {5, 10, 50, 40}},       // only its edge moves
      {P::right, {49, 25}, {10, 25}, {20, 10, 21, 40}},    // never past the other edge
      {P::top_left, {20, 10}, {60, 70}, {49, 39, 50, 40}},
      {P::bottom_right, {49, 39}, {200, 200}, {20, 10, 100, 80}},
      {P::top, {35, 10}, {35, 0}, {20, 0, 50, 40}},
      {P::bottom, {35, 39}, {35, 44}, {20, 10, 50, 45}},
  };
  for (const auto& c : cases) {
    const picture_rect got = drag_selection({c.part, c.start, s}, c.now, W, H);
    EXPECT_EQ(got, c.want) << int(c.part) << " to " << c.now.x << "," << c.now.y;
  }
}

TEST(selection, handles_sit_at_corners_and_edge_middles) {
  const view_rect64 r{100, 100, 201, 161};  // last pixels 200 and 160; middles 150, 130
  using P = selection_part;
  const struct {
    int64_t x, y;
    P want;
  } cases[] = {
      {100, 100, P::top_left}, {203, 98, P::top_right}, {99, 162, P::bottom_left}, {200, 160, P::bottom_right},
      {100, 130, P::left},     {200, 133, P::right},    {150, 100, P::top},        {147, 160, P::bottom},
      {120, 120, P::inside},   {100, 115, P::inside},   {99, 99, P::top_left},     {95, 130, P::none},
      {300, 300, P::none},
  };
  for (const auto& c : cases) EXPECT_EQ(selection_part_at(r, c.x, c.y, 3), c.want) << c.x << "," << c.y;
}

TEST(selection, a_selection_is_kept_within_the_picture_and_told_in_the_status_bar) {
  EXPECT_EQ(clip_selection({10, 10, 50, 50}, 30, 40), (picture_rect{10, 10, 30, 40}));
  EXPECT_EQ(clip_selection({-5, -1, 3, 2}, 30, 40), (picture_rect{0, 0, 3, 2}));
  EXPECT_TRUE(clip_selection({40, 10, 50, 50}, 30, 40).empty());  // a turn left it outside
  EXPECT_EQ(selection_text({5, 6, 125, 86}), L"S\u00e9lection (120,80) en pixels");
}

}  // namespace
