// Colour models. The arithmetic follows a fixed order of double operations (and is built
// without multiply-add contraction) so that every result is reproducible bit for bit.
#include "image/hls_rvb.h"

#include <cmath>

void rgb_to_hls(double r, double g, double b, double& hue, double& lightness, double& saturation) {
  double mx = r, mn = r;
  if (g > mx) mx = g;
  if (b > mx) mx = b;
  if (g < mn) mn = g;
  if (b < mn) mn = b;
  lightness = (mn + mx) / 2.0;
  hue = 0;
  saturation = 0;
  if (lightness <= 0) {
    lightness = 0;
    return;
  }
  const double d = mx - mn;
  saturation = d;
  if (d <= 0) return;
  if (lightness < 0.5)
    saturation = d / (mx + mn);
  else
    saturation = d / (2.0 - (mx + mn));
  const double rr = (mx - r) / d, gg = (mx - g) / d, bb = (mx - b) / d;
  double h;
  if (r == mx)
    h = g == mn ? 5.0 + bb : 1.0 - gg;
  else if (g == mx)
    h = b == mn ? 1.0 + rr : 3.0 - bb;
  else
    h = r == mn ? 3.0 + gg : 5.0 - rr;
  int32_t degrees = nearest(h * 60.0) % 360;
  if (degrees < 0) degrees += 360;
  hue = degrees;
}

void color_to_hls(uint32_t c, double& hue, double& lightness, double& saturation) {
  rgb_to_hls((c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, hue, lightness,
             saturation);
}

void hls_to_rgb(double hue, double lightness, double saturation, double& r, double& g, double& b) {
  const double l = lightness, s = saturation;
  double h = hue == 360 ? 0 : hue / 360.0;
  const double M = l <= 0.5 ? l * (s + 1.0) : (l + s) - l * s;
  if (M <= 0) {
    r = g = b = 0;
    return;
  }
  const double m1 = (l + l) - M;
  const double k = (M - m1) / M;
  h = h * 6.0;
  if (!(h >= 0.0 && h <= 6.0)) {  // negative, NaN or infinite hues: no caller passes one
    r = g = b = 0;
    return;
  }
  int i = int(h);  // truncation
  const double f = h - i;
  const double v = (M * k) * f;
  const double up = m1 + v, down = M - v;
  // A hue a hair below 360 can land on 6 after the division: that is sextant 0 again.
  if (i == 6) i = 0;
  switch (i) {
    case 0: r = M, g = up, b = m1; break;
    case 1: r = down, g = M, b = m1; break;
    case 2: r = m1, g = M, b = up; break;
    case 3: r = m1, g = down, b = M; break;
    case 4: r = up, g = m1, b = M; break;
    case 5: r = M, g = m1, b = down; break;
    default: r = g = b = 0;
  }
}

uint32_t hls_to_color(double hue, double lightness, double saturation) {
  // Subtracting 360 until the hue is at most 360. Below 2^56 every subtraction is exact,
  // so one fmod gives the same hue without looping (and ends for huge hues too).
  if (hue > 360) {
    hue = std::fmod(hue, 360.0);
    if (hue == 0) hue = 360;
  }
  double r, g, b;
  hls_to_rgb(hue, lightness, saturation, r, g, b);
  return (uint32_t(nearest(r * 255.0)) & 0xFF) + 256 * (uint32_t(nearest(g * 255.0)) & 0xFF) +
         65536 * (uint32_t(nearest(b * 255.0)) & 0xFF);
}

void color_to_cmyk(uint32_t c, double& cyan, double& magenta, double& yellow, double& black) {
  cyan = 1.0 - (c & 0xFF) / 255.0;
  magenta = 1.0 - ((c >> 8) & 0xFF) / 255.0;
  yellow = 1.0 - ((c >> 16) & 0xFF) / 255.0;
  black = cyan;
  if (magenta < black) black = magenta;
  if (yellow < black) black = yellow;
  cyan = cyan - black;
  magenta = magenta - black;
  yellow = yellow - black;
}

void int_to_text(int32_t v, wchar_t* buffer) {
  wchar_t digits[11];
  int n = 0;
  // Work on the negative side so INT32_MIN needs no special case.
  int32_t rest = v < 0 ? v : -v;
  do {
    digits[n++] = wchar_t(L'0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  wchar_t* out = buffer;
  if (v < 0) *out++ = L'-';
  while (n > 0) *out++ = digits[--n];
  *out = 0;
}
