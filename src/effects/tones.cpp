#include "effects/tones.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "effects/bgr_planes.h"
#include "effects/effect_support.h"
#include "image/hls_rvb.h"

namespace effects {
namespace {

// Lightness and saturation depend on the largest and the smallest byte only, so each
// effect is a table over (max, min) filled once by the colour-model routines themselves:
// the double arithmetic of every pixel is reproduced exactly, including the products
// that land a hair off a half.
constexpr int index_of(int mx, int mn) { return mx << 8 | mn; }

// The byte tables are read 4 bytes at a time by gathers (the first kept): each is followed
// by another member, so the 3 bytes past the last entry are still inside the object.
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

inline int max3(const uint8_t* p) { return std::max(p[0], std::max(p[1], p[2])); }
inline int min3(const uint8_t* p) { return std::min(p[0], std::min(p[1], p[2])); }

// Sixteen pixels at a time: the largest and smallest byte of each pixel come from the split
// planes; the tables are then read one pixel at a time, and the results joined back.
enum class Tone { noir_et_blanc, grey_table, hue_table };

// hue_planes[plane][part]: lane 4 part + j of the plane takes byte `plane` of dword j of part.
struct Hue_masks {
  alignas(16) int8_t m[3][4][16];
  constexpr Hue_masks() : m() {
    for (int plane = 0; plane < 3; ++plane)
      for (int part = 0; part < 4; ++part)
        for (int k = 0; k < 16; ++k) m[plane][part][k] = int8_t(k / 4 == part ? 4 * (k % 4) + plane : -128);
  }
};
constexpr Hue_masks hue_masks{};

// Returns how many pixels it did (a multiple of 16); the caller does the rest one by one.
__attribute__((target("ssse3"))) int tone_row_ssse3(uint8_t* p, int width, Tone tone, const uint8_t* grey,
                                                    const uint32_t* hue) {
  alignas(16) uint16_t index[16];  // max << 8 | min, as index_of makes it
  alignas(16) uint8_t level[16];
  alignas(16) uint32_t colour[16];
  const __m128i ones = _mm_set1_epi8(-1);
  int x = 0;
  for (; x + 16 <= width; x += 16, p += 48) {
    __m128i b, g, r;
    planes::split(p, b, g, r);
    const __m128i hi = _mm_max_epu8(b, _mm_max_epu8(g, r));
    const __m128i lo = _mm_min_epu8(b, _mm_min_epu8(g, r));
    if (tone == Tone::noir_et_blanc) {
      // White when max + min > 255, that is max > 255 - min.
      const __m128i room = _mm_xor_si128(lo, ones);
      const __m128i v = _mm_xor_si128(_mm_cmpeq_epi8(_mm_max_epu8(hi, room), room), ones);
      planes::join(p, v, v, v);
      continue;
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_unpacklo_epi8(lo, hi));
    _mm_store_si128(reinterpret_cast<__m128i*>(index + 8), _mm_unpackhi_epi8(lo, hi));
    if (tone == Tone::grey_table) {
      for (int k = 0; k < 16; ++k) level[k] = grey[index[k]];
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(level));
      planes::join(p, v, v, v);
      continue;
    }
    for (int k = 0; k < 16; ++k) colour[k] = hue[index[k]];
    __m128i out[3];
    for (int plane = 0; plane < 3; ++plane) {
      __m128i v = _mm_setzero_si128();
      for (int part = 0; part < 4; ++part)
        v = _mm_or_si128(v, _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(colour + 4 * part)),
                                             planes::mask(hue_masks.m[plane][part])));
      out[plane] = v;
    }
    planes::join(p, out[0], out[1], out[2]);
  }
  return x;
}

// The same, thirty-two pixels at a time. The planes' lanes hold pixels 0-15 and 16-31; the
// 64-bit quarters of max and min are put in order before they are paired into indices.
__attribute__((target("avx2"))) int tone_row_avx2(uint8_t* p, int width, Tone tone, const uint8_t* grey,
                                                  const uint32_t* hue) {
  alignas(32) uint16_t index[32];
  const __m256i ones = _mm256_set1_epi8(-1);
  int x = 0;
  for (; x + 32 <= width; x += 32, p += 96) {
    __m256i b, g, r;
    planes::split(p, b, g, r);
    const __m256i hi = _mm256_max_epu8(b, _mm256_max_epu8(g, r));
    const __m256i lo = _mm256_min_epu8(b, _mm256_min_epu8(g, r));
    if (tone == Tone::noir_et_blanc) {
      const __m256i room = _mm256_xor_si256(lo, ones);
      const __m256i v = _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(hi, room), room), ones);
      planes::join(p, v, v, v);
      continue;
    }
    const __m256i hi4 = _mm256_permute4x64_epi64(hi, 0xD8), lo4 = _mm256_permute4x64_epi64(lo, 0xD8);
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_unpacklo_epi8(lo4, hi4));
    _mm256_store_si256(reinterpret_cast<__m256i*>(index + 16), _mm256_unpackhi_epi8(lo4, hi4));
    if (tone == Tone::grey_table) {
      const __m256i i0 = _mm256_unpacklo_epi8(lo4, hi4), i1 = _mm256_unpackhi_epi8(lo4, hi4);
      const __m256i zero = _mm256_setzero_si256();
      const int* t = reinterpret_cast<const int*>(grey);
      const __m256i byte = _mm256_set1_epi32(0xFF);
      __m256i w[4] = {_mm256_unpacklo_epi16(i0, zero), _mm256_unpackhi_epi16(i0, zero),
                      _mm256_unpacklo_epi16(i1, zero), _mm256_unpackhi_epi16(i1, zero)};
      for (auto& v : w) v = _mm256_and_si256(_mm256_i32gather_epi32(t, v, 1), byte);
      // w[0]: px 0-3 | 8-11, w[1]: 4-7 | 12-15, w[2]: 16-19 | 24-27, w[3]: 20-23 | 28-31
      const __m256i a = _mm256_packus_epi32(w[0], w[1]);  // 0-7 | 8-15 as words
      const __m256i c = _mm256_packus_epi32(w[2], w[3]);  // 16-23 | 24-31
      const __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, c), 0xD8);
      planes::join(p, v, v, v);
      continue;
    }
    // Each pixel as 4 bytes, the fourth overwritten by the next; the last as 3.
    for (int k = 0; k < 31; ++k) std::memcpy(p + 3 * k, &hue[index[k]], 4);
    std::memcpy(p + 93, &hue[index[31]], 3);
  }
  return x;
}

// The pixel loops take everything by value: a byte store may alias any captured
// reference, which would make the compiler reload it after every pixel.
template <class Pixel>
void pixels_of_row(uint8_t* p, int width, Pixel pixel) {
  for (int x = 0; x < width; ++x, p += 3) pixel(p);
}

template <class Pixel>
void each_pixel(TBitmap& picture, Tone tone, const uint8_t* grey, const uint32_t* hue, Pixel pixel) {
  const Rows rows = bind(picture);
  if (!rows.first) return;
  const int level = vector_level();
  for_bands(rows.height, int64_t(rows.width) * rows.height * 3, [=](int b, int e) {
    for (int y = b; y < e; ++y) {
      uint8_t* p = rows.row(y);
      int done = level >= 2 ? tone_row_avx2(p, rows.width, tone, grey, hue) : 0;
      if (level >= 1) done += tone_row_ssse3(p + ptrdiff_t(done) * 3, rows.width - done, tone, grey, hue);
      pixels_of_row(p + ptrdiff_t(done) * 3, rows.width - done, pixel);
    }
  });
}

void negate_row(uint8_t* __restrict p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = uint8_t(~p[i]);
}

template <const std::array<uint8_t, 65536> Tone_tables::*Table>
void grey_from_table(TBitmap& picture) {
  const uint8_t* table = (tables().*Table).data();
  each_pixel(picture, Tone::grey_table, table, nullptr, [table](uint8_t* p) {
    const uint8_t g = table[index_of(max3(p), min3(p))];
    p[0] = p[1] = p[2] = g;
  });
}

}  // namespace

void noir_et_blanc(TBitmap& picture) {
  // lightness > 0.5 is max + min > 255 for every 24-bit colour (checked over all of them
  // in the tests).
  each_pixel(picture, Tone::noir_et_blanc, nullptr, nullptr, [](uint8_t* p) {
    const uint8_t v = max3(p) + min3(p) > 255 ? 255 : 0;
    p[0] = p[1] = p[2] = v;
  });
}

void niveau_de_gris(TBitmap& picture) { grey_from_table<&Tone_tables::grey>(picture); }

void saturation_en_lumiere(TBitmap& picture) { grey_from_table<&Tone_tables::saturation>(picture); }

void lumiere_en_teinte(TBitmap& picture) {
  const uint32_t* table = tables().hue.data();
  each_pixel(picture, Tone::hue_table, nullptr, table, [table](uint8_t* p) {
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
  for_bands(rows.height, int64_t(n) * rows.height, [rows, n](int b, int e) {
    for (int y = b; y < e; ++y) negate_row(rows.row(y), n);
  });
}

}  // namespace effects
