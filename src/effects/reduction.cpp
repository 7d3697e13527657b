#include "effects/turns.h"

#include <cstring>

#include "base/bgr_planes.h"
#include "effects/effect_support.h"

namespace effects {
namespace {

// The reusable destination at the given size, 24 bits per pixel. A size change takes new
// memory, unfilled since every pixel is written.
Rows destination(int w, int h) {
  TBitmap& d = scratch_bitmap();
  if (d.Width() != w || d.Height() != h || d.PixelFormat() != pf24bit) fresh_unfilled_24bit(d, w, h);
  return bind(d);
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

// Thirty-two destination pixels at a time, as reduce_row_ssse3 does sixteen: the sums of
// each 128-bit lane are packed per lane, so the 64-bit quarters are put back in order.
ONDRELLE_AVX2 __m256i quarter2(__m256i a0, __m256i a1) {
  const __m256i one_byte = _mm256_set1_epi8(1), one = _mm256_set1_epi16(1);
  const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(a0, one_byte), _mm256_maddubs_epi16(a1, one_byte));
  const __m256i odd = _mm256_and_si256(_mm256_srli_epi16(sum, 2), one);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(sum, one), odd), 2);
}

__attribute__((target("avx2"))) int reduce_row_avx2(uint8_t* d, const uint8_t* s0, const uint8_t* s1, int width) {
  int i = 0;
  for (; i + 32 <= width; i += 32, d += 96, s0 += 192, s1 += 192) {
    __m256i p[2][2][3];  // [row][half][plane]
    planes::split(s0, p[0][0][0], p[0][0][1], p[0][0][2]);
    planes::split(s0 + 96, p[0][1][0], p[0][1][1], p[0][1][2]);
    planes::split(s1, p[1][0][0], p[1][0][1], p[1][0][2]);
    planes::split(s1 + 96, p[1][1][0], p[1][1][1], p[1][1][2]);
    __m256i out[3];
    for (int c = 0; c < 3; ++c)
      out[c] = _mm256_permute4x64_epi64(
          _mm256_packus_epi16(quarter2(p[0][0][c], p[1][0][c]), quarter2(p[0][1][c], p[1][1][c])), 0xD8);
    planes::join(d, out[0], out[1], out[2]);
  }
  return i;
}

}  // namespace

bool reduction_possible(const TBitmap& picture) { return picture.Width() >= 2 && picture.Height() >= 2; }

bool reduire_au_quart(TBitmap& picture) {
  if (!reduction_possible(picture)) return false;
  const Rows src = bind(picture);
  const Rows dst = destination(src.width / 2, src.height / 2);
  const int level = vector_level();
  for_bands(dst.height, int64_t(dst.width) * dst.height * 12, [src, dst, level](int b, int e) {
    for (int y = b; y < e; ++y) {
      uint8_t* d = dst.row(y);
      const uint8_t* s0 = src.row(2 * y);
      const uint8_t* s1 = src.row(2 * y + 1);
      int done = level >= 2 ? reduce_row_avx2(d, s0, s1, dst.width) : 0;
      if (level >= 1)
        done += reduce_row_ssse3(d + 3 * done, s0 + 6 * done, s1 + 6 * done, dst.width - done);
      reduce_row(d + 3 * done, s0 + 6 * done, s1 + 6 * done, dst.width - done);
    }
  });
  picture.Swap(scratch_bitmap());
  return true;
}

}  // namespace effects
