/*
 * Window-free geometry and text for the image view, status bar, tool bar, chrominance panel and
 * slider. image_placement centres the picture in 64-bit coordinates, and its pan overload shifts
 * it through pan_shift. pan_moved_by turns a drag in screen pixels back into a pan in picture
 * pixels that stays within the same bounds. plan_image_stretch cuts that rectangle down to a
 * StretchBlt over the visible picture pixels, using exact 128-bit division. The remaining
 * functions are small independent rules: grid lines, wheel steps, status text placement, tool
 * button rectangles at a DPI and scale, and slider knob and value.
 */
#include "views/view_geometry.h"

#include "views/ui_scale.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>

#include "image/hls_rvb.h"

namespace {

// C++ division truncates toward zero, so an inexact negative quotient is one too high: -7 / 2
// gives -3, corrected to -4.
int64_t floor_div(__int128 a, __int128 b) {  // b > 0
  __int128 q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return static_cast<int64_t>(q);
}
// Corrects the truncated quotient upward for positive inexact results: 7 / 2 gives 3, corrected to
// 4.
int64_t ceil_div(__int128 a, __int128 b) {  // b > 0
  __int128 q = a / b;
  if ((a % b != 0) && (a > 0)) ++q;
  return static_cast<int64_t>(q);
}
// s * num / den rounded half up, exactly.
int64_t scale_round(int64_t s, int64_t num, int64_t den) {
  // floor((2·s·num + den) / (2·den)) is floor(s·num/den + 1/2). With s = 1, num = 3, den = 2 this
  // is (6 + 2) / 4 = 2, so 1.5 rounds to 2. The 128-bit product cannot overflow.
  return floor_div(__int128(s) * num * 2 + den, __int128(den) * 2);
}

// One axis of plan_image_stretch: the visible picture pixels [s0, s1) and where they land.
bool plan_axis(int64_t lo, int64_t hi, int32_t picture, int32_t client, int32_t& dst, int32_t& dst_len,
               int32_t& src, int32_t& src_len) {
  const int64_t shown = hi - lo;
  const int64_t v0 = std::max<int64_t>(lo, 0), v1 = std::min<int64_t>(hi, client);
  if (v0 >= v1) return false;
  // The first picture pixel touched by the visible span is floored and the last is ceiled, so
  // partly visible pixels are included. Example: lo = -255, hi = 745, picture 100, client 400
  // gives s0 = floor(25.5) = 25 and s1 = ceil(65.5) = 66. Those map back to d0 = -5 and d1 = 405,
  // so dst = -5, dst_len = 410, src = 25, src_len = 41.
  int64_t s0 = floor_div(__int128(v0 - lo) * picture, shown);
  int64_t s1 = ceil_div(__int128(v1 - lo) * picture, shown);
  s0 = std::clamp<int64_t>(s0, 0, picture);
  s1 = std::clamp<int64_t>(s1, 0, picture);
  if (s0 >= s1) return false;
  const int64_t d0 = lo + scale_round(s0, shown, picture);
  const int64_t d1 = lo + scale_round(s1, shown, picture);
  dst = int32_t(d0);
  dst_len = int32_t(d1 - d0);
  src = int32_t(s0);
  src_len = int32_t(s1 - s0);
  // Rounding can map the pixels to a zero-length destination, which draws nothing.
  return dst_len > 0;
}

std::wstring widen(const char* s) { return std::wstring(s, s + std::char_traits<char>::length(s)); }

// Decimal digits of a whole double of any size ("%.0f" writes every digit).
std::wstring whole_digits(double v) {
  // The largest finite double has 309 integer digits, so 400 bytes hold any value.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", v);
  return widen(buffer);
}

}  // namespace

// ---- Image view ---------------------------------------------------------------------

view_rect64 image_placement(int32_t client_right, int32_t client_bottom, int32_t picture_width,
                            int32_t picture_height, double zoom) {
  // A NaN zoom fails the comparison too and is drawn at max_drawn_zoom.
  const double z = zoom < max_drawn_zoom ? zoom : max_drawn_zoom;  // also for an infinite zoom
  const int64_t hw = nearest64(double(picture_width) * z / 2);
  const int64_t hh = nearest64(double(picture_height) * z / 2);
  // An odd client width of 801 centres at 400. Example: a 300-pixel picture at zoom 0.5 gives hw =
  // 75, so left = 325 and right = 475.
  const int64_t cx = client_right / 2, cy = client_bottom / 2;
  return {cx - hw, cy - hh, cx + hw, cy + hh};
}

namespace {

// One axis of the moved placement: the shift of the centred rectangle [lo, hi).
int64_t pan_shift(int64_t lo, int64_t hi, int32_t client, double centre_offset, double z) {
  if (hi - lo <= client) return 0;  // fits: stays centred
  const double wanted = -centre_offset * z;
  // Shifting by low puts the right edge at the client's right edge, and shifting by high puts the
  // left edge at 0. For lo = -200, hi = 1000, client 800, shifts run from -200 to 200.
  const double low = double(int64_t(client) - hi), high = double(-lo);  // edges reach, never pass
  const double kept = std::clamp(wanted, low, high);
  // The integer clamp keeps the rounded shift within the same bounds.
  return std::clamp<int64_t>(nearest64(kept), int64_t(client) - hi, -lo);
}

double drawn_zoom(double zoom) { return zoom < max_drawn_zoom ? zoom : max_drawn_zoom; }

}  // namespace

view_rect64 image_placement(int32_t client_right, int32_t client_bottom, int32_t picture_width,
                            int32_t picture_height, double zoom, const view_pan& pan) {
  view_rect64 r = image_placement(client_right, client_bottom, picture_width, picture_height, zoom);
  if (!pan.moved) return r;
  const double z = drawn_zoom(zoom);
  const int64_t dx = pan_shift(r.left, r.right, client_right, pan.x, z);
  const int64_t dy = pan_shift(r.top, r.bottom, client_bottom, pan.y, z);
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool picture_can_move(int32_t client_right, int32_t client_bottom, int32_t picture_width, int32_t picture_height,
                      double zoom) {
  const view_rect64 r = image_placement(client_right, client_bottom, picture_width, picture_height, zoom);
  return r.width() > client_right || r.height() > client_bottom;
}

view_pan pan_moved_by(const view_pan& pan, int64_t dx, int64_t dy, int32_t client_right, int32_t client_bottom,
                      int32_t picture_width, int32_t picture_height, double zoom) {
  const view_rect64 centred = image_placement(client_right, client_bottom, picture_width, picture_height, zoom);
  const view_rect64 now = image_placement(client_right, client_bottom, picture_width, picture_height, zoom, pan);
  const double z = drawn_zoom(zoom);
  // A picture that fits the view has nowhere to go: it stays centred and unmoved.
  if (!(z > 0) || !picture_can_move(client_right, client_bottom, picture_width, picture_height, zoom)) return pan;
  view_pan moved;
  moved.moved = true;
  // The new shift of the centred rectangle, kept within the edges, back in picture pixels.
  const int64_t sx = pan_shift(centred.left, centred.right, client_right,
                               -double(now.left - centred.left + dx) / z, z);
  const int64_t sy = pan_shift(centred.top, centred.bottom, client_bottom,
                               -double(now.top - centred.top + dy) / z, z);
  moved.x = -double(sx) / z;
  moved.y = -double(sy) / z;
  return moved;
}

picture_point view_to_picture(const view_rect64& image, int32_t picture_width, int32_t picture_height, double vx,
                              double vy) {
  picture_point p;
  // A rectangle of zero width or height leaves that coordinate at 0. Example: left 100, width 200,
  // picture 100, vx = 150 gives x = 25.
  if (image.width() > 0) p.x = (vx - double(image.left)) * picture_width / double(image.width());
  if (image.height() > 0) p.y = (vy - double(image.top)) * picture_height / double(image.height());
  return p;
}

picture_point picture_to_view(const view_rect64& image, int32_t picture_width, int32_t picture_height, double px,
                              double py) {
  picture_point v;
  v.x = picture_width > 0 ? double(image.left) + px * double(image.width()) / picture_width : double(image.left);
  v.y = picture_height > 0 ? double(image.top) + py * double(image.height()) / picture_height : double(image.top);
  return v;
}

double fit_zoom(int32_t client_right, int32_t client_bottom, int32_t picture_width, int32_t picture_height) {
  if (picture_width <= 0 || picture_height <= 0 || client_right < 2 || client_bottom < 2) return 1.0;
  // The shown sizes are twice a rounded half size, around the centre right div 2: the
  // even part of the client size is what can be filled.
  const int32_t even_w = client_right / 2 * 2, even_h = client_bottom / 2 * 2;
  // Example: client 801 × 600 with picture 1600 × 900 gives even sizes 800 and 600, so z = min(1,
  // 0.5, 0.667) = 0.5.
  double z = std::min({1.0, double(even_w) / picture_width, double(even_h) / picture_height});
  // A rounding up of a half size by the last bit would pass the edge by one pixel: step
  // down until the rectangle lies inside.
  for (int k = 0; k < 4; ++k) {
    const view_rect64 r = image_placement(client_right, client_bottom, picture_width, picture_height, z);
    if (r.left >= 0 && r.top >= 0 && r.right <= client_right && r.bottom <= client_bottom) break;
    z = std::nextafter(z, 0.0);
  }
  return z;
}

bool frame_is_drawn(int32_t picture_width, int32_t picture_height, double zoom, int32_t client_right) {
  const bool landscape_or_square = picture_width >= picture_height;
  // Example: an 800 × 600 picture at zoom 1 in an 800-wide client is not framed, because 800 ≥
  // 800.
  return !(landscape_or_square && double(picture_width) * zoom >= double(client_right));
}

stretch_plan plan_image_stretch(const view_rect64& image, int32_t picture_width, int32_t picture_height,
                                int32_t client_right, int32_t client_bottom) {
  stretch_plan plan;
  if (picture_width <= 0 || picture_height <= 0 || image.width() <= 0 || image.height() <= 0) return plan;
  const bool inside = image.left >= 0 && image.top >= 0 && image.right <= client_right &&
                      image.bottom <= client_bottom;
  // When the picture lies inside the client, the source offsets keep their default of 0 and the
  // whole picture is copied.
  if (inside) {
    plan.draw = true;
    plan.dst_x = int32_t(image.left);
    plan.dst_y = int32_t(image.top);
    plan.dst_w = int32_t(image.width());
    plan.dst_h = int32_t(image.height());
    plan.src_w = picture_width;
    plan.src_h = picture_height;
    return plan;
  }
  // Both axes need visible pixels; when x has none, && skips the y axis and draw stays false.
  plan.draw = plan_axis(image.left, image.right, picture_width, client_right, plan.dst_x, plan.dst_w,
                        plan.src_x, plan.src_w) &&
              plan_axis(image.top, image.bottom, picture_height, client_bottom, plan.dst_y, plan.dst_h,
                        plan.src_y, plan.src_h);
  return plan;
}

grid_lines_t grid_lines(const view_rect64& image, bool tiles, int64_t x_lo, int64_t x_hi, int64_t y_lo,
                        int64_t y_hi) {
  grid_lines_t g;
  // Example: a 1000-pixel-wide rectangle gives a column step of 50. With tiles, both steps take
  // the larger value, so the cells are square.
  int64_t a = image.width() / 20, b = image.height() / 20;
  if (tiles) {
    a = std::max(a, b);
    b = a;
  }
  g.column_step = a;
  g.row_step = b;
  // The drawing stops at the first division by zero: no column step, no grid at all.
  if (a <= 0) return g;
  auto multiples = [](int64_t from, int64_t to, int64_t step, std::vector<int64_t>& out) {
    // The first line is the first multiple at or above from: from = -30 with step 50 starts at 0.
    // Clipping to the visible range keeps the list short at any zoom.
    for (int64_t m = ceil_div(from, step) * step; m <= to; m += step) out.push_back(m);
  };
  multiples(std::max(image.left, x_lo), std::min(image.right, x_hi), a, g.xs);
  if (b <= 0) return g;
  multiples(std::max(image.top, y_lo), std::min(image.bottom, y_hi), b, g.ys);
  return g;
}

int32_t clamp_to_view(int64_t v, int32_t client_extent) {
  // Clamping to just outside the client keeps a line's far end off-screen without a huge
  // coordinate.
  return int32_t(std::clamp<int64_t>(v, -2, int64_t(client_extent) + 2));
}

double view_wheel_zoom(double zoom, int16_t delta) {
  double z = zoom * (delta > 0 ? 0.9 : 1.1);
  // A zoom of 0 or below yields 0.1.
  if (z <= 0) z = 0.1;
  if (!std::isfinite(z)) z = zoom;
  return z;
}

view_wheel_action view_wheel(double zoom, int16_t delta, bool shift, bool ctrl) {
  view_wheel_action a;
  if (shift || ctrl) {
    a.rotate = true;
    // Shift is tested first, so Shift+Ctrl turns by 1 degree. A delta of 0 counts as negative.
    a.degrees = (shift ? 1.0 : 5.0) * (delta > 0 ? 1 : -1);
    a.zoom = zoom;
  } else {
    a.zoom = view_wheel_zoom(zoom, delta);
  }
  return a;
}

// ---- Status bar ---------------------------------------------------------------------

std::wstring position_text(int32_t x, int32_t y) {
  return L"x = " + std::to_wstring(x) + L" y = " + std::to_wstring(y);
}

std::wstring zoom_percent_digits(double zoom) {
  const double percent = zoom * 100;
  if (std::isfinite(percent)) return whole_digits(round_half_even_any(percent));
  // zoom * 100 overflows only for a zoom that is itself a whole number: write it, then 00.
  return whole_digits(zoom) + L"00";
}

std::wstring zoom_text(double zoom) { return L"Coefficient du zoom = " + zoom_percent_digits(zoom) + L" %"; }

std::wstring dimension_text(int32_t width, int32_t height) {
  return L"Dimension (" + std::to_wstring(width) + L"," + std::to_wstring(height) + L") en pixels";
}

bool status_shows_zoom(int32_t client_right) { return client_right >= 400; }
bool status_shows_dimension(int32_t client_right) { return client_right >= 520; }

status_layout place_status_texts(int32_t right, int32_t position_width, int32_t zoom_width, int32_t dimension_width) {
  status_layout l;
  // Example: right 800, widths 150, 160 and 220. The zoom text goes at max(200, 168) = 200 and is
  // shown since 366 ≤ 800. The dimension text goes at 574, which is at least 360 + 12, so it is
  // shown too.
  const int32_t position_end = 6 + position_width;
  l.zoom_x = std::max<int32_t>(200, position_end + status_text_gap);
  l.show_zoom = status_shows_zoom(right) && l.zoom_x + zoom_width + 6 <= right;
  l.dimension_x = right - dimension_width - 6;
  const int32_t taken = l.show_zoom ? l.zoom_x + zoom_width : position_end;
  l.show_dimension = status_shows_dimension(right) && l.dimension_x >= taken + status_text_gap;
  return l;
}

const wchar_t* hint_text(int32_t code) {
  static const wchar_t* const hints[] = {
      L"Nouvelle image",
      L"Ouvrir une image",
      L"Enregistrer l'image",
      L"Copier l'image dans le presse papier",
      L"Coller l'image depuis le presse papier",
      L"Imprimer l'image",
  };
  // Code n picks entry n - 1.
  return code >= 1 && code <= 6 ? hints[code - 1] : nullptr;
}

bool status_tick(int32_t& timer) {
  // The timer stops at 0, so true repeats on every later tick. A negative timer is never counted
  // and gives false.
  if (timer > 0) --timer;
  return timer == 0;
}

// ---- Tool bar -----------------------------------------------------------------------

const tool_button_info& tool_button_table(int index) {
  // Each entry holds the file, the picture's x and y at 96 DPI, and the hint_text code. The index
  // must be below tool_button_count.
  static const tool_button_info table[tool_button_count] = {
      {L"bin\\new.bmp", 0, 0, 1},     {L"bin\\load.bmp", 0, 68, 2},   {L"bin\\save.bmp", 0, 126, 3},
      {L"bin\\copy.bmp", 0, 186, 4},  {L"bin\\paste.bmp", 1, 248, 5}, {L"bin\\print.bmp", 0, 314, 6},
  };
  return table[index];
}

view_box tool_hit_rect(int index, int32_t picture_width, int32_t picture_height, unsigned dpi) {
  // Only y is scaled: the load button's 68 becomes 136 at 192 DPI.
  const int32_t top = scale_to_dpi(tool_button_table(index).picture_y, dpi);
  return {0, top, picture_width, top + picture_height};
}

double tool_fit_scale(int32_t column_height, unsigned dpi) {
  const int32_t needed = scale_to_dpi(tool_column_needed, dpi);
  // The column needs 364 pixels at 96 DPI and 728 at 192. A 600-pixel column at 192 DPI gives 599
  // / 728 ≈ 0.82.
  if (column_height >= needed || needed <= 0) return 1.0;
  // One pixel spare: the rounded place and size of the last button stay inside.
  return std::max(0.25, double(column_height - 1) / needed);
}

view_box tool_fitted_rect(int index, int32_t drawn_width, int32_t drawn_height, unsigned dpi, double scale) {
  if (scale >= 1.0) return tool_hit_rect(index, drawn_width, drawn_height, dpi);
  // The scale applies after DPI scaling. The load button at 192 DPI and scale 0.5 sits at 136 ×
  // 0.5 = 68.
  const int32_t top = int32_t(nearest64(scale_to_dpi(tool_button_table(index).picture_y, dpi) * scale));
  return {0, top, drawn_width, top + drawn_height};
}

int tool_button_at(const view_box (&rects)[tool_button_count], int32_t x, int32_t y) {
  // If rectangles overlap, the earlier button wins.
  for (int i = 0; i < tool_button_count; ++i)
    if (rects[i].contains(x, y)) return i;
  return -1;
}

// ---- Chrominance panel and slider ------------------------------------------------------

std::wstring hex_color_text(uint32_t value) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring s(6, L'0');
  for (int i = 0; i < 3; ++i) {
    // Byte i, counted from the low end, fills characters 2i and 2i + 1, so the low byte comes
    // first. Bits above 24 are ignored.
    const unsigned byte = (value >> (8 * i)) & 0xFF;
    s[2 * i] = digits[byte >> 4];
    s[2 * i + 1] = digits[byte & 15];
  }
  return s;
}

std::wstring rgb_text(uint32_t value) {
  return L"rgb(" + std::to_wstring(value & 0xFF) + L"," + std::to_wstring((value >> 8) & 0xFF) + L"," +
         std::to_wstring((value >> 16) & 0xFF) + L")";
}

int32_t chrominance_font_height(size_t text_length) { return text_length <= 17 ? 26 : 20; }

int32_t chrominance_text_y(int32_t py, int32_t client_bottom, int32_t text_height, unsigned dpi) {
  // The text goes to the half away from the cursor.
  return py > client_bottom / 2 ? 0 : client_bottom - text_height - scale_to_dpi(4, dpi);
}

int32_t granularite_after_wheel(int32_t granularite, int16_t delta) {
  // A delta of 0 counts as a step down.
  return std::clamp(granularite + (delta > 0 ? 1 : -1), 1, 32);
}

int32_t slider_knob_x(double v, int32_t client_right, unsigned dpi) {
  // A value far above 1 (the wheel has no bound) puts the knob far right of the track;
  // past a screen's width it cannot be seen, so it stops there.
  const double x = std::clamp(v * double(client_right - scale_to_dpi(24, dpi)), -1e6, 1e6);
  // v = 0 puts the knob 12 pixels from the left and v = 1 puts it 12 pixels from the right. At 96
  // DPI with a 224-pixel client, v = 0.5 gives 100 + 12 = 112.
  return int32_t(nearest64(x)) + scale_to_dpi(12, dpi);
}

double slider_value_from_x(int32_t x, int32_t client_right, bool ctrl) {
  // An empty slider gives 0.
  if (client_right <= 0) return 0.0;
  double v = double(x) / double(client_right);
  v = std::max(0.0, v);
  v = std::min(1.0, v);
  // Snaps to the nearest twentieth: 0.47 becomes 9.4, then 9, then 0.45.
  if (ctrl) v = double(nearest(v * 100 / 5)) * 5 / 100;
  return v;
}

std::wstring slider_text(double v) {
  std::wstring s = zoom_percent_digits(v);
  // For exactly 1.0 the digits are "100", with no percent sign.
  if (v != 1.0) s += L"%";
  return s;
}

double slider_wheel_value(double v, int16_t delta) {
  const double next = v * (delta > 0 ? 1.2 : 0.8);
  // A value of 0 stays 0 on every wheel step.
  return std::isfinite(next) ? next : v;
}
