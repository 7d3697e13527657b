#include "image/print_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "image/turns.h"
#include "image/rounding.h"

print_layout compute_print_layout(int a, int b, int W, int H) {
  print_layout p;
  if (a <= 0 || b <= 0) return p;
  const bool page_portrait = a < b;
  const bool picture_landscape = W > H;
  if (page_portrait || picture_landscape)
    p.case_number = page_portrait ? (picture_landscape ? 1 : 2) : 3;
  else
    p.case_number = 4;
  p.turned = p.case_number == 1 || p.case_number == 4;
  // The picture as it lies on the page, as large as the printable area allows with its
  // own proportions: it fills the page's width or its height, whichever it reaches first.
  // The products stay exact in 64 bits for any page and picture size.
  const int64_t w = p.turned ? H : W, h = p.turned ? W : H;
  if (w <= 0 || h <= 0) return p;
  if (w * b > h * a) {
    p.width = a;
    p.height = std::min(b, nearest(static_cast<double>(h * a) / w));
  } else {
    p.height = b;
    p.width = std::min(a, nearest(static_cast<double>(w * b) / h));
  }
  p.left = (a - p.width) / 2;
  p.top = (b - p.height) / 2;
  return p;
}

void quarter_turn_copy(TBitmap& picture, TBitmap& turned) { picture_turns::copie_tournee_a_droite(picture, turned); }
