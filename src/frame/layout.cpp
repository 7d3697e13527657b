/*
 * Cuts a client area into the frame's five rectangles, each size going through box so that a
 * too-small area gives zero widths, and picks the size of a blank picture.
 */
#include "frame/layout.h"

namespace {
layout_rect box(int x, int y, int width, int height) {
  return {x, y, width < 0 ? 0 : width, height < 0 ? 0 : height};
}
}  // namespace

frame_layout compute_frame_layout(int W, int H) {
  const int right = W - chrominance_column_width;
  const int bottom = H - bottom_band_height;
  frame_layout l;
  l.chrominance = box(right, 0, chrominance_column_width, bottom);
  l.slider = box(right, bottom, chrominance_column_width, bottom_band_height);
  // With W = 1000 the view starts at 60 and is 740 wide; with W = 200 its width works out to -60
  // and becomes 0.
  l.view = box(tool_column_width, 0, W - tool_column_width - chrominance_column_width, bottom);
  l.tools = box(0, 0, tool_column_width, bottom);
  l.state = box(0, bottom, right, bottom_band_height);
  return l;
}

picture_size blank_picture_size(int W, int H, picture_size last, picture_size fallback) {
  if (W > 0 && H > 0) return {W, H};
  if (last.width > 0 && last.height > 0) return last;
  return {fallback.width > 0 ? fallback.width : 1, fallback.height > 0 ? fallback.height : 1};
}
