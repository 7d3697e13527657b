#include "effects/turns.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "effects/bgr_planes.h"
#include "effects/effect_support.h"

namespace effects {
namespace {

// The reusable destination at the given size, 24 bits per pixel. A size change takes new
// memory: Swap with a fresh bitmap rather than resizing, which would copy the old pixels.
Rows destination(int w, int h) {
  TBitmap& d = scratch_bitmap();
  if (d.Width() != w || d.Height() != h || d.PixelFormat() != pf24bit) {
    TBitmap fresh;
    fresh.SetSize(w, h);
    d.Swap(fresh);
  }
  return bind(d);
}

inline void copy_pixel(uint8_t* d, const uint8_t* s) {
  d[0] = s[0];
  d[1] = s[1];
  d[2] = s[2];
}

// Quarter turns read a source column per destination row; tiles of this many destination
// columns keep the source rows they touch in cache.
constexpr int tile = 64;

// One tile row of a quarter turn: `count` destination pixels from `s`, stepping `step`
// bytes through the source (down or up one of its columns).
// Inside the picture a pixel moves as 4 bytes, the fourth overwritten by the next pixel;
// the last of the run, and a source column at the right edge, move as 3 bytes so that
// nothing outside the pixels is read or written.
void column_to_row(uint8_t* __restrict d, const uint8_t* __restrict s, ptrdiff_t step, int count, bool edge) {
  int k = 0;
  if (!edge)
    for (; k + 1 < count; ++k, d += 3, s += step) std::memcpy(d, s, 4);
  for (; k < count; ++k, d += 3, s += step) copy_pixel(d, s);
}

template <bool left>
void quarter_turn(TBitmap& picture) {
  // Before the picture is touched: the turned rows may need more padding.
  if (!empty(picture)) check_picture_size(uint64_t(picture.Height()), uint64_t(picture.Width()), pf24bit);
  const Rows src = bind(picture);
  if (!src.first) return;
  const int W = src.width, H = src.height;
  const Rows dst = destination(H, W);
  for_bands(dst.height, int64_t(W) * H * 3, [src, dst, W, H](int b, int e) {
    for (int x0 = 0; x0 < dst.width; x0 += tile) {
      const int count = std::min(dst.width - x0, tile);
      for (int y = b; y < e; ++y) {
        uint8_t* d = dst.row(y) + ptrdiff_t(x0) * 3;
        if (left)  // dest(x', y') = src(W - 1 - y', x')
          column_to_row(d, src.row(x0) + ptrdiff_t(W - 1 - y) * 3, src.stride, count, W - 1 - y == W - 1);
        else  // dest(x', y') = src(y', H - 1 - x')
          column_to_row(d, src.row(H - 1 - x0) + ptrdiff_t(y) * 3, -src.stride, count, y == W - 1);
      }
    }
  });
  picture.Swap(scratch_bitmap());
}

// Sixteen pixels (48 bytes) in reverse order: output byte j is input byte
// 3 (15 - j / 3) + j % 3. mirror[out part][in part] picks those of each input part.
struct Mirror_masks {
  alignas(16) int8_t m[3][3][16];
  constexpr Mirror_masks() : m() {
    for (int out = 0; out < 3; ++out)
      for (int in = 0; in < 3; ++in)
        for (int k = 0; k < 16; ++k) {
          const int j = 16 * out + k, from = 3 * (15 - j / 3) + j % 3;
          m[out][in][k] = int8_t(from / 16 == in ? from % 16 : -128);
        }
  }
};
constexpr Mirror_masks mirror_masks{};

ONDRELLE_SSSE3 void reverse16(const __m128i (&v)[3], __m128i (&out)[3]) {
  for (int o = 0; o < 3; ++o)
    out[o] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], planes::mask(mirror_masks.m[o][0])),
                                       _mm_shuffle_epi8(v[1], planes::mask(mirror_masks.m[o][1]))),
                          _mm_shuffle_epi8(v[2], planes::mask(mirror_masks.m[o][2])));
}

ONDRELLE_SSSE3 void load48(const uint8_t* p, __m128i (&v)[3]) {
  for (int k = 0; k < 3; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
}
ONDRELLE_SSSE3 void store48(uint8_t* p, const __m128i (&v)[3]) {
  for (int k = 0; k < 3; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * k), v[k]);
}

// Exchanges reversed blocks of 16 pixels from both ends of a row (or of two rows, for the
// half turn: `a` runs forward from the start of one, `z` backward from the end of the
// other) while they do not meet. Returns how many pixels each end did.
__attribute__((target("ssse3"))) int swap_reversed_blocks(uint8_t* a, uint8_t* z_end, int pixels_between) {
  int done = 0;
  for (; pixels_between - 2 * done >= 32; done += 16) {
    uint8_t* z = z_end - 48 * (done / 16 + 1);
    __m128i va[3], vz[3], ra[3], rz[3];
    load48(a + 3 * done, va);
    load48(z, vz);
    reverse16(va, ra);
    reverse16(vz, rz);
    store48(z, ra);
    store48(a + 3 * done, rz);
  }
  return done;
}

// Reverses the order of the pixels of a row in place.
inline void reverse_pixels(uint8_t* row, int width) {
  const int done = has_ssse3() ? swap_reversed_blocks(row, row + ptrdiff_t(width) * 3, width) : 0;
  uint8_t* a = row + ptrdiff_t(done) * 3;
  uint8_t* z = row + ptrdiff_t(width - 1 - done) * 3;
  for (; a < z; a += 3, z -= 3) {
    uint8_t t[3];
    copy_pixel(t, a);
    copy_pixel(a, z);
    copy_pixel(z, t);
  }
}

// Byte k of destination pixel i comes from bytes k of source pixels 2i and 2i + 1 on both
// rows; sum / 4 to the nearest, halves (sum = 2 mod 4) to the even quotient.
void reduce_row(uint8_t* __restrict d, const uint8_t* __restrict s0, const uint8_t* __restrict s1, int width) {
  for (int i = 0; i < width; ++i, d += 3, s0 += 6, s1 += 6)
    for (int k = 0; k < 3; ++k) {
      const unsigned sum = unsigned(s0[k]) + s0[k + 3] + s1[k] + s1[k + 3];
      const unsigned q = sum >> 2, rest = sum & 3;
      d[k] = uint8_t(q + (rest == 3 || (rest == 2 && (q & 1))));
    }
}

// Sixteen destination pixels at a time: the planes of 32 source pixels of both rows, the
// neighbours summed pairwise (maddubs by 1), and sum / 4 to the nearest with halves to
// even as (sum + 1 + (sum / 4 AND 1)) / 4. Returns how many destination pixels it did.
ONDRELLE_SSSE3 __m128i quarter(__m128i a0, __m128i a1) {
  const __m128i one_byte = _mm_set1_epi8(1), one = _mm_set1_epi16(1);
  const __m128i sum = _mm_add_epi16(_mm_maddubs_epi16(a0, one_byte), _mm_maddubs_epi16(a1, one_byte));
  const __m128i odd = _mm_and_si128(_mm_srli_epi16(sum, 2), one);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sum, one), odd), 2);
}

__attribute__((target("ssse3"))) int reduce_row_ssse3(uint8_t* d, const uint8_t* s0, const uint8_t* s1, int width) {
  int i = 0;
  for (; i + 16 <= width; i += 16, d += 48, s0 += 96, s1 += 96) {
    __m128i p[2][2][3];  // [row][half][plane]
    planes::split(s0, p[0][0][0], p[0][0][1], p[0][0][2]);
    planes::split(s0 + 48, p[0][1][0], p[0][1][1], p[0][1][2]);
    planes::split(s1, p[1][0][0], p[1][0][1], p[1][0][2]);
    planes::split(s1 + 48, p[1][1][0], p[1][1][1], p[1][1][2]);
    __m128i out[3];
    for (int c = 0; c < 3; ++c)
      out[c] = _mm_packus_epi16(quarter(p[0][0][c], p[1][0][c]), quarter(p[0][1][c], p[1][1][c]));
    planes::join(d, out[0], out[1], out[2]);
  }
  return i;
}

}  // namespace

void rotation_a_gauche(TBitmap& picture) { quarter_turn<true>(picture); }
void rotation_a_droite(TBitmap& picture) { quarter_turn<false>(picture); }

// The half turn and the mirrors keep the size, so they exchange pixels in place: every
// pair of positions is swapped once, which gives the same picture as building it anew.
void rotation_180(TBitmap& picture) {
  const Rows r = bind(picture);
  if (!r.first) return;
  const int pairs = (r.height + 1) / 2;
  const bool wide = has_ssse3();
  for_bands(pairs, int64_t(r.width) * r.height * 3, [r, wide](int b, int e) {
    const int W = r.width;
    for (int y = b; y < e; ++y) {
      const int other = r.height - 1 - y;
      if (other == y) {
        reverse_pixels(r.row(y), W);
        continue;
      }
      // Pixel x of row y and pixel W - 1 - x of the other row change places.
      uint8_t* top = r.row(y);
      uint8_t* bottom = r.row(other);
      const int done = wide ? swap_reversed_blocks(top, bottom + ptrdiff_t(W) * 3, 2 * W) : 0;
      for (int x = done; x < W; ++x) {
        uint8_t t[3];
        uint8_t* p = top + ptrdiff_t(x) * 3;
        uint8_t* q = bottom + ptrdiff_t(W - 1 - x) * 3;
        copy_pixel(t, p);
        copy_pixel(p, q);
        copy_pixel(q, t);
      }
    }
  });
}

void mirroir_horizontal(TBitmap& picture) {
  const Rows r = bind(picture);
  if (!r.first) return;
  for_bands(r.height, int64_t(r.width) * r.height * 3, [r](int b, int e) {
    for (int y = b; y < e; ++y) reverse_pixels(r.row(y), r.width);
  });
}

void mirroir_vertical(TBitmap& picture) {
  const Rows r = bind(picture);
  if (!r.first) return;
  const size_t n = size_t(r.width) * 3;
  for_bands(r.height / 2, int64_t(n) * r.height, [r, n](int b, int e) {
    for (int y = b; y < e; ++y) std::swap_ranges(r.row(y), r.row(y) + n, r.row(r.height - 1 - y));
  });
}

bool reduction_possible(const TBitmap& picture) { return picture.Width() >= 2 && picture.Height() >= 2; }

bool reduire_au_quart(TBitmap& picture) {
  if (!reduction_possible(picture)) return false;
  const Rows src = bind(picture);
  const Rows dst = destination(src.width / 2, src.height / 2);
  const bool wide = has_ssse3();
  for_bands(dst.height, int64_t(dst.width) * dst.height * 12, [src, dst, wide](int b, int e) {
    for (int y = b; y < e; ++y) {
      uint8_t* d = dst.row(y);
      const uint8_t* s0 = src.row(2 * y);
      const uint8_t* s1 = src.row(2 * y + 1);
      const int done = wide ? reduce_row_ssse3(d, s0, s1, dst.width) : 0;
      reduce_row(d + 3 * done, s0 + 6 * done, s1 + 6 * done, dst.width - done);
    }
  });
  picture.Swap(scratch_bitmap());
  return true;
}

}  // namespace effects
