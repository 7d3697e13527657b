#include "image/print_layout.h"

#include <cmath>
#include <cstdint>
#include "effects/turns.h"
#include "image/rounding.h"

namespace {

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

void quarter_turn_copy(TBitmap& picture, TBitmap& turned) { effects::copie_tournee_a_droite(picture, turned); }
