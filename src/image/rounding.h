// Rounding to the nearest whole number, halves to the even neighbour: the one rounding of
// every colour, position and size the program computes, so that any two places that round
// the same value agree to the bit.
#pragma once
#include <cmath>
#include <cstdint>

// Exact for |v| < 2^51 in the default rounding mode, which the program never changes:
// adding and removing 1.5 * 2^52 leaves no fraction, and costs far less than a library
// call per pixel. Callers in pixel loops bound their values; the others use nearest.
inline double round_half_even(double v) {
  constexpr double magic = 6755399441055744.0;  // 1.5 * 2^52
  return (v + magic) - magic;  // never reassociated: the build keeps strict IEEE arithmetic
}

// Any double; past 2^51 a double has at most a half to round, left to the library.
inline double round_half_even_any(double v) {
  return std::fabs(v) < 2251799813685248.0 ? round_half_even(v) : std::nearbyint(v);
}

// As an int32_t: values out of range saturate and NaN gives 0, instead of the undefined
// behaviour of a raw cast.
inline int32_t nearest(double x) {
  const double r = round_half_even_any(x);
  if (r != r) return 0;
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return int32_t(r);
}

// As an int64_t, for values the caller has bounded to fit.
inline int64_t nearest64(double x) { return static_cast<int64_t>(round_half_even_any(x)); }
