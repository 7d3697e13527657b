// The views' decisions without a window: where the picture goes, which aids are drawn and
// where, what the status bar says, which button is under the mouse, where the slider's knob
// sits. Portable; the Win32 painting code only carries these results out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image/view_state.h"
#include "views/utile.h"  // hex_color_text

// A rectangle in 64-bit client coordinates: at a large zoom the picture's rectangle leaves
// the range of 32-bit device coordinates long before the zoom stops growing.
struct view_rect64 {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  int64_t width() const { return right - left; }
  int64_t height() const { return bottom - top; }
  bool operator==(const view_rect64& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// ---- Image view ---------------------------------------------------------------------

// Beyond this many screen pixels per picture pixel the view draws as if the zoom were this
// value: a picture pixel is then far wider than any screen, the centred picture still shows
// its middle pixels, and every coordinate stays small enough for exact arithmetic.
constexpr double max_drawn_zoom = 65536.0;

// The picture's rectangle: half sizes W*z/2 and H*z/2 rounded half to even, around the
// client centre (right div 2, bottom div 2). The shown size is always even.
view_rect64 image_placement(int32_t client_right, int32_t client_bottom, int32_t picture_width,
                            int32_t picture_height, double zoom);

// The picture's rectangle once the view has been moved: the centred rectangle shifted so
// that the pan's picture point sits at the client centre, as far as the picture's edges
// allow. Along an axis where the picture fits the client area it stays centred; where it
// does not, its edges can reach the client's edges but never come inside them. An unmoved
// pan gives exactly the centred rectangle.
view_rect64 image_placement(int32_t client_right, int32_t client_bottom, int32_t picture_width,
                            int32_t picture_height, double zoom, const view_pan& pan);
// Whether the picture is wider or taller than the client area, so that it can be moved.
bool picture_can_move(int32_t client_right, int32_t client_bottom, int32_t picture_width, int32_t picture_height,
                      double zoom);
// The pan after the picture has been moved by (dx, dy) screen pixels (positive: right and
// down) from where `pan` shows it, within the limits above.
view_pan pan_moved_by(const view_pan& pan, int64_t dx, int64_t dy, int32_t client_right, int32_t client_bottom,
                      int32_t picture_width, int32_t picture_height, double zoom);
// The picture point (in picture pixels, from the top-left corner, fractional) under a
// client point, and the client point of a picture point, for a given rectangle.
struct picture_point {
  double x = 0, y = 0;
};
picture_point view_to_picture(const view_rect64& image, int32_t picture_width, int32_t picture_height, double vx,
                              double vy);
picture_point picture_to_view(const view_rect64& image, int32_t picture_width, int32_t picture_height, double px,
                              double py);

// The zoom at which the whole picture fits the client area, never above 1: the rectangle
// image_placement gives at that zoom lies inside the client area (its sizes are even, so
// an odd client size loses its last pixel). An empty picture or client area gives 1.
double fit_zoom(int32_t client_right, int32_t client_bottom, int32_t picture_width, int32_t picture_height);

// The frame is left out for a landscape or square picture whose scaled width covers the
// client width; a portrait picture is always framed.
bool frame_is_drawn(int32_t picture_width, int32_t picture_height, double zoom, int32_t client_right);

// One StretchBlt: destination and source rectangles (x, y, width, height).
struct stretch_plan {
  bool draw = false;
  int32_t dst_x = 0, dst_y = 0, dst_w = 0, dst_h = 0;
  int32_t src_x = 0, src_y = 0, src_w = 0, src_h = 0;
};

// How the picture is copied into the client area. A picture lying wholly inside the client
// area is stretched whole. One that is cut off is stretched only over the picture pixels
// that can be seen: the destination then exceeds the client area by less than one picture
// pixel on each side, so every coordinate fits GDI whatever the zoom, and the work does not
// grow with the zoom. An empty picture draws nothing.
stretch_plan plan_image_stretch(const view_rect64& image, int32_t picture_width, int32_t picture_height,
                                int32_t client_right, int32_t client_bottom);

// Grid lines over the picture's rectangle. Column step (x2-x1) div 20 and row step
// (y2-y1) div 20, both the larger one with tiles; lines at the multiples of the step in
// client coordinates from x1 to x2 (y1 to y2) inclusive. A zero column step draws nothing;
// a zero row step alone draws only the vertical lines. Only lines between lo and hi
// (inclusive) are listed: the rest cannot be seen.
struct grid_lines_t {
  int64_t column_step = 0, row_step = 0;
  std::vector<int64_t> xs;  // vertical lines
  std::vector<int64_t> ys;  // horizontal lines
};
grid_lines_t grid_lines(const view_rect64& image, bool tiles, int64_t x_lo, int64_t x_hi, int64_t y_lo,
                        int64_t y_hi);

// Keeps a coordinate for GDI: values beyond the client area by more than a pixel or two
// look the same on screen, so they are brought back to just outside it.
int32_t clamp_to_view(int64_t v, int32_t client_extent);

// The view's own wheel: Shift turns by 1 degree, Ctrl by 5 (Shift first), otherwise the zoom
// changes by 0.9 (positive delta) or 1.1.
struct view_wheel_action {
  bool rotate = false;
  double degrees = 0;  // when rotate
  double zoom = 0;     // when not rotate: the new zoom
};
view_wheel_action view_wheel(double zoom, int16_t delta, bool shift, bool ctrl);
// 0.9 or 1.1 times the zoom; at or below 0 it becomes 0.1. No upper bound, but a product
// that overflows to infinity leaves the zoom where it was.
double view_wheel_zoom(double zoom, int16_t delta);

// ---- Status bar ---------------------------------------------------------------------

std::wstring position_text(int32_t x, int32_t y);  // "x = -30 y = 45"
std::wstring zoom_text(double zoom);               // "Coefficient du zoom = 50 %"
std::wstring dimension_text(int32_t width, int32_t height);  // "Dimension (800,600) en pixels"
// The decimal of zoom*100 rounded half to even, at any size.
std::wstring zoom_percent_digits(double zoom);
bool status_shows_zoom(int32_t client_right);       // from 400 pixels
bool status_shows_dimension(int32_t client_right);  // from 520 pixels

// Where the status bar's three texts go, from their measured widths, so that none runs
// into another whatever the font, the zoom or the picture's size: the position text at
// x = 6; the zoom text at x = 200, or just after the position text when that is wider;
// the dimension text ending 6 pixels from the right edge. A text that would overlap the
// one before it (or the edge) is left out, the dimension text first; the widths from
// which each is shown at all stay those above.
struct status_layout {
  bool show_zoom = false;
  int32_t zoom_x = 200;
  bool show_dimension = false;
  int32_t dimension_x = 0;
};
constexpr int32_t status_text_gap = 12;  // between two texts
// The room the status bar keeps for the position and the zoom texts whatever they say:
// the position of a point four digits away from the view on either axis, and the largest
// zoom of the keys.
constexpr const wchar_t* widest_position_text = L"x = -0000 y = -0000";
constexpr double widest_zoom_shown = 24.0;
status_layout place_status_texts(int32_t client_right, int32_t position_width, int32_t zoom_width,
                                 int32_t dimension_width);
// The hint of a tool-bar button, codes 1 to 6; nullptr for any other code.
const wchar_t* hint_text(int32_t code);
constexpr int32_t hint_ticks = 20;
// One timer tick: counts a showing hint down; true when the regular display is due.
bool status_tick(int32_t& timer);

// ---- Tool bar -----------------------------------------------------------------------

struct view_box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const view_box& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool contains(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
};

enum tool_button { tool_new, tool_load, tool_save, tool_copy, tool_paste, tool_print, tool_button_count };

struct tool_button_info {
  const wchar_t* file;  // beside the executable
  int32_t picture_x, picture_y;
  int32_t hint_code;
};
const tool_button_info& tool_button_table(int index);

// Size shown for a button whose picture is missing: a framed empty box, clickable like a
// 50 x 50 picture, so every button keeps working and keeps its hint.
constexpr int32_t tool_placeholder_size = 50;

// The hit rectangle of a button from its picture's size: x from 0 (also for the paste
// button, whose picture is drawn one pixel right), y from its fixed position.
// At another DPI than 96 the fixed position is scaled (views/ui_scale.h) and the sizes
// given are those of the picture as drawn.
view_box tool_hit_rect(int index, int32_t picture_width, int32_t picture_height, unsigned dpi = 96);
// The tool bar in a column too short for its buttons at the DPI's size (a small screen at
// 192 DPI): the scale that brings the last button's bottom inside the column, at most 1,
// never below a quarter. Every button's picture and place are drawn at that scale.
constexpr int32_t tool_column_needed = 364;  // the print button's bottom at 96 DPI
double tool_fit_scale(int32_t column_height, unsigned dpi);
// A button's rectangle at that scale: its place and the size of its picture as drawn.
view_box tool_fitted_rect(int index, int32_t drawn_width, int32_t drawn_height, unsigned dpi, double scale);

// The first button (table order) whose rectangle holds the point, or -1.
int tool_button_at(const view_box (&rects)[tool_button_count], int32_t x, int32_t y);

// Mouse position of a message: the two 16-bit halves of lParam, unsigned (tool bar) or
// signed (chrominance panel and slider).
inline int32_t lparam_x_unsigned(int64_t lparam) { return int32_t(uint16_t(lparam & 0xFFFF)); }
inline int32_t lparam_y_unsigned(int64_t lparam) { return int32_t(uint16_t((lparam >> 16) & 0xFFFF)); }
inline int32_t lparam_x_signed(int64_t lparam) { return int32_t(int16_t(uint16_t(lparam & 0xFFFF))); }
inline int32_t lparam_y_signed(int64_t lparam) { return int32_t(int16_t(uint16_t((lparam >> 16) & 0xFFFF))); }
inline int16_t wheel_delta(uint64_t wparam) { return int16_t(uint16_t((wparam >> 16) & 0xFFFF)); }

// ---- Chrominance panel and slider ------------------------------------------------------

std::wstring rgb_text(uint32_t value);  // "rgb(255,0,0)"
// Font height of the panel's text: 26 up to 17 characters, 20 beyond.
int32_t chrominance_font_height(size_t text_length);
// Text top: 0 when the cursor is in the lower half (py > h div 2), else h - th - 4.
// (The 4-pixel gap is at 96 DPI and scaled at others.)
int32_t chrominance_text_y(int32_t py, int32_t client_bottom, int32_t text_height, unsigned dpi = 96);
// The panel's wheel: one step finer or coarser, kept within 1 to 32.
int32_t granularite_after_wheel(int32_t granularite, int16_t delta);

// Centre of the knob: nearest(v*(r-24)) + 12, kept within a range GDI can draw.
// (24 and 12 are at 96 DPI and scaled at others.)
int32_t slider_knob_x(double v, int32_t client_right, unsigned dpi = 96);
// Value for a mouse x while dragging: x/r within 0 to 1, in steps of 5 % with Ctrl.
double slider_value_from_x(int32_t x, int32_t client_right, bool ctrl);
// "50%", or "100" for exactly 1.0.
std::wstring slider_text(double v);
// The slider's wheel: 1.2 or 0.8 times, unbounded, but never to infinity.
double slider_wheel_value(double v, int16_t delta);
