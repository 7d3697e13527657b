// Where the frame puts its five children for a given client area. Portable: the native
// tests call it without any window.
#pragma once

struct layout_rect {
  int x, y, width, height;
};

inline bool operator==(const layout_rect& a, const layout_rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

struct frame_layout {
  layout_rect chrominance;  // right column, above the bottom band
  layout_rect slider;       // right column, in the bottom band
  layout_rect view;         // between the two columns
  layout_rect tools;        // left column
  layout_rect state;        // bottom band, under the tool bar and the view
};

constexpr int tool_column_width = 60;
constexpr int chrominance_column_width = 200;
constexpr int bottom_band_height = 32;

// Client size in pixels -> the five rectangles in client coordinates. Widths and heights
// below zero become 0; positions are kept even when they fall outside the client area.
frame_layout compute_frame_layout(int client_width, int client_height);

// The size of a new blank picture: the client area's when it has one; otherwise (the
// frame minimised, or too low for any client area) the last client area that had one,
// and failing that `fallback`. Never empty: at least 1 x 1.
struct picture_size {
  int width, height;
};
inline bool operator==(const picture_size& a, const picture_size& b) {
  return a.width == b.width && a.height == b.height;
}
picture_size blank_picture_size(int client_width, int client_height, picture_size last, picture_size fallback);
