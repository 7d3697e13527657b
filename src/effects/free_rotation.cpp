#include "effects/free_rotation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "effects/effect_support.h"
#include "effects/point_geometry.h"

namespace effects {
namespace {
constexpr double pi = 3.141592653589793;

// The source positions of one result row (see rotation_libre).
void source_positions(int32_t* __restrict sx, int32_t* __restrict sy, const double* __restrict col_x,
                      const double* __restrict col_y, double row_x, double row_y, int W2, int ox, int oy) {
  for (int i = 0; i < W2; ++i) {
    sx[i] = int32_t(round_half_even(col_x[i] + row_x)) + ox;
    sy[i] = int32_t(round_half_even(col_y[i] + row_y)) + oy;
  }
}

// Positions outside the source give white.
void copy_from_positions(uint8_t* __restrict d, const Rows& src, const int32_t* __restrict sx,
                         const int32_t* __restrict sy, int W2) {
  const uint8_t* first = src.first;
  const ptrdiff_t stride = src.stride;
  const unsigned W = unsigned(src.width), H = unsigned(src.height);
  for (int i = 0; i < W2; ++i, d += 3) {
    const int32_t x = sx[i], y = sy[i];
    if (unsigned(x) < W && unsigned(y) < H) {
      const uint8_t* p = first + ptrdiff_t(y) * stride + ptrdiff_t(x) * 3;
      d[0] = p[0];
      d[1] = p[1];
      d[2] = p[2];
    } else {
      d[0] = d[1] = d[2] = 255;
    }
  }
}

}  // namespace

double angle_apres_le_pas(double angle, double degree) { return angle + (degree / 180) * pi; }

Rotation_box rotation_box(int W, int H, double angle) {
  const int cx = W / 2, cy = H / 2;
  const double R = point_distance(0, 0, cx, cy);
  const int corners[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
  for (const auto& corner : corners) {
    const double theta = point_angle(cx, cy, corner[0], corner[1]) + angle;
    const int x = nearest(std::cos(theta) * R) + cx;
    const int y = cy - nearest(std::sin(theta) * R);
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  return {right - left, bottom - top};
}

bool rotation_libre(TBitmap& source, double angle, TBitmap& picture) {
  if (empty(source)) return false;
  const int W = source.Width(), H = source.Height();
  const Rotation_box box = rotation_box(W, H, angle);
  const int W2 = box.width, H2 = box.height;
  if (W2 <= 0 || H2 <= 0) return false;
  // Before anything is allocated or changed: the result is held to the picture limits.
  check_picture_size(uint64_t(W2), uint64_t(H2), pf24bit);
  const Rows src = bind(source);

  // Render straight into the picture when it already has the size (a step that keeps the
  // box), else into the kept destination, which then takes the picture's place. New memory
  // only when neither fits: its first touch costs more than the rendering.
  auto fits = [&](const TBitmap& b) { return b.Width() == W2 && b.Height() == H2 && b.PixelFormat() == pf24bit; };
  const bool in_place = fits(picture);
  TBitmap& result = in_place ? picture : scratch_bitmap();
  if (!fits(result)) fresh_unfilled_24bit(result, W2, H2);  // every pixel is written below
  const Rows dst = bind(result);

  // Inverse mapping: result (i, j) shows source
  //   (nearest(dx c + dy s) + ox, nearest(dx (-s) + dy c) + oy), dx = i - cx2, dy = j - cy2,
  // with c = cos(-A), s = sin(-A). Each product and sum is the one the per-pixel formula
  // forms, so turned pictures stay bit-exact on every machine; only the products that do
  // not change along a row or a column are computed once (dx c and dx (-s) per column, dy s
  // and dy c per row). Columns go by spans of bounded width, so the scratch stays small
  // however wide the result.
  const int cx2 = W2 / 2, cy2 = H2 / 2;
  const double c = std::cos(-angle), s = std::sin(-angle);
  const int ox = cx2 - (W2 - W) / 2, oy = cy2 - (H2 - H) / 2;
  constexpr int span = 4096;
  for_bands(H2, int64_t(W2) * H2 * 6, [=](int b, int e) {
    const int n_max = std::min(span, W2);
    std::vector<double> col_x(n_max), col_y(n_max);
    std::vector<int32_t> sx(n_max), sy(n_max);
    for (int x0 = 0; x0 < W2; x0 += span) {
      const int n = std::min(span, W2 - x0);
      for (int i = 0; i < n; ++i) {
        const double dx = double(x0 + i - cx2);
        col_x[i] = dx * c;
        col_y[i] = dx * (-s);
      }
      for (int j = b; j < e; ++j) {
        const double dy = double(j - cy2);
        source_positions(sx.data(), sy.data(), col_x.data(), col_y.data(), dy * s, dy * c, n, ox, oy);
        copy_from_positions(dst.row(j) + ptrdiff_t(x0) * 3, src, sx.data(), sy.data(), n);
      }
    }
  });
  if (!in_place) picture.Swap(result);
  return true;
}

}  // namespace effects
