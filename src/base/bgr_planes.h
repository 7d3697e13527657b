// Sixteen 3-byte pixels (48 bytes) split into their blue, green and red bytes and put
// back, with SSSE3 byte shuffles. Only for functions built with target("ssse3") and called
// after has_ssse3() said yes; the program itself stays plain x86-64.
#pragma once
#include <immintrin.h>

#include <cstdint>

namespace base {

// The widest instructions the pixel loops use, picked at run time: 0 plain x86-64, 1 SSSE3,
// 2 AVX2, 3 AVX-512, never more than the processor has. Every level gives the same bits;
// tests lower the limit (-1 lifts it) to check each path.
int vector_level();
void limit_vector_level(int level);

bool has_ssse3();
// AVX-512 with byte permutes across the whole register (VBMI and VBMI2), at vector level 3.
bool has_avx512_bytes();

namespace planes {

// split[plane][part]: lane k of `plane` takes byte 3k + plane of the 48, found in 16-byte
// part (3k + plane) / 16. join[part][plane]: byte j of output part takes lane (16 part + j) / 3
// of plane (16 part + j) % 3. -1 (0x80) gives a zero byte, so the three shuffles are ORed.
struct Masks {
  alignas(16) int8_t split[3][3][16];
  alignas(16) int8_t join[3][3][16];
  constexpr Masks() : split(), join() {
    for (int plane = 0; plane < 3; ++plane)
      for (int part = 0; part < 3; ++part)
        for (int k = 0; k < 16; ++k) {
          const int byte = 3 * k + plane;
          split[plane][part][k] = int8_t(byte / 16 == part ? byte % 16 : -128);
          const int out = 16 * part + k;
          join[part][plane][k] = int8_t(out % 3 == plane ? out / 3 : -128);
        }
  }
};
inline constexpr Masks masks{};

#define ONDRELLE_SSSE3 __attribute__((target("ssse3"), always_inline)) inline

ONDRELLE_SSSE3 __m128i mask(const int8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }

// p: 48 bytes, pixels blue-green-red.
ONDRELLE_SSSE3 void split(const uint8_t* p, __m128i& b, __m128i& g, __m128i& r) {
  const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
  __m128i* out[3] = {&b, &g, &r};
  for (int plane = 0; plane < 3; ++plane)
    *out[plane] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], mask(masks.split[plane][0])),
                                            _mm_shuffle_epi8(v[1], mask(masks.split[plane][1]))),
                               _mm_shuffle_epi8(v[2], mask(masks.split[plane][2])));
}

ONDRELLE_SSSE3 void join(uint8_t* p, __m128i b, __m128i g, __m128i r) {
  for (int part = 0; part < 3; ++part) {
    const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, mask(masks.join[part][0])),
                                                _mm_shuffle_epi8(g, mask(masks.join[part][1]))),
                                   _mm_shuffle_epi8(r, mask(masks.join[part][2])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * part), v);
  }
}

// The same for 32 pixels (96 bytes) in 256-bit registers: lane 0 holds pixels 0 to 15,
// lane 1 pixels 16 to 31, each split with the masks above. Only for functions built with
// target("avx2") and called when vector_level() is 2 or more.
#define ONDRELLE_AVX2 __attribute__((target("avx2"), always_inline)) inline

ONDRELLE_AVX2 __m256i mask2(const int8_t* m) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m)));
}

ONDRELLE_AVX2 void split(const uint8_t* p, __m256i& b, __m256i& g, __m256i& r) {
  __m256i v[3];
  for (int k = 0; k < 3; ++k)
    v[k] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48 + 16 * k)), 1);
  __m256i* out[3] = {&b, &g, &r};
  for (int plane = 0; plane < 3; ++plane)
    *out[plane] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v[0], mask2(masks.split[plane][0])),
                                                  _mm256_shuffle_epi8(v[1], mask2(masks.split[plane][1]))),
                                  _mm256_shuffle_epi8(v[2], mask2(masks.split[plane][2])));
}

ONDRELLE_AVX2 void join(uint8_t* p, __m256i b, __m256i g, __m256i r) {
  for (int part = 0; part < 3; ++part) {
    const __m256i v = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, mask2(masks.join[part][0])),
                                                      _mm256_shuffle_epi8(g, mask2(masks.join[part][1]))),
                                      _mm256_shuffle_epi8(r, mask2(masks.join[part][2])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * part), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48 + 16 * part), _mm256_extracti128_si256(v, 1));
  }
}


// Sixty-four pixels (192 bytes) in 512-bit registers, split and joined by byte permutes
// across whole registers. Only for functions built with ONDRELLE_AVX512_BYTES and called
// when has_avx512_bytes() says yes.
#define ONDRELLE_AVX512_BYTES_TARGET "avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi,avx512vbmi2"
#define ONDRELLE_AVX512_BYTES __attribute__((target(ONDRELLE_AVX512_BYTES_TARGET), always_inline)) inline

// split1[plane]: lane i takes byte 3i + plane of the first 128 bytes; split2[plane] keeps
// lane i (index i) or, for bytes from 128 on, takes them from the third register (64 +).
// join1[part]/join2[part]: output byte j of register `part` is byte J = 64 part + j of
// the pixels, lane J / 3 of plane J % 3: planes 0 and 1 first (64 + for plane 1), then
// plane 2 where join_mask says so. grey[part]: lane J / 3 of a single plane.
struct Masks64 {
  alignas(64) int8_t split1[3][64];
  alignas(64) int8_t split2[3][64];
  alignas(64) int8_t join1[3][64];
  alignas(64) int8_t join2[3][64];
  alignas(64) int8_t grey[3][64];
  uint64_t join_mask[3];
  constexpr Masks64() : split1(), split2(), join1(), join2(), grey(), join_mask() {
    for (int plane = 0; plane < 3; ++plane)
      for (int i = 0; i < 64; ++i) {
        const int byte = 3 * i + plane;
        split1[plane][i] = int8_t(byte < 128 ? byte : 0);
        split2[plane][i] = int8_t(byte < 128 ? i : 64 + byte - 128);
      }
    for (int part = 0; part < 3; ++part) {
      join_mask[part] = 0;
      for (int j = 0; j < 64; ++j) {
        const int J = 64 * part + j, plane = J % 3, lane = J / 3;
        join1[part][j] = int8_t(plane == 1 ? 64 + lane : plane == 0 ? lane : 0);
        join2[part][j] = int8_t(lane);
        if (plane == 2) join_mask[part] |= uint64_t(1) << j;
        grey[part][j] = int8_t(lane);
      }
    }
  }
};
inline constexpr Masks64 masks64{};

ONDRELLE_AVX512_BYTES __m512i mask64(const int8_t* m) { return _mm512_loadu_si512(m); }

ONDRELLE_AVX512_BYTES void split(const uint8_t* p, __m512i& b, __m512i& g, __m512i& r) {
  const __m512i v0 = _mm512_loadu_si512(p), v1 = _mm512_loadu_si512(p + 64), v2 = _mm512_loadu_si512(p + 128);
  __m512i* out[3] = {&b, &g, &r};
  for (int plane = 0; plane < 3; ++plane)
    *out[plane] = _mm512_permutex2var_epi8(_mm512_permutex2var_epi8(v0, mask64(masks64.split1[plane]), v1),
                                           mask64(masks64.split2[plane]), v2);
}

ONDRELLE_AVX512_BYTES void join(uint8_t* p, __m512i b, __m512i g, __m512i r) {
  for (int part = 0; part < 3; ++part) {
    const __m512i v = _mm512_permutex2var_epi8(b, mask64(masks64.join1[part]), g);
    _mm512_storeu_si512(p + 64 * part,
                        _mm512_mask_permutexvar_epi8(v, masks64.join_mask[part], mask64(masks64.join2[part]), r));
  }
}

// The same byte in all three places of every pixel.
ONDRELLE_AVX512_BYTES void join_grey(uint8_t* p, __m512i v) {
  for (int part = 0; part < 3; ++part)
    _mm512_storeu_si512(p + 64 * part, _mm512_permutexvar_epi8(mask64(masks64.grey[part]), v));
}

}  // namespace planes
}  // namespace base
