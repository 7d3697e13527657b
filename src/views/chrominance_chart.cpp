// The chart repaints on every mouse move over it, so the conversion is taken apart:
// what hls_to_rgb derives from the lightness depends only on the column, what it derives
// from the hue only on the row, and each pixel is left with one multiply, one add and one
// rounding. The operations and their order are those of hls_to_color (built without fused
// multiply-adds, like it), so the colours are the same to the bit.
#include "views/chrominance_chart.h"

#include <cstring>
#include <vector>

#include "image/hls_rvb.h"

namespace {

// nearest(x * 255) AND 0xFF, as hls_to_color computes each byte.
inline uint8_t channel_byte(double x) { return uint8_t(nearest(x * 255.0)); }

struct chart_column {
  double M, m1, Mk;  // as in hls_to_rgb for this column's lightness
  uint8_t M_byte, m1_byte;
  bool black;  // M <= 0
};

struct chart_row {
  int sextant;
  double f;
};

}  // namespace

int32_t chart_cell_origin(int32_t v, int32_t granularite, int32_t last) {
  const int32_t q = nearest(double(v) / double(granularite)) * granularite;
  return q < last ? q : last;
}

uint32_t chart_grey(uint32_t c) {
  const uint32_t v = (2 * (c & 0xFF) + 5 * ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 8;
  return v | (v << 8) | (v << 16);
}

void fill_chrominance_chart(const TFast_bitmap& chart, int32_t granularite, double saturation,
                            bool monochrome) {
  const int32_t w = chart.width, h = chart.height;
  const int32_t W1 = w - 1, H1 = h - 1;
  if (W1 <= 0 || H1 <= 0 || granularite <= 0) return;
  const double s = saturation;

  std::vector<chart_column> columns(static_cast<size_t>(w));
  for (int32_t x = 0; x < w; ++x) {
    const double l = double(chart_cell_origin(x, granularite, W1)) / double(W1);
    chart_column& c = columns[size_t(x)];
    c.M = l <= 0.5 ? l * (s + 1.0) : (l + s) - l * s;
    c.black = c.M <= 0;
    if (c.black) continue;
    c.m1 = (l + l) - c.M;
    const double k = (c.M - c.m1) / c.M;
    c.Mk = c.M * k;
    c.M_byte = channel_byte(c.M);
    c.m1_byte = channel_byte(c.m1);
  }

  int32_t previous_yq = -1;
  uint8_t* previous_row = nullptr;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = chart.address(0, y);
    const int32_t yq = chart_cell_origin(y, granularite, H1);
    if (yq == previous_yq) {  // same grid row as the line above: same pixels
      std::memcpy(row, previous_row, size_t(w) * 3);
      continue;
    }
    previous_yq = yq;
    previous_row = row;

    const double hue = double(yq) / double(H1) * 360.0;
    double hh = hue == 360 ? 0 : hue / 360.0;
    hh = hh * 6.0;
    chart_row r;
    r.sextant = int(hh);
    r.f = hh - r.sextant;
    if (r.sextant == 6) r.sextant = 0;

    // Bytes of one pixel in memory order: blue, green, red.
    auto put = [&](uint8_t* p, uint8_t red, uint8_t green, uint8_t blue) {
      if (monochrome) {
        const uint8_t v = uint8_t((2u * red + 5u * green + blue) / 8u);
        red = green = blue = v;
      }
      p[0] = blue;
      p[1] = green;
      p[2] = red;
    };
    uint8_t* p = row;
    for (int32_t x = 0; x < w; ++x, p += 3) {
      const chart_column& c = columns[size_t(x)];
      if (c.black) {
        p[0] = p[1] = p[2] = 0;
        continue;
      }
      const double v = c.Mk * r.f;
      switch (r.sextant) {
        case 0: put(p, c.M_byte, channel_byte(c.m1 + v), c.m1_byte); break;
        case 1: put(p, channel_byte(c.M - v), c.M_byte, c.m1_byte); break;
        case 2: put(p, c.m1_byte, c.M_byte, channel_byte(c.m1 + v)); break;
        case 3: put(p, c.m1_byte, channel_byte(c.M - v), c.M_byte); break;
        case 4: put(p, channel_byte(c.m1 + v), c.m1_byte, c.M_byte); break;
        case 5: put(p, c.M_byte, c.m1_byte, channel_byte(c.M - v)); break;
        default: p[0] = p[1] = p[2] = 0;
      }
    }
  }
}
