#include "frame/layout.h"

#include "views/ui_scale.h"

namespace {
layout_rect box(int x, int y, int width, int height) {
  return {x, y, width < 0 ? 0 : width, height < 0 ? 0 : height};
}
}  // namespace

frame_layout compute_frame_layout(int W, int H, unsigned dpi) {
  const int tools = scale_to_dpi(tool_column_width, dpi);
  const int panel = scale_to_dpi(chrominance_column_width, dpi);
  const int band = scale_to_dpi(bottom_band_height, dpi);
  const int right = W - panel;
  const int bottom = H - band;
  frame_layout l;
  l.chrominance = box(right, 0, panel, bottom);
  l.slider = box(right, bottom, panel, band);
  l.view = box(tools, 0, W - tools - panel, bottom);
  l.tools = box(0, 0, tools, bottom);
  l.state = box(0, bottom, right, band);
  return l;
}

layout_rect frame_placement(int screen_width, int screen_height, unsigned dpi) {
  const int corner = scale_to_dpi(100, dpi);
  return {corner, corner, screen_width - scale_to_dpi(300, dpi), screen_height - scale_to_dpi(200, dpi)};
}

picture_size blank_picture_size(int W, int H, picture_size last, picture_size fallback) {
  if (W > 0 && H > 0) return {W, H};
  if (last.width > 0 && last.height > 0) return last;
  return {fallback.width > 0 ? fallback.width : 1, fallback.height > 0 ? fallback.height : 1};
}
