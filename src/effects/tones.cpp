#include "effects/tones.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "effects/effect_support.h"
#include "image/hls_rvb.h"

namespace effects {
namespace {

// Lightness and saturation depend on the largest and the smallest byte only, so each
// effect is a table over (max, min) filled once by the colour-model routines themselves:
// the double arithmetic of every pixel is reproduced exactly, including the products
// that land a hair off a half.
constexpr int index_of(int mx, int mn) { return mx << 8 | mn; }

struct Tone_tables {
  std::array<uint8_t, 65536> grey{};        // niveau de gris
  std::array<uint8_t, 65536> saturation{};  // saturation en lumière
  std::array<uint32_t, 65536> hue{};        // lumière en teinte: bytes blue, green, red, 0
  Tone_tables() {
    for (int mx = 0; mx < 256; ++mx)
      for (int mn = 0; mn <= mx; ++mn) {
        double h, l, s;
        color_to_hls(uint32_t(mx) | uint32_t(mn) << 8 | uint32_t(mn) << 16, h, l, s);
        const int i = index_of(mx, mn);
        grey[i] = uint8_t(nearest(l * 255.0));
        saturation[i] = uint8_t(nearest(s * 255.0));
        const uint32_t c = hls_to_color(l * 360.0, 0.5, 1.0);
        hue[i] = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;  // 0x00RRGGBB: memory order
      }
  }
};

const Tone_tables& tables() {
  static const Tone_tables t;
  return t;
}

template <class Pixel>
void each_pixel(TBitmap& picture, Pixel pixel) {
  const Rows rows = bind(picture);
  if (!rows.first) return;
  for_bands(rows.height, int64_t(rows.width) * rows.height * 3, [&](int b, int e) {
    for (int y = b; y < e; ++y) {
      uint8_t* p = rows.row(y);
      for (int x = 0; x < rows.width; ++x, p += 3) pixel(p);
    }
  });
}

inline int max3(const uint8_t* p) { return std::max(p[0], std::max(p[1], p[2])); }
inline int min3(const uint8_t* p) { return std::min(p[0], std::min(p[1], p[2])); }

template <const std::array<uint8_t, 65536> Tone_tables::*Table>
void grey_from_table(TBitmap& picture) {
  const uint8_t* table = (tables().*Table).data();
  each_pixel(picture, [table](uint8_t* p) {
    const uint8_t g = table[index_of(max3(p), min3(p))];
    p[0] = p[1] = p[2] = g;
  });
}

}  // namespace

void noir_et_blanc(TBitmap& picture) {
  // lightness > 0.5 is max + min > 255 for every 24-bit colour (checked over all of them
  // in the tests).
  each_pixel(picture, [](uint8_t* p) {
    const uint8_t v = max3(p) + min3(p) > 255 ? 255 : 0;
    p[0] = p[1] = p[2] = v;
  });
}

void niveau_de_gris(TBitmap& picture) { grey_from_table<&Tone_tables::grey>(picture); }

void saturation_en_lumiere(TBitmap& picture) { grey_from_table<&Tone_tables::saturation>(picture); }

void lumiere_en_teinte(TBitmap& picture) {
  const uint32_t* table = tables().hue.data();
  each_pixel(picture, [table](uint8_t* p) {
    const uint32_t c = table[index_of(max3(p), min3(p))];
    p[0] = uint8_t(c);
    p[1] = uint8_t(c >> 8);
    p[2] = uint8_t(c >> 16);
  });
}

void negatif(TBitmap& picture) {
  const Rows rows = bind(picture);
  if (!rows.first) return;
  const size_t n = size_t(rows.width) * 3;  // the row's pixels; the padding stays as it is
  for_bands(rows.height, int64_t(n) * rows.height, [&](int b, int e) {
    for (int y = b; y < e; ++y) {
      uint8_t* __restrict p = rows.row(y);
      for (size_t i = 0; i < n; ++i) p[i] = uint8_t(~p[i]);
    }
  });
}

}  // namespace effects
