// GCC 12's AVX-512 conversions start from a register they call undefined, and then warn
// that it may be used uninitialized; it never is.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include "image/turns.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/bgr_planes.h"
#include "base/workers.h"
#include "image/bgr_rows.h"

namespace picture_turns {
namespace {

using base::for_bands;
using base::has_avx512_bytes;
using base::has_ssse3;
using pixels::bind;
using pixels::empty;
using pixels::fresh_unfilled_24bit;
using pixels::Rows;
using pixels::scratch_bitmap;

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

// Runs of 4 x 4 pixel blocks, transposed in registers: each block's four source rows (12
// bytes each) widened to 32-bit lanes, the lanes transposed, each column narrowed back to
// 12 bytes and stored as a destination row.
ONDRELLE_SSSE3 __m128i load12(const uint8_t* p) {
  alignas(16) uint8_t b[16] = {};
  std::memcpy(b, p, 12);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
}

ONDRELLE_SSSE3 void store12(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  const uint32_t last = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
  std::memcpy(p + 8, &last, 4);
}

// `blocks` blocks: block k reads source rows s + (4k + r) step, r = 0..3 (12 bytes each),
// and writes source column c to d[c] + 12 k. Reading or writing 16 bytes at a time touches
// 4 bytes next to the block, which belong to the picture except at its edges: `load_all`
// says whether the source column strip may be read so. Forward, blocks go left to right,
// each store spilling onto the next block, and the last store is exact unless `store_all`;
// backward (for source rows that then come in rising addresses, which the memory fetches
// ahead of the loads far better), right to left, each spilling onto the block before it,
// the first block's store exact.
template <bool backward>
__attribute__((target("ssse3"))) void transpose_run(uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3,
                                                    const uint8_t* s, ptrdiff_t step, int blocks, bool load_all,
                                                    bool store_all) {
  const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  // Forward: the 12 bytes first; backward: last, stored 4 bytes before the block.
  const __m128i narrow = backward ? _mm_setr_epi8(-1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14)
                                  : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  for (int i = 0; i < blocks; ++i) {
    const int k = backward ? blocks - 1 - i : i;
    const uint8_t* b = s + 4 * k * step;
    __m128i a0, a1, a2, a3;
    if (load_all) {
      a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
      a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + step));
      a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * step));
      a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 3 * step));
    } else {
      a0 = load12(b);
      a1 = load12(b + step);
      a2 = load12(b + 2 * step);
      a3 = load12(b + 3 * step);
    }
    a0 = _mm_shuffle_epi8(a0, widen);
    a1 = _mm_shuffle_epi8(a1, widen);
    a2 = _mm_shuffle_epi8(a2, widen);
    a3 = _mm_shuffle_epi8(a3, widen);
    const __m128i t0 = _mm_unpacklo_epi32(a0, a1), t1 = _mm_unpacklo_epi32(a2, a3);
    const __m128i t2 = _mm_unpackhi_epi32(a0, a1), t3 = _mm_unpackhi_epi32(a2, a3);
    __m128i c[4] = {_mm_shuffle_epi8(_mm_unpacklo_epi64(t0, t1), narrow),
                    _mm_shuffle_epi8(_mm_unpackhi_epi64(t0, t1), narrow),
                    _mm_shuffle_epi8(_mm_unpacklo_epi64(t2, t3), narrow),
                    _mm_shuffle_epi8(_mm_unpackhi_epi64(t2, t3), narrow)};
    uint8_t* const d[4] = {d0 + 12 * ptrdiff_t(k), d1 + 12 * ptrdiff_t(k), d2 + 12 * ptrdiff_t(k),
                           d3 + 12 * ptrdiff_t(k)};
    if (backward ? k > 0 : store_all || k + 1 < blocks) {
      for (int j = 0; j < 4; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(d[j] - (backward ? 4 : 0)), c[j]);
    } else {
      for (int j = 0; j < 4; ++j) store12(d[j], backward ? _mm_srli_si128(c[j], 4) : c[j]);
    }
  }
}

// dst := src turned a quarter (left: source (x, y) to (y, W - 1 - x); right: to
// (H - 1 - y, x)); dst is H x W. Destination rows are cut into bands for the workers; a
// band into tiles of `tile` destination columns, a tile into groups of four destination
// rows, a group into blocks of 4 x 4 pixels.
template <bool left>
void turn_into(const Rows& src, const Rows& dst) {
  const int W = src.width, H = src.height;
  const bool wide = has_ssse3();
  // Source pixel feeding destination (x', y'), and the step to the next x'.
  auto source = [src, W, H](int x, int y) {
    return left ? src.row(x) + ptrdiff_t(W - 1 - y) * 3 : src.row(H - 1 - x) + ptrdiff_t(y) * 3;
  };
  const ptrdiff_t step = left ? src.stride : -src.stride;
  auto edge = [W](int y) { return left ? y == 0 : y == W - 1; };
  for_bands(dst.height, int64_t(W) * H * 3, [=](int b, int e) {
    for (int x0 = 0; x0 < dst.width; x0 += tile) {
      const int count = std::min(dst.width - x0, tile);
      int y = b;
      if (wide)
        for (; y + 4 <= e; y += 4) {
          // The block's source rows run down (or up) a strip of four source columns,
          // which become the four destination rows, in reverse order for the left turn.
          const int column = left ? W - 4 - y : y;
          const bool load_all = column + 6 <= W;
          uint8_t* d[4];
          for (int c = 0; c < 4; ++c) d[c] = dst.row(left ? y + 3 - c : y + c) + ptrdiff_t(x0) * 3;
          const int k = count / 4 * 4;
          // The right turn reads the source from the bottom up: its blocks go backward.
          transpose_run<!left>(d[0], d[1], d[2], d[3], source(x0, left ? y + 3 : y), step, k / 4, load_all,
                               x0 + k + 2 <= dst.width);
          if (k < count)
            for (int j = 0; j < 4; ++j)
              column_to_row(dst.row(y + j) + ptrdiff_t(x0 + k) * 3, source(x0 + k, y + j), step, count - k,
                            edge(y + j));
        }
      for (; y < e; ++y)
        column_to_row(dst.row(y) + ptrdiff_t(x0) * 3, source(x0, y), step, count, edge(y));
    }
  });
}

// Quarter turns with AVX-512 byte permutes: blocks of 16 x 16 pixels moved through
// registers as 16 x 16 lanes of 32 bits, transposed in four rounds. The first round takes
// the pixels straight from two source rows (48 bytes each, widened to a lane a pixel by the
// same permute) and the last puts them straight into 48-byte destination rows. The source
// is walked forward, down strips of `strip` blocks (a few cache lines of each source row),
// so each destination row is written in runs that fill its cache lines one after the
// other. Loads and stores are masked to the 48 bytes: nothing outside the pixels is read
// or written.
struct Turn_masks {
  // first[half]: lane j of 128-bit lane L takes pixel 4 L + 2 half + j / 2 of source row
  // j % 2 of the pair (64 + for the second row); the fourth byte of a lane is not used.
  alignas(64) int8_t first[2][64];
  // last[half]: bytes 3i + c of a destination row from lanes of the two registers of the
  // last round, 128-bit lanes 0 and 2 (half 0) or 1 and 3 (half 1) of each.
  alignas(64) int8_t last[2][64];
  constexpr Turn_masks() : first(), last() {
    for (int half = 0; half < 2; ++half) {
      for (int p = 0; p < 16; ++p) {
        const int L = p / 4, j = p % 4, pixel = 4 * L + 2 * half + j / 2;
        for (int c = 0; c < 4; ++c) first[half][4 * p + c] = int8_t(64 * (j % 2) + 3 * pixel + (c < 3 ? c : 2));
      }
      for (int b = 0; b < 64; ++b) {
        const int i = b < 48 ? b / 3 : 0, c = b < 48 ? b % 3 : 0;
        const int lane = i / 4, from_second = lane / 2;
        const int dword = 4 * (2 * (lane % 2) + half) + i % 4;
        last[half][b] = int8_t(64 * from_second + 4 * dword + c);
      }
    }
  }
};
constexpr Turn_masks turn_masks{};
constexpr __mmask64 pixels_16 = (__mmask64(1) << 48) - 1;

// Source rows s, s + step, ... (16 of them, 16 pixels each) to destination rows d + c *
// dstep (c = 0..15: source column c), each 16 pixels; `reverse` puts the source rows in the
// destination in the other order.
template <bool reverse>
__attribute__((target(ONDRELLE_AVX512_BYTES_TARGET))) inline void transpose_16(const uint8_t* s, ptrdiff_t step,
                                                                                 uint8_t* d, ptrdiff_t dstep) {
  __m512i a[16], b[16];
  for (int r = 0; r < 16; ++r) a[reverse ? 15 - r : r] = _mm512_maskz_loadu_epi8(pixels_16, s + r * step);
  // a[r]: the 48 bytes of row r. After the first round b[r], r even, holds in 128-bit lane
  // L the pixels (4L, r), (4L, r + 1), (4L + 1, r), (4L + 1, r + 1); b[r + 1] columns
  // 4L + 2 and 4L + 3.
  const __m512i first0 = _mm512_loadu_si512(turn_masks.first[0]), first1 = _mm512_loadu_si512(turn_masks.first[1]);
  for (int r = 0; r < 16; r += 2) {
    b[r] = _mm512_permutex2var_epi8(a[r], first0, a[r + 1]);
    b[r + 1] = _mm512_permutex2var_epi8(a[r], first1, a[r + 1]);
  }
  for (int r = 0; r < 16; r += 4)
    for (int k = 0; k < 2; ++k) {
      a[r + k] = _mm512_unpacklo_epi64(b[r + k], b[r + k + 2]);
      a[r + k + 2] = _mm512_unpackhi_epi64(b[r + k], b[r + k + 2]);
    }
  // Each 128-bit lane now holds a 4 x 4 block transposed; the blocks themselves are moved.
  for (int r = 0; r < 16; r += 8)
    for (int k = 0; k < 4; ++k) {
      b[r + k] = _mm512_shuffle_i32x4(a[r + k], a[r + k + 4], 0x88);
      b[r + k + 4] = _mm512_shuffle_i32x4(a[r + k], a[r + k + 4], 0xDD);
    }
  // The last round, narrowed: column 4 (k / 4) + j from b[k] and b[k + 8] (half 0) and
  // column 8 + 4 (k / 4) + j (half 1), j being 0, 2, 1, 3 for k % 4 = 0 to 3.
  const __m512i last0 = _mm512_loadu_si512(turn_masks.last[0]), last1 = _mm512_loadu_si512(turn_masks.last[1]);
  for (int k = 0; k < 8; ++k) {
    const int c = 4 * (k / 4) + (k % 4 == 1 ? 2 : k % 4 == 2 ? 1 : k % 4);
    _mm512_mask_storeu_epi8(d + c * dstep, pixels_16, _mm512_permutex2var_epi8(b[k], last0, b[k + 8]));
    _mm512_mask_storeu_epi8(d + (c + 8) * dstep, pixels_16, _mm512_permutex2var_epi8(b[k], last1, b[k + 8]));
  }
}

template <bool left>
void turn_wide(const Rows& src, const Rows& dst) {
  const int W = src.width, H = src.height;
  const int blocks = W / 16;
  constexpr int strip = 4;  // blocks side by side, walked down together
  constexpr int ahead = 32;  // rows: two steps of blocks
  auto move_pixel = [src, dst, W, H](int x, int y) {
    copy_pixel(left ? dst.row(W - 1 - x) + ptrdiff_t(y) * 3 : dst.row(x) + ptrdiff_t(H - 1 - y) * 3,
               src.row(y) + ptrdiff_t(x) * 3);
  };
  for_bands(blocks + (W % 16 ? 1 : 0), int64_t(W) * H * 3, [=](int b, int e) {
    const int full = std::min(e, blocks);
    for (int g = b; g < full; g += strip) {
      const int g_end = std::min(g + strip, full);
      int y = 0;
      const size_t strip_bytes = size_t(g_end - g) * 48;
      for (; y + 16 <= H; y += 16) {
        // The lines that the blocks two steps down will read and write: the processor's own
        // fetching does not follow sixteen source rows far apart, nor the 64 destination
        // rows written a piece at a time.
        if (y + ahead + 16 <= H) {
          for (int r = 0; r < 16; ++r) {
            const uint8_t* line = src.row(y + ahead + r) + ptrdiff_t(g) * 48;
            for (size_t o = 0; o < strip_bytes; o += 64) __builtin_prefetch(line + o);
            __builtin_prefetch(line + strip_bytes - 1);
          }
          for (int c = 16 * g; c < 16 * g_end; ++c)
            __builtin_prefetch(left ? dst.row(W - 1 - c) + ptrdiff_t(y + ahead) * 3
                                    : dst.row(c) + ptrdiff_t(H - 16 - y - ahead) * 3,
                               1);
        }
        for (int k = g; k < g_end; ++k) {
          const int x = 16 * k;
          // Source column x + c goes to destination row W - 1 - x - c (left) or x + c
          // (right); source rows y.. to columns y.. (left) or H - 16 - y.. (right).
          if (left)
            transpose_16<false>(src.row(y) + ptrdiff_t(x) * 3, src.stride, dst.row(W - 1 - x) + ptrdiff_t(y) * 3,
                                -dst.stride);
          else
            transpose_16<true>(src.row(y) + ptrdiff_t(x) * 3, src.stride,
                               dst.row(x) + ptrdiff_t(H - 16 - y) * 3, dst.stride);
        }
      }
      for (; y < H; ++y)
        for (int x = 16 * g; x < 16 * g_end; ++x) move_pixel(x, y);
    }
    if (e > blocks)
      for (int y = 0; y < H; ++y)
        for (int x = 16 * blocks; x < W; ++x) move_pixel(x, y);
  });
}

// The reusable destination, or `turned`, sized H x W for the turn of `picture`.
template <bool left>
void turn_copy(TBitmap& picture, TBitmap& turned) {
  const Rows src = bind(picture);
  if (!src.first) return;
  if (turned.Width() != src.height || turned.Height() != src.width || turned.PixelFormat() != pf24bit)
    fresh_unfilled_24bit(turned, src.height, src.width);
  if (has_avx512_bytes())
    turn_wide<left>(src, bind(turned));
  else
    turn_into<left>(src, bind(turned));
}

template <bool left>
void quarter_turn(TBitmap& picture) {
  if (empty(picture)) return;
  // Before the picture is touched: the turned rows may need more padding.
  check_picture_size(uint64_t(picture.Height()), uint64_t(picture.Width()), pf24bit);
  turn_copy<left>(picture, scratch_bitmap());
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
    out[o] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], base::planes::mask(mirror_masks.m[o][0])),
                                       _mm_shuffle_epi8(v[1], base::planes::mask(mirror_masks.m[o][1]))),
                          _mm_shuffle_epi8(v[2], base::planes::mask(mirror_masks.m[o][2])));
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

}  // namespace

void rotation_a_gauche(TBitmap& picture) { quarter_turn<true>(picture); }
void rotation_a_droite(TBitmap& picture) { quarter_turn<false>(picture); }

void copie_tournee_a_droite(TBitmap& picture, TBitmap& turned) {
  if (empty(picture)) {
    bind(picture);
    turned.SetPixelFormat(pf24bit);
    turned.SetSize(picture.Height(), picture.Width());
    return;
  }
  turn_copy<false>(picture, turned);
}

void turn_upright(TBitmap& picture, int orientation) {
  if (orientation < 2 || orientation > 8 || empty(picture)) return;
  switch (orientation) {
    case 2: mirroir_horizontal(picture); return;
    case 3: rotation_180(picture); return;
    case 4: mirroir_vertical(picture); return;
    default: break;
  }
  // Into memory of its own, not the shared destination: pictures are read on several
  // threads at once (the pictures read ahead, a batch of files).
  check_picture_size(uint64_t(picture.Height()), uint64_t(picture.Width()), pf24bit);
  TBitmap turned;
  if (orientation == 8) turn_copy<true>(picture, turned);
  else turn_copy<false>(picture, turned);
  picture.Swap(turned);
  // The transposes are a quarter turn clockwise and a mirror.
  if (orientation == 5) mirroir_horizontal(picture);
  if (orientation == 7) mirroir_vertical(picture);
}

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

}  // namespace picture_turns
