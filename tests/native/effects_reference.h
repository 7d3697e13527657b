// Plain, slow versions of the effects, written pixel by pixel through TFast_bitmap, columns
// outer, with a new bitmap wherever the effect needs one: simple enough to check by reading,
// and far enough from the fast effects' row loops that the two are unlikely to share a fault.
// The fast effects are compared with these.
#pragma once
#include <bitset>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "effects/blur.h"
#include "effects/TFilter_color.h"
#include "image/TBitmap.h"
#include "image/U_fast_bitmap.h"
#include "image/hls_rvb.h"
#include "effects/point_geometry.h"

namespace ref {

// ---- pictures -------------------------------------------------------------------------

inline uint32_t rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// A picture of random colours, w x h, held in format f.
inline std::unique_ptr<TBitmap> random_picture(int w, int h, TPixelFormat f, uint32_t seed) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(w, h);
  std::mt19937 gen(seed);
  // An empty picture skips both the painting and the fourth-byte pass.
  if (w > 0 && h > 0) {
    TFast_bitmap fb;
    fb.attach(*b);
    // A few repeated colours among random ones, so counts and palettes have ties.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) fb.set_pixel(x, y, gen() % 4 == 0 ? (gen() % 5) * 0x333333u : gen() & 0xFFFFFF);
  }
  // The format is changed after painting, so every format starts from the same colours.
  b->SetPixelFormat(f);
  if (f == pf32bit && w > 0 && h > 0)  // fourth bytes that are not zero must not matter
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b->ScanLine(y)[4 * x + 3] = uint8_t(gen());
  return b;
}

// Needs at least one row, with every row as long as the first, since the width is read from
// rows[0].
inline std::unique_ptr<TBitmap> from_rows(const std::vector<std::vector<uint32_t>>& rows) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(int(rows[0].size()), int(rows.size()));
  TFast_bitmap fb;
  fb.attach(*b);
  for (int y = 0; y < fb.height; ++y)
    for (int x = 0; x < fb.width; ++x) fb.set_pixel(x, y, rows[y][x]);
  return b;
}

inline std::unique_ptr<TBitmap> copy_of(const TBitmap& b) {
  auto c = std::make_unique<TBitmap>();
  c->Assign(b);
  return c;
}

// The colours, row by row from the top (binding makes the bitmap 24-bit: pass a copy to
// keep the original's format).
inline std::vector<std::vector<uint32_t>> colours(TBitmap& b) {
  // An empty picture gets a correctly sized table of zeros without being attached.
  std::vector<std::vector<uint32_t>> out(size_t(b.Height()), std::vector<uint32_t>(size_t(b.Width())));
  if (b.Width() == 0 || b.Height() == 0) return out;
  TFast_bitmap fb;
  fb.attach(b);
  for (int y = 0; y < fb.height; ++y)
    for (int x = 0; x < fb.width; ++x) out[y][x] = fb.get_pixel(x, y);
  return out;
}

// ---- one pixel at a time ---------------------------------------------------------------

template <class Rule>
void each_pixel_columns_outer(TBitmap& picture, Rule rule) {
  // Each pixel is read and written in place once, columns outer, so rule only ever sees that
  // pixel's original colour.
  TFast_bitmap fb;
  fb.attach(picture);
  for (int x = 0; x < fb.width; ++x)
    for (int y = 0; y < fb.height; ++y) fb.set_pixel(x, y, rule(fb.get_pixel(x, y)));
}

inline uint32_t grey(int g) { return rgb(g, g, g); }

// A lightness of exactly 0.5 gives black, since only lightness above 0.5 gives white.
inline uint32_t noir_et_blanc(uint32_t c) {
  double h, l, s;
  color_to_hls(c, h, l, s);
  return l > 0.5 ? 0xFFFFFF : 0;
}
inline uint32_t niveau_de_gris(uint32_t c) {
  double h, l, s;
  color_to_hls(c, h, l, s);
  // Lightness 0..1 is scaled to 0..255 and rounded with nearest.
  return grey(nearest(l * 255));
}
// The XOR flips the three colour bytes and leaves the top byte as it is.
inline uint32_t negatif(uint32_t c) { return c ^ 0xFFFFFF; }
inline uint32_t lumiere_en_teinte(uint32_t c) {
  double h, l, s;
  color_to_hls(c, h, l, s);
  // The lightness becomes a hue over 0..360, with lightness and saturation fixed at 0.5 and 1, so
  // every input gives a full colour.
  return hls_to_color(l * 360, 0.5, 1.0);
}
inline uint32_t saturation_en_lumiere(uint32_t c) {
  double h, l, s;
  color_to_hls(c, h, l, s);
  // The saturation, scaled to 0..255 and rounded, becomes a grey level.
  return grey(nearest(s * 255));
}

inline uint32_t filtre(uint32_t c, TFilter_color f) {
  // Unpacks the way rgb packs: red in the low byte, green in the next, blue in the third; rgb(1,
  // 2, 3) is 0x030201.
  const int R = c & 0xFF, G = c >> 8 & 0xFF, B = c >> 16 & 0xFF;
  switch (f) {
    case TFC_rouge: return rgb(R, 0, 0);
    case TFC_vert: return rgb(0, G, 0);
    case TFC_bleu: return rgb(0, 0, B);
    case TFC_jaune: return rgb(R, G, 0);
    case TFC_cyan: return rgb(0, G, B);
    case TFC_magenta: return rgb(R, 0, B);
    // The capped filters use min per channel; taking min with 255 leaves a byte unchanged, so rose
    // keeps R and B and clears G.
    case TFC_orange: return rgb(R, std::min(117, G), 6);
    case TFC_sepia: return rgb(std::min(174, R), std::min(137, G), std::min(100, B));
    case TFC_violet: return rgb(std::min(128, R), 0, std::min(128, B));
    case TFC_rose: return rgb(std::min(255, R), 0, std::min(255, B));
  }
  // A filter value not listed returns the colour unchanged.
  return c;
}

// plate: 0 cyan, 1 magenta, 2 yellow, 3 black.
inline uint32_t film(uint32_t c, int plate, bool modifier) {
  // color_to_cmyk fills the ink amounts, and plate picks one of them.
  double k[4];
  color_to_cmyk(c, k[0], k[1], k[2], k[3]);
  const double x = k[plate];
  // The modifier uses the ink amount itself, otherwise its complement: on the black plate an
  // amount of 0.2 without the modifier gives nearest(204) = 204, a grey of 204.
  const int v = nearest(modifier ? x * 255 : (1 - x) * 255);
  switch (plate) {
    case 0: return rgb(0, v, v);
    case 1: return rgb(v, 0, v);
    case 2: return rgb(v, v, 0);
    default: return rgb(v, v, v);
  }
}

// The films build a new bitmap and copy it back.
inline void film_picture(TBitmap& picture, int plate, bool modifier) {
  // The result is written into a second bitmap of the same size, columns outer, and copied back
  // with Assign.
  TFast_bitmap src;
  src.attach(picture);
  TBitmap made;
  made.SetWidth(src.width);
  made.SetHeight(src.height);
  TFast_bitmap dst;
  dst.attach(made);
  for (int x = 0; x < src.width; ++x)
    for (int y = 0; y < src.height; ++y) dst.set_pixel(x, y, film(src.get_pixel(x, y), plate, modifier));
  picture.Assign(made);
}

// ---- moving pixels ---------------------------------------------------------------------

enum class Turn { left, right, half, mirror_h, mirror_v };

inline void turn(TBitmap& picture, Turn t) {
  TFast_bitmap src;
  src.attach(picture);
  const int W = src.width, H = src.height;
  // Quarter turns swap width and height.
  const bool quarter = t == Turn::left || t == Turn::right;
  TBitmap made;
  made.SetWidth(quarter ? H : W);
  made.SetHeight(quarter ? W : H);
  TFast_bitmap dst;
  dst.attach(made);
  // The vertical mirror runs over rows and reads each pixel from the mirrored row.
  if (t == Turn::mirror_v) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) dst.set_pixel_guarded(x, y, src.get_pixel_guarded(x, H - 1 - y));
  } else {
    for (int x = 0; x < W; ++x)
      for (int y = 0; y < H; ++y) {
        const uint32_t c = src.get_pixel_guarded(x, y);
        switch (t) {
          // Left sends (x, y) to (y, W-1-x). For W=3 and H=2, the top-right pixel (2, 0) lands at
          // (0, 0).
          case Turn::left: dst.set_pixel_guarded(y, W - 1 - x, c); break;
          // Right sends (x, y) to (H-1-y, x), so the top-left pixel lands at the right end of the
          // first row.
          case Turn::right: dst.set_pixel_guarded(H - 1 - y, x, c); break;
          case Turn::half: dst.set_pixel_guarded(W - 1 - x, H - 1 - y, c); break;
          // The horizontal mirror reads from the mirrored column and writes in place of the
          // current pixel.
          default: dst.set_pixel_guarded(x, y, src.get_pixel_guarded(W - 1 - x, y)); break;
        }
      }
  }
  picture.Assign(made);
}

inline void reduce(TBitmap& picture) {
  TFast_bitmap src;
  src.attach(picture);
  TBitmap made;
  // Integer halving drops an odd last row or column: a 5x3 picture gives 2x1.
  made.SetWidth(src.width / 2);
  made.SetHeight(src.height / 2);
  TFast_bitmap dst;
  dst.attach(made);
  for (int i = 0; i < dst.width; ++i)
    for (int j = 0; j < dst.height; ++j) {
      // Each output pixel is made from a 2x2 block.
      const uint32_t p[4] = {src.get_pixel_guarded(2 * i, 2 * j), src.get_pixel_guarded(2 * i + 1, 2 * j),
                             src.get_pixel_guarded(2 * i + 1, 2 * j + 1), src.get_pixel_guarded(2 * i, 2 * j + 1)};
      uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        int sum = 0;
        for (uint32_t c : p) sum += c >> shift & 0xFF;
        // Each channel of the block is averaged and rounded with nearest: 10, 11, 11 and 11 sum to
        // 43, and 43/4 = 10.75 gives 11.
        out |= uint32_t(nearest(sum / 4.0)) << shift;
      }
      dst.set_pixel_guarded(i, j, out);
    }
  picture.Assign(made);
}

// Free rotation of `source` by the accumulated angle A (radians) into `picture`.
inline void free_rotation(TBitmap& source, double A, TBitmap& picture) {
  TFast_bitmap src;
  src.attach(source);
  const int W = src.width, H = src.height;
  const int cx = W / 2, cy = H / 2;
  // The corners turn around the centre (W/2, H/2) at a radius equal to the distance from the
  // origin to that centre.
  const double R = point_distance(0, 0, cx, cy);
  const int corners[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
  int nx[4], ny[4];
  for (int k = 0; k < 4; ++k) {
    const double theta = point_angle(cx, cy, corners[k][0], corners[k][1]) + A;
    nx[k] = nearest(std::cos(theta) * R) + cx;
    // y is taken from cy minus the sine, so y grows downwards on screen.
    ny[k] = cy - nearest(std::sin(theta) * R);
  }
  const int left = std::min(std::min(nx[0], nx[1]), std::min(nx[2], nx[3]));
  const int right = std::max(std::max(nx[0], nx[1]), std::max(nx[2], nx[3]));
  const int top = std::min(std::min(ny[0], ny[1]), std::min(ny[2], ny[3]));
  const int bottom = std::max(std::max(ny[0], ny[1]), std::max(ny[2], ny[3]));
  // The result is sized to the box around the four turned corners.
  const int W2 = right - left, H2 = bottom - top;
  TBitmap made;
  made.SetWidth(W2);
  made.SetHeight(H2);
  TFast_bitmap dst;
  dst.attach(made);
  const int cx2 = W2 / 2, cy2 = H2 / 2;
  // Each result pixel is turned back by -A to find its source pixel; sources outside the picture
  // go through the guarded read.
  const double c = std::cos(-A), s = std::sin(-A);
  // The offsets put the result's centre over the source's. When the box equals the source size and
  // A is 0, sx = i - cx2 + cx2 = i, so every pixel maps to itself.
  const int ox = cx2 - (W2 - W) / 2, oy = cy2 - (H2 - H) / 2;
  for (int i = 0; i < W2; ++i)
    for (int j = 0; j < H2; ++j) {
      const int dx = i - cx2, dy = j - cy2;
      const int sx = nearest(dx * c + dy * s) + ox;
      const int sy = nearest(dx * (-s) + dy * c) + oy;
      dst.set_pixel_guarded(i, j, src.get_pixel_guarded(sx, sy));
    }
  picture.Assign(made);
}

// ---- blur ------------------------------------------------------------------------------

// One row through the kernel into the work row, then copied back.
inline void plain_blur_row(uint8_t* row, int last, const blur_kernel& k, uint8_t* work) {
  // For each pixel, weights from -hw to hw are summed over neighbours, and an index past either
  // end is clamped, so the edge pixels repeat.
  const int hw = k.half_width;
  for (int j = 0; j <= last; ++j) {
    double acc[3] = {0, 0, 0};
    for (int n = -hw; n <= hw; ++n) {
      const double w = k.weight(n);
      int at = j - n;
      if (at < 0) at = 0;
      if (at > last) at = last;
      for (int c = 0; c < 3; ++c) acc[c] += w * double(row[3 * at + c]);
    }
    for (int c = 0; c < 3; ++c) {
      const double t = acc[c];
      // Sums are clamped to 0..255 and otherwise truncated toward zero.
      work[3 * j + c] = t >= 255 ? 255 : t < 0 ? 0 : uint8_t(std::trunc(t));
    }
  }
  // Results go through the work row and are copied back afterwards, so no neighbour is read after
  // it has already been blurred.
  for (int i = 0; i < 3 * (last + 1); ++i) row[i] = work[i];
}

inline void blur(TBitmap& picture) {
  blur_kernel k;
  // The kernel parameters are fixed, so the fast blur must be built with the same ones to be
  // compared.
  gaussian_kernel(k, 8.0, 255.0, 1.0);
  TFast_bitmap fb;
  fb.attach(picture);
  std::vector<uint8_t> work(size_t(fb.width) * 3);
  // Only a horizontal pass is made, reading each scan line at three bytes per pixel after the
  // attach.
  for (int i = 0; i < fb.height; ++i) plain_blur_row(picture.ScanLine(i), fb.width - 1, k, work.data());
}

// ---- colour count ------------------------------------------------------------------------

inline uint32_t count(TBitmap& picture) {
  // A 32-bit picture is read in place with a stride of 4 and its fourth byte ignored; any other
  // format than 24-bit is first converted, which changes the caller's picture.
  const int bytes = picture.PixelFormat() == pf32bit ? 4 : 3;
  if (bytes == 3 && picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);
  // One slot for each pair of byte 2 and byte 1, each with a 256-bit set for byte 0, created only
  // when first needed.
  std::vector<std::unique_ptr<std::bitset<256>>> table(65536);
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* p = picture.ScanLine(y);
    for (int x = 0; x < picture.Width(); ++x, p += bytes) {
      auto& set = table[p[2] * 256 + p[1]];
      if (!set) set = std::make_unique<std::bitset<256>>();
      set->set(p[0]);
    }
  }
  uint32_t total = 0;
  // The total is the count of set bits, which is the number of distinct colours: two pixels
  // differing only in byte 0 share a slot and count as two.
  for (auto& set : table)
    if (set) total += uint32_t(set->count());
  return total;
}

}  // namespace ref
