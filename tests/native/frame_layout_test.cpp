// Where the frame puts its five children for a client size.
#include <gtest/gtest.h>

#include <ostream>

#include "frame/layout.h"

// gtest prints rectangles with this (found by argument lookup: global namespace).
inline void PrintTo(const layout_rect& r, std::ostream* os) {
  *os << "{" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << "}";
}

namespace {

// A client size W × H with the five rectangles expected from it, listed in the order of the
// comment beside the field.
struct layout_case {
  const char* what;
  int W, H;
  frame_layout expected;  // chrominance, slider, view, tools, state
};

// The usual frame traced: the chrominance column is 200 wide at 1600 − 200 = 1400, and the band is
// 32 high at 820 − 32 = 788. The tools take 60 on the left, and the view gets 1400 − 60 = 1340 ×
// 788. When the size is too small, positions go negative while widths and heights stop at 0.
const layout_case cases[] = {
    {"usual frame", 1600, 820,
     {{1400, 0, 200, 788}, {1400, 788, 200, 32}, {60, 0, 1340, 788}, {0, 0, 60, 788}, {0, 788, 1400, 32}}},
    {"minimised: negative sizes are 0, panels left of the client area", 0, 0,
     {{-200, 0, 200, 0}, {-200, -32, 200, 32}, {60, 0, 0, 0}, {0, 0, 60, 0}, {0, -32, 0, 32}}},
    {"smaller than the columns: overlapping rectangles", 150, 20,
     {{-50, 0, 200, 0}, {-50, -12, 200, 32}, {60, 0, 0, 0}, {0, 0, 60, 0}, {0, -12, 0, 32}}},
    {"exactly the columns and the band: nothing overlaps, the view is empty", 260, 32,
     {{60, 0, 200, 0}, {60, 0, 200, 32}, {60, 0, 0, 0}, {0, 0, 60, 0}, {0, 0, 60, 32}}},
    {"one pixel more each way", 261, 33,
     {{61, 0, 200, 1}, {61, 1, 200, 32}, {60, 0, 1, 1}, {0, 0, 60, 1}, {0, 1, 61, 32}}},
};

TEST(frame_layout, rectangles_for_each_client_size) {
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.what);
    const frame_layout l = compute_frame_layout(c.W, c.H);
    EXPECT_EQ(l.chrominance, c.expected.chrominance);
    EXPECT_EQ(l.slider, c.expected.slider);
    EXPECT_EQ(l.view, c.expected.view);
    EXPECT_EQ(l.tools, c.expected.tools);
    EXPECT_EQ(l.state, c.expected.state);
  }
}

// With room for everything, the five rectangles tile the client area exactly.
TEST(frame_layout, large_frames_are_tiled_without_gap_or_overlap) {
  // Sizes start at 260 × 32, exactly the 60 + 200 columns and the 32 band; below that the
  // rectangles overlap, as the third case shows.
  for (int W : {260, 261, 777, 1600, 3840}) {
    for (int H : {32, 33, 500, 2160}) {
      const frame_layout l = compute_frame_layout(W, H);
      long area = 0;
      for (const layout_rect& r : {l.chrominance, l.slider, l.view, l.tools, l.state}) {
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.width, W);
        EXPECT_LE(r.y + r.height, H);
        area += static_cast<long>(r.width) * r.height;
      }
      // The summed areas must equal W × H, with every rectangle already checked to lie inside the
      // client area.
      EXPECT_EQ(area, static_cast<long>(W) * H) << W << " x " << H;
    }
  }
}

}  // namespace

// "Nouveau" while the frame is minimised or has no height left still makes a picture.
TEST(FrameLayout, ANewPictureIsNeverEmpty) {
  const picture_size last{800, 600}, first{1300, 700};
  const struct {
    const char* what;
    int W, H;
    picture_size last, expected;
  } cases[] = {
      {"a client area: its size", 1600, 820, last, {1600, 820}},
      {"minimised: the last client area", 0, 0, last, last},
      {"no height left", 1600, 0, last, last},
      {"no width left", 0, 400, last, last},
      {"no client area ever seen: the frame's first size", 0, 0, {0, 0}, first},
      {"one pixel each way is a picture", 1, 1, last, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A positive client size is used as it is. Otherwise the last size is used, and if that is not
    // positive either, the first size.
    EXPECT_TRUE(blank_picture_size(c.W, c.H, c.last, first) == c.expected);
  }
  // When even the first size is not positive, the result is the 1 × 1 floor.
  EXPECT_TRUE(blank_picture_size(0, 0, {0, 0}, {0, -5}) == (picture_size{1, 1}));
}
