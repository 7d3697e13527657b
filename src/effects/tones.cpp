// GCC 12's AVX-512 conversions start from a register they call undefined, and then warn
// that it may be used uninitialized; it never is.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include "effects/tones.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "base/bgr_planes.h"
#include "effects/effect_support.h"
#include "image/hls_rvb.h"

namespace effects {
namespace {

// Lightness and saturation depend on the largest and the smallest byte only, so each
// effect is a table over (max, min) filled once by the colour-model routines themselves:
// the double arithmetic of every pixel is reproduced exactly, including the products
// that land a hair off a half.
constexpr int index_of(int mx, int mn) { return mx << 8 | mn; }

// How far the double k / 255 lies from the real k / 255, as a whole number: the double is
// M 2^(x - 53) with M an integer, so 255 times it minus k is an exact multiple of 2^-61;
// counted in units of 2^-52 (rounded down), which is fine enough to tell the grey levels
// apart (see Tone_tables) and fits in a byte.
int rounding_error_of_k_over_255(int k) {
  if (k == 0) return 0;
  int x;
  const double f = std::frexp(k / 255.0, &x);  // x from -7 (k = 1) to 1 (k = 255)
  const __int128 M = __int128(std::ldexp(f, 53));
  const __int128 e = 255 * M * (__int128(1) << (x + 8)) - __int128(k) * (__int128(1) << 61);
  return int(e >> 9);
}

// Byte k of the hue wheel's red, green and blue at 3 (max + min) steps of 255 per sixth of
// the wheel: lightness x 360 degrees at lightness 0.5 and saturation 1 lands within a hair
// of a whole byte, so the double arithmetic gives these exactly (checked for every pair).
inline int clamp_byte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
inline uint32_t hue_of_sum(int sum) {
  const int H = 3 * sum;
  const int r = clamp_byte(std::abs(H - 765) - 255), g = clamp_byte(510 - std::abs(H - 510)),
            b = clamp_byte(510 - std::abs(H - 1020));
  return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16;
}

// The byte tables are read 4 bytes at a time by gathers (the first kept): each is followed
// by another member, so the 3 bytes past the last entry are still inside the object.
struct Tone_tables {
  std::array<uint8_t, 65536> grey{};        // niveau de gris
  std::array<uint8_t, 65536> saturation{};  // saturation en lumière
  std::array<uint32_t, 65536> hue{};        // lumière en teinte: bytes blue, green, red, 0
  // The grey level without the table: (max + min) / 2 when the sum is even; for an odd sum
  // the double product lands on the half, or a hair above or below it, depending on how
  // max / 255 and min / 255 were rounded. For each odd sum it rises past the half exactly
  // when error[max] + error[min] >= threshold[sum / 2] (127: never, -128: always). Made
  // from the table itself and checked against it for every pair; `grey_by_error` says
  // that they all agree (they do, but nothing relies on it unchecked).
  std::array<int8_t, 256> error{};
  std::array<int8_t, 256> threshold{};
  bool grey_by_error = true;
  bool hue_by_sum = true;  // hue_of_sum gives the table's colour for every pair
  // The saturation without the table (see saturation_of_pair): floor(65535 / den) by its
  // low and high byte, and the exact halves that the double arithmetic rounds down, as bit
  // (max + 8 half_offset[min / 4]) mod 512 of half_down. `saturation_by_division` says
  // that this gives the table's byte for every pair.
  std::array<uint8_t, 256> reciprocal_low{}, reciprocal_high{};
  std::array<uint8_t, 64> half_offset{}, half_down{};
  bool saturation_by_division = true;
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
        if (hue[i] != hue_of_sum(mx + mn)) hue_by_sum = false;
      }
    for (int k = 0; k < 256; ++k) {
      const int e = rounding_error_of_k_over_255(k);
      if (e < -64 || e > 63) grey_by_error = false;
      error[k] = int8_t(std::clamp(e, -64, 63));
    }
    // Per odd sum: the lowest error sum that rounds up and the highest that rounds down.
    std::array<int, 256> lowest_up, highest_down;
    lowest_up.fill(INT_MAX);
    highest_down.fill(INT_MIN);
    for (int mx = 0; mx < 256; ++mx)
      for (int mn = 0; mn <= mx; ++mn) {
        const int sum = mx + mn, g = grey[index_of(mx, mn)], e = error[mx] + error[mn];
        if (sum % 2 == 0) {
          if (g != sum / 2) grey_by_error = false;
        } else if (g == sum / 2 + 1) {
          lowest_up[sum / 2] = std::min(lowest_up[sum / 2], e);
        } else if (g == sum / 2) {
          highest_down[sum / 2] = std::max(highest_down[sum / 2], e);
        } else {
          grey_by_error = false;
        }
      }
    for (int h = 0; h < 256; ++h) {
      if (highest_down[h] >= lowest_up[h]) grey_by_error = false;
      threshold[h] = int8_t(lowest_up[h] == INT_MAX ? 127 : highest_down[h] == INT_MIN ? -128 : lowest_up[h]);
    }
    make_saturation_halves();
  }

  // max / 255 and min / 255 are rounded before they are divided, so at an exact half the
  // double quotient lands a hair above or below it, or on it, pair by pair with no rule
  // that a few bytes could hold. The 530 halves are packed into 512 bits instead: the halves
  // that share min / 4 take the bits max + 8 o for one o, chosen so that no bit is asked to
  // be both (two halves may share a bit when they round the same way).
  void make_saturation_halves() {
    for (int den = 1; den < 256; ++den) {
      reciprocal_low[den] = uint8_t(65535 / den);
      reciprocal_high[den] = uint8_t(65535 / den >> 8);
    }
    std::array<std::vector<std::pair<int, bool>>, 64> by_min;  // (max, rounds down)
    for (int mx = 0; mx < 256; ++mx)
      for (int mn = 0; mn <= mx; ++mn) {
        const Whole_saturation w = whole_saturation(mx, mn);
        const int t = saturation[index_of(mx, mn)];
        if (w.half && (t == w.rounded_up || t == w.rounded_up - 1))
          by_min[mn / 4].push_back({mx, t != w.rounded_up});
        else if (w.half || t != w.rounded_up)
          saturation_by_division = false;
      }
    std::array<int, 64> order;
    for (int k = 0; k < 64; ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return by_min[a].size() > by_min[b].size(); });
    std::array<int8_t, 512> bit;  // -1: free; 0 or 1: taken by halves rounding up or down
    bit.fill(-1);
    for (int k : order) {
      int o = 0;
      for (; o < 64; ++o) {
        std::array<int8_t, 512> tried = bit;
        bool fits = true;
        for (const auto& [mx, down] : by_min[k]) {
          int8_t& b = tried[(mx + 8 * o) % 512];
          if (b != -1 && b != int8_t(down)) fits = false;
          b = int8_t(down);
        }
        if (fits) {
          bit = tried;
          break;
        }
      }
      if (o == 64) saturation_by_division = false;
      half_offset[k] = uint8_t(o % 64);
    }
    for (int k = 0; k < 512; ++k)
      if (bit[k] == 1) half_down[k / 8] |= uint8_t(1 << k % 8);
    for (int mx = 0; mx < 256; ++mx)
      for (int mn = 0; mn <= mx; ++mn)
        if (saturation_of_pair(mx, mn) != saturation[index_of(mx, mn)]) saturation_by_division = false;
  }

  // Saturation x 255 to the nearest as whole numbers: 255 d / den with d = max - min and den
  // = max + min below the middle lightness, (255 - max) + (255 - min) from it up (at least
  // 1). n = 255 d + den / 2 is below 2^16; its quotient by den, rounded down, is a half
  // rounded up, and it is an exact half when den is even and the remainder zero. The
  // quotient comes from the high half of n times floor(65535 / den), which is low by at most
  // one, then corrected (saturation_bytes corrects it on the bytes).
  struct Whole_saturation {
    int rounded_up;
    bool half;
  };
  static Whole_saturation whole_saturation(int mx, int mn) {
    const int d = mx - mn;
    const int den = std::max(mx > 255 - mn ? 510 - mx - mn : mx + mn, 1);
    const uint32_t n = uint32_t(255 * d + den / 2);
    uint32_t q = (n * uint32_t(65535 / den)) >> 16, r = n - q * uint32_t(den);
    if (r >= uint32_t(den)) ++q, r -= uint32_t(den);
    return {int(q), den % 2 == 0 && r == 0};
  }
  int saturation_of_pair(int mx, int mn) const {
    const Whole_saturation w = whole_saturation(mx, mn);
    const int k = (mx + 8 * half_offset[mn / 4]) % 512;
    return w.half && (half_down[k / 8] >> k % 8 & 1) ? w.rounded_up - 1 : w.rounded_up;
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

// Sixty-four pixels at a time with AVX-512 byte permutes, and no table larger than four
// registers: the grey level from the byte errors above, the hue from the sum by the wheel's
// slopes, the saturation by a whole-number division (see saturation_bytes).
enum class Wide_tone { noir_et_blanc, grey, hue, saturation };

struct Byte_tables {  // the 256-byte tables of the grey level, as four registers each
  __m512i error[4], threshold[4];
};

ONDRELLE_AVX512_BYTES Byte_tables byte_tables(const Tone_tables& t) {
  Byte_tables b;
  for (int k = 0; k < 4; ++k) {
    b.error[k] = _mm512_loadu_si512(t.error.data() + 64 * k);
    b.threshold[k] = _mm512_loadu_si512(t.threshold.data() + 64 * k);
  }
  return b;
}

// table[index] for 256 bytes in four registers: bit 7 of the index picks the pair.
ONDRELLE_AVX512_BYTES __m512i look_up(const __m512i (&t)[4], __m512i index) {
  const __m512i low = _mm512_permutex2var_epi8(t[0], index, t[1]);
  const __m512i high = _mm512_permutex2var_epi8(t[2], index, t[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

ONDRELLE_AVX512_BYTES __m512i grey_bytes(__m512i hi, __m512i lo, const Byte_tables& t) {
  const __m512i one = _mm512_set1_epi8(1);
  const __mmask64 odd = _mm512_test_epi8_mask(_mm512_xor_si512(hi, lo), one);
  const __m512i half = _mm512_mask_sub_epi8(_mm512_avg_epu8(hi, lo), odd, _mm512_avg_epu8(hi, lo), one);
  const __m512i e = _mm512_add_epi8(look_up(t.error, hi), look_up(t.error, lo));
  const __mmask64 up = odd & _mm512_cmpge_epi8_mask(e, look_up(t.threshold, half));
  return _mm512_mask_add_epi8(half, up, half, one);
}

// One colour byte of the wheel for 32 sums (words): clamp(510 - |3 sum - centre|) or, with
// `outer`, clamp(|3 sum - centre| - 255).
ONDRELLE_AVX512_BYTES __m256i wheel(__m512i three_sums, int centre, bool outer) {
  const __m512i distance = _mm512_abs_epi16(_mm512_sub_epi16(three_sums, _mm512_set1_epi16(int16_t(centre))));
  const __m512i v = outer ? _mm512_sub_epi16(distance, _mm512_set1_epi16(255))
                          : _mm512_sub_epi16(_mm512_set1_epi16(510), distance);
  return _mm512_cvtusepi16_epi8(_mm512_max_epi16(v, _mm512_setzero_si512()));
}

struct Bit_of_byte {  // byte i: 1 << (i mod 8), a byte's bit by its low bits
  alignas(64) uint8_t m[64];
  constexpr Bit_of_byte() : m() {
    for (int i = 0; i < 64; ++i) m[i] = uint8_t(1 << i % 8);
  }
};
constexpr Bit_of_byte bit_of_byte{};

struct Saturation_registers {  // Tone_tables' whole-number saturation, in registers
  __m512i reciprocal_low[4], reciprocal_high[4], half_offset, half_down, bit_of;
};

ONDRELLE_AVX512_BYTES Saturation_registers saturation_registers(const Tone_tables& t) {
  Saturation_registers s;
  for (int k = 0; k < 4; ++k) {
    s.reciprocal_low[k] = _mm512_loadu_si512(t.reciprocal_low.data() + 64 * k);
    s.reciprocal_high[k] = _mm512_loadu_si512(t.reciprocal_high.data() + 64 * k);
  }
  s.half_offset = _mm512_loadu_si512(t.half_offset.data());
  s.half_down = _mm512_loadu_si512(t.half_down.data());
  s.bit_of = _mm512_load_si512(bit_of_byte.m);
  return s;
}

// The quotient of n = 255 d + den / 2 by den for 32 pixels in 16-bit lanes, possibly one
// short, and the remainder that goes with it, below 2 den (see Tone_tables::whole_saturation);
// d, den and floor(65535 / den) already widened.
ONDRELLE_AVX512_BYTES void divide(__m512i d, __m512i den, __m512i reciprocal, __m512i& q, __m512i& r) {
  const __m512i n = _mm512_add_epi16(_mm512_sub_epi16(_mm512_slli_epi16(d, 8), d), _mm512_srli_epi16(den, 1));
  q = _mm512_mulhi_epu16(n, reciprocal);
  r = _mm512_sub_epi16(n, _mm512_mullo_epi16(q, den));
}

// Saturation x 255 to the nearest, as Tone_tables::saturation_of_pair makes it, for 64
// pixels. Widened by unpacking and narrowed by packing, the pixels keep their order.
// (Compares into mask registers cost this loop more than the few extra instructions.)
ONDRELLE_AVX512_BYTES __m512i saturation_bytes(__m512i hi, __m512i lo, const Saturation_registers& s) {
  const __m512i one = _mm512_set1_epi8(1), zero = _mm512_setzero_si512(), ones = _mm512_set1_epi8(-1);
  const __m512i d = _mm512_sub_epi8(hi, lo);
  // max + min up to 255, else the rest to 510, (255 - max) + (255 - min): the smaller of
  // the two sums, each held at 255. A zero (black or white) becomes 1, since d is 0 there.
  const __m512i rest_to_510 = _mm512_adds_epu8(_mm512_xor_si512(hi, ones), _mm512_xor_si512(lo, ones));
  const __m512i den = _mm512_max_epu8(_mm512_min_epu8(_mm512_adds_epu8(hi, lo), rest_to_510), one);
  const __m512i rec_low = look_up(s.reciprocal_low, den), rec_high = look_up(s.reciprocal_high, den);
  __m512i q0, r0, q1, r1;
  divide(_mm512_unpacklo_epi8(d, zero), _mm512_unpacklo_epi8(den, zero), _mm512_unpacklo_epi8(rec_low, rec_high),
         q0, r0);
  divide(_mm512_unpackhi_epi8(d, zero), _mm512_unpackhi_epi8(den, zero), _mm512_unpackhi_epi8(rec_low, rec_high),
         q1, r1);
  // The remainders, below 2 den, held at 255 by the packing: q is one short exactly where
  // the remainder reaches den, which the held byte still tells since den <= 255.
  const __m512i rest = _mm512_packus_epi16(r0, r1);
  const __m512i short_by_one = _mm512_subs_epu8(one, _mm512_subs_epu8(den, rest));
  const __m512i rounded_up = _mm512_add_epi8(_mm512_packus_epi16(q0, q1), short_by_one);
  constexpr int a_or_b_and_c = 0xF8;
  // 1 at an exact half: den even and the remainder 0 or den (a held 255 passes for den only
  // when den is 255, which is odd).
  const __m512i zero_rest = _mm512_min_epu8(rest, _mm512_xor_si512(rest, den));
  const __m512i half = _mm512_subs_epu8(one, _mm512_ternarylogic_epi32(zero_rest, den, one, a_or_b_and_c));
  // Bit max + 8 half_offset[min / 4] (mod 512) of half_down: byte max / 8 + the offset
  // (the permute reads the low six bits of its index), bit max mod 8.
  const __m512i at = _mm512_add_epi8(_mm512_and_si512(_mm512_srli_epi16(hi, 3), _mm512_set1_epi8(31)),
                                     _mm512_permutexvar_epi8(_mm512_srli_epi16(lo, 2), s.half_offset));
  const __m512i down =
      _mm512_and_si512(_mm512_permutexvar_epi8(at, s.half_down), _mm512_permutexvar_epi8(hi, s.bit_of));
  return _mm512_sub_epi8(rounded_up, _mm512_min_epu8(down, half));
}

template <Wide_tone tone>
__attribute__((target(ONDRELLE_AVX512_BYTES_TARGET))) int tone_row_avx512(uint8_t* p, int width,
                                                                           const Tone_tables& tables) {
  const Byte_tables t = byte_tables(tables);
  const Saturation_registers sat = saturation_registers(tables);
  int x = 0;
  for (; x + 64 <= width; x += 64, p += 192) {
    // Sixteen blocks ahead: the processor's own fetching alone leaves the loop waiting.
    for (int line = 0; line < 192; line += 64) _mm_prefetch(reinterpret_cast<const char*>(p + 3072 + line), _MM_HINT_T0);
    __m512i b, g, r;
    planes::split(p, b, g, r);
    const __m512i hi = _mm512_max_epu8(b, _mm512_max_epu8(g, r));
    const __m512i lo = _mm512_min_epu8(b, _mm512_min_epu8(g, r));
    if (tone == Wide_tone::noir_et_blanc) {
      // White when max + min > 255, that is max > 255 - min.
      planes::join_grey(p, _mm512_movm_epi8(_mm512_cmpgt_epu8_mask(hi, _mm512_xor_si512(lo, _mm512_set1_epi8(-1)))));
    } else if (tone == Wide_tone::grey) {
      planes::join_grey(p, grey_bytes(hi, lo, t));
    } else if (tone == Wide_tone::saturation) {
      planes::join_grey(p, saturation_bytes(hi, lo, sat));
    } else {
      __m256i out[3][2];  // [blue, green, red][pixels 0-31, 32-63]
      for (int half = 0; half < 2; ++half) {
        // (an immediate operand: no loop variable, which an unoptimised build keeps)
        const __m512i sum =
            half == 0 ? _mm512_add_epi16(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(hi)),
                                         _mm512_cvtepu8_epi16(_mm512_castsi512_si256(lo)))
                      : _mm512_add_epi16(_mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(hi, 1)),
                                         _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(lo, 1)));
        const __m512i three = _mm512_add_epi16(sum, _mm512_add_epi16(sum, sum));
        out[0][half] = wheel(three, 1020, false);
        out[1][half] = wheel(three, 510, false);
        out[2][half] = wheel(three, 765, true);
      }
      __m512i v[3];
      for (int c = 0; c < 3; ++c) v[c] = _mm512_inserti64x4(_mm512_castsi256_si512(out[c][0]), out[c][1], 1);
      planes::join(p, v[0], v[1], v[2]);
    }
  }
  return x;
}

// The pixel loops take everything by value: a byte store may alias any captured
// reference, which would make the compiler reload it after every pixel.
template <class Pixel>
void pixels_of_row(uint8_t* p, int width, Pixel pixel) {
  for (int x = 0; x < width; ++x, p += 3) pixel(p);
}

// `wide`: the row's first pixels, 64 at a time, where the processor has the byte permutes
// (nullptr: none); it returns how many it did.
template <class Pixel>
void each_pixel(TBitmap& picture, Tone tone, const uint8_t* grey, const uint32_t* hue, Pixel pixel,
                int (*wide)(uint8_t*, int, const Tone_tables&) = nullptr) {
  const Rows rows = bind(picture);
  if (!rows.first) return;
  const int level = vector_level();
  if (!has_avx512_bytes()) wide = nullptr;
  const Tone_tables* wt = &tables();
  for_bands(rows.height, int64_t(rows.width) * rows.height * 3, [=](int b, int e) {
    for (int y = b; y < e; ++y) {
      uint8_t* p = rows.row(y);
      int done = wide ? wide(p, rows.width, *wt) : 0;
      if (level >= 2) done += tone_row_avx2(p + ptrdiff_t(done) * 3, rows.width - done, tone, grey, hue);
      if (level >= 1) done += tone_row_ssse3(p + ptrdiff_t(done) * 3, rows.width - done, tone, grey, hue);
      pixels_of_row(p + ptrdiff_t(done) * 3, rows.width - done, pixel);
    }
  });
}

void negate_row(uint8_t* __restrict p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = uint8_t(~p[i]);
}

template <const std::array<uint8_t, 65536> Tone_tables::*Table>
void grey_from_table(TBitmap& picture, int (*wide)(uint8_t*, int, const Tone_tables&)) {
  const uint8_t* table = (tables().*Table).data();
  each_pixel(
      picture, Tone::grey_table, table, nullptr,
      [table](uint8_t* p) {
        const uint8_t g = table[index_of(max3(p), min3(p))];
        p[0] = p[1] = p[2] = g;
      },
      wide);
}

}  // namespace

void noir_et_blanc(TBitmap& picture) {
  // lightness > 0.5 is max + min > 255 for every 24-bit colour (checked over all of them
  // in the tests).
  each_pixel(
      picture, Tone::noir_et_blanc, nullptr, nullptr,
      [](uint8_t* p) {
        const uint8_t v = max3(p) + min3(p) > 255 ? 255 : 0;
        p[0] = p[1] = p[2] = v;
      },
      tone_row_avx512<Wide_tone::noir_et_blanc>);
}

void niveau_de_gris(TBitmap& picture) {
  grey_from_table<&Tone_tables::grey>(picture,
                                      tables().grey_by_error ? tone_row_avx512<Wide_tone::grey> : nullptr);
}

void saturation_en_lumiere(TBitmap& picture) {
  grey_from_table<&Tone_tables::saturation>(
      picture, tables().saturation_by_division ? tone_row_avx512<Wide_tone::saturation> : nullptr);
}

void lumiere_en_teinte(TBitmap& picture) {
  const uint32_t* table = tables().hue.data();
  each_pixel(
      picture, Tone::hue_table, nullptr, table,
      [table](uint8_t* p) {
        const uint32_t c = table[index_of(max3(p), min3(p))];
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c >> 16);
      },
      tables().hue_by_sum ? tone_row_avx512<Wide_tone::hue> : nullptr);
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
