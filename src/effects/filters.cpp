#include "effects/filters.h"

#include <algorithm>

#include "base/bgr_planes.h"
#include "effects/effect_support.h"

namespace effects {
namespace {

// A filter treats each byte by its position in the pixel: new = (min(old, cap) AND mask)
// OR set. Bytes in memory order blue, green, red.
struct Byte_rule {
  uint8_t cap, mask, set;
};
struct Filter_rule {
  Byte_rule blue, green, red;
};

constexpr Byte_rule keep{255, 255, 0};
constexpr Byte_rule drop{255, 0, 0};
constexpr Byte_rule cap(uint8_t c) { return {c, 255, 0}; }

Filter_rule rule_of(TFilter_color f) {
  switch (f) {
    case TFC_rouge: return {drop, drop, keep};
    case TFC_vert: return {drop, keep, drop};
    case TFC_bleu: return {keep, drop, drop};
    case TFC_jaune: return {drop, keep, keep};
    case TFC_cyan: return {keep, keep, drop};
    case TFC_magenta: return {keep, drop, keep};
    case TFC_orange: return {{255, 0, 6}, cap(117), keep};  // blue is 6 whatever it was
    case TFC_sepia: return {cap(100), cap(137), cap(174)};
    case TFC_violet: return {cap(128), drop, cap(128)};
    case TFC_rose: return {keep, drop, keep};  // min(255, x) is x: the same as magenta
  }
  return {keep, keep, keep};
}

constexpr int period = 48;  // 16 pixels: the rule repeats over whole vectors

void filter_row(uint8_t* __restrict p, size_t n, const uint8_t* __restrict caps, const uint8_t* __restrict masks,
                const uint8_t* __restrict sets) {
  size_t i = 0;
  for (; i + period <= n; i += period)
    for (int j = 0; j < period; ++j) p[i + j] = uint8_t((std::min(p[i + j], caps[j]) & masks[j]) | sets[j]);
  for (int j = 0; i < n; ++i, ++j) p[i] = uint8_t((std::min(p[i], caps[j]) & masks[j]) | sets[j]);
}

template <effects::Film plate, bool inverse>
void film_row(uint8_t* __restrict p, int width) {
  for (int x = 0; x < width; ++x, p += 3) {
    const int bl = p[0], gr = p[1], re = p[2];
    const int m = std::max(bl, std::max(gr, re));
    const int ink = plate == Film::cyan      ? m - re
                    : plate == Film::magenta ? m - gr
                    : plate == Film::jaune   ? m - bl
                                             : 255 - m;
    const uint8_t v = uint8_t(inverse ? ink : 255 - ink);
    // Drawn in the ink's colour: cyan (0, v, v), magenta (v, 0, v), yellow (v, v, 0),
    // black (v, v, v), as (red, green, blue).
    p[0] = plate == Film::jaune ? 0 : v;
    p[1] = plate == Film::magenta ? 0 : v;
    p[2] = plate == Film::cyan ? 0 : v;
  }
}

// The same, sixteen pixels at a time; returns how many pixels it did.
template <effects::Film plate, bool inverse>
__attribute__((target("ssse3"))) int film_row_ssse3(uint8_t* p, int width) {
  const __m128i ones = _mm_set1_epi8(-1), zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= width; x += 16, p += 48) {
    __m128i b, g, r;
    planes::split(p, b, g, r);
    const __m128i m = _mm_max_epu8(b, _mm_max_epu8(g, r));
    const __m128i ink = plate == Film::cyan      ? _mm_sub_epi8(m, r)
                        : plate == Film::magenta ? _mm_sub_epi8(m, g)
                        : plate == Film::jaune   ? _mm_sub_epi8(m, b)
                                                 : _mm_xor_si128(m, ones);
    const __m128i v = inverse ? ink : _mm_xor_si128(ink, ones);
    planes::join(p, plate == Film::jaune ? zero : v, plate == Film::magenta ? zero : v,
                 plate == Film::cyan ? zero : v);
  }
  return x;
}

// The same, thirty-two pixels at a time.
template <effects::Film plate, bool inverse>
__attribute__((target("avx2"))) int film_row_avx2(uint8_t* p, int width) {
  const __m256i ones = _mm256_set1_epi8(-1), zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 32 <= width; x += 32, p += 96) {
    __m256i b, g, r;
    planes::split(p, b, g, r);
    const __m256i m = _mm256_max_epu8(b, _mm256_max_epu8(g, r));
    const __m256i ink = plate == Film::cyan      ? _mm256_sub_epi8(m, r)
                        : plate == Film::magenta ? _mm256_sub_epi8(m, g)
                        : plate == Film::jaune   ? _mm256_sub_epi8(m, b)
                                                 : _mm256_xor_si256(m, ones);
    const __m256i v = inverse ? ink : _mm256_xor_si256(ink, ones);
    planes::join(p, plate == Film::jaune ? zero : v, plate == Film::magenta ? zero : v,
                 plate == Film::cyan ? zero : v);
  }
  return x;
}

template <effects::Film plate, bool inverse>
void film_rows(const Rows& rows) {
  const int level = vector_level();
  for_bands(rows.height, int64_t(rows.width) * rows.height * 3, [rows, level](int b, int e) {
    for (int y = b; y < e; ++y) {
      uint8_t* p = rows.row(y);
      int done = level >= 2 ? film_row_avx2<plate, inverse>(p, rows.width) : 0;
      if (level >= 1) done += film_row_ssse3<plate, inverse>(p + ptrdiff_t(done) * 3, rows.width - done);
      film_row<plate, inverse>(p + ptrdiff_t(done) * 3, rows.width - done);
    }
  });
}

}  // namespace

void filtre(TBitmap& picture, TFilter_color filter) {
  const Rows rows = bind(picture);
  if (!rows.first) return;
  uint8_t caps[period], masks[period], sets[period];
  const Filter_rule r = rule_of(filter);
  for (int j = 0; j < period; j += 3) {
    const Byte_rule* b[3] = {&r.blue, &r.green, &r.red};
    for (int k = 0; k < 3; ++k) {
      caps[j + k] = b[k]->cap;
      masks[j + k] = b[k]->mask;
      sets[j + k] = b[k]->set;
    }
  }
  const size_t n = size_t(rows.width) * 3;
  for_bands(rows.height, int64_t(n) * rows.height, [&](int b, int e) {
    for (int y = b; y < e; ++y) filter_row(rows.row(y), n, caps, masks, sets);
  });
}

void film(TBitmap& picture, Film plate, bool inverse) {
  const Rows rows = bind(picture);
  if (!rows.first) return;
  // The plates of color_to_cmyk scaled to bytes, without the double arithmetic: with m the
  // largest byte, cyan is m - R, magenta m - G, yellow m - B and black 255 - m (every
  // 24-bit colour is checked against the double computation in the tests). The default
  // rendering draws 255 minus the plate, `inverse` the plate itself.
  switch (plate) {
    case Film::cyan: inverse ? film_rows<Film::cyan, true>(rows) : film_rows<Film::cyan, false>(rows); break;
    case Film::magenta:
      inverse ? film_rows<Film::magenta, true>(rows) : film_rows<Film::magenta, false>(rows);
      break;
    case Film::jaune: inverse ? film_rows<Film::jaune, true>(rows) : film_rows<Film::jaune, false>(rows); break;
    case Film::noir: inverse ? film_rows<Film::noir, true>(rows) : film_rows<Film::noir, false>(rows); break;
  }
}

}  // namespace effects
