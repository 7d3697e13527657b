#include "effects/point_geometry.h"

#include <cmath>
#include <cstdlib>

namespace {
constexpr double pi = 3.141592653589793;
constexpr double half_pi = 1.5707963267948966;
constexpr double two_pi = 6.283185307179586;
}  // namespace

double point_distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const double dx = double(x1 - x2);
  const double dy = double(y1 - y2);
  return std::sqrt(dx * dx + dy * dy);
}

double point_angle(int32_t cx, int32_t cy, int32_t px, int32_t py) {
  // The angle inside the quadrant comes from the absolute differences; the quadrant
  // (screen y grows downward) then places it on the whole turn.
  const double base = px == cx ? half_pi : std::atan(double(std::abs(cy - py)) / double(std::abs(cx - px)));
  if (px < cx && py < cy) return pi - base;
  if (px < cx) return pi + base;
  if (py > cy) return two_pi - base;
  return base;
}
