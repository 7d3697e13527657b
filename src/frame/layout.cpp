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
  l.view = box(tool_column_width, 0, W - tool_column_width - chrominance_column_width, bottom);
  l.tools = box(0, 0, tool_column_width, bottom);
  l.state = box(0, bottom, right, bottom_band_height);
  return l;
}
