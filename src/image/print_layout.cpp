#include "image/print_layout.h"

#include <cmath>
#include <cstdint>
#include "image/U_fast_bitmap.h"

namespace {

// Nearest integer, halves to the even neighbour, whatever the FPU rounding mode is.
int nearest(double v) {
  double f = std::floor(v);
  double diff = v - f;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
  return static_cast<int>(f);
}

constexpr double print_scale = 0.8;

}  // namespace

print_layout compute_print_layout(int a, int b, int W, int H) {
  print_layout p;
  if (a <= 0 || b <= 0) return p;
  const bool page_portrait = a < b;
  const bool picture_landscape = W > H;
  // The products X × b and Y × a stay exact in 64 bits for any page size.
  if (page_portrait || picture_landscape) {
    p.case_number = page_portrait ? (picture_landscape ? 1 : 2) : 3;
    p.width = nearest(print_scale * a);
    p.height = nearest(static_cast<double>(int64_t{p.width} * b) / a);
  } else {
    p.case_number = 4;
    p.height = nearest(print_scale * b);
    p.width = nearest(static_cast<double>(int64_t{p.height} * a) / b);
  }
  p.turned = p.case_number == 1 || p.case_number == 4;
  p.left = (a - p.width) / 2;
  p.top = (b - p.height) / 2;
  return p;
}

void quarter_turn_copy(TBitmap& picture, TBitmap& turned) {
  const int W = picture.Width(), H = picture.Height();
  turned.SetPixelFormat(pf24bit);
  turned.SetSize(H, W);
  if (W == 0 || H == 0) return;
  TFast_bitmap src, dst;
  src.attach(picture);
  dst.attach(turned);
  // Each row of the copy is one column of the picture read from the bottom up.
  for (int ty = 0; ty < W; ++ty) {
    uint8_t* out = dst.address(0, ty);
    for (int tx = 0; tx < H; ++tx, out += 3) {
      const uint8_t* in = src.address(ty, H - 1 - tx);
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
}
