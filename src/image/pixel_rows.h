// Reading one row of pixels in any pixel format, for the format conversions of TBitmap and
// for the writers of picture files alike, so that both see the same colour in every pixel.
#pragma once
#include <cstdint>
#include <vector>

#include "image/TBitmap.h"

// A 5- or 6-bit channel widened by bit replication (31 -> 255, 16 -> 132).
inline unsigned widen5(unsigned v) { return v << 3 | v >> 2; }
inline unsigned widen6(unsigned v) { return v << 2 | v >> 4; }

// Palette index of pixel x in a row of 1, 4 or 8 bits per pixel.
inline unsigned palette_index_at(const uint8_t* row, int x, int bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    default: return row[x];
  }
}

// Calls put(x, colour) for pixels 0..count-1 of a row of format f, colours as 0x00BBGGRR.
// An index beyond the palette reads as black; the fourth byte of 32-bit pixels is not read.
template <class Put>
void for_each_colour_of_row(const uint8_t* row, int count, TPixelFormat f, const std::vector<uint32_t>& palette,
                            Put&& put) {
  auto rgb = [](unsigned r, unsigned g, unsigned b) { return uint32_t(r | g << 8 | b << 16); };
  switch (f) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
      const int bits = TBitmap::BitsPerPixel(f);
      for (int x = 0; x < count; ++x) {
        const unsigned i = palette_index_at(row, x, bits);
        put(x, i < palette.size() ? palette[i] : 0u);
      }
      break;
    }
    case pf15bit:
      for (int x = 0; x < count; ++x) {
        const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
        put(x, rgb(widen5((v >> 10) & 31), widen5((v >> 5) & 31), widen5(v & 31)));
      }
      break;
    case pf16bit:
      for (int x = 0; x < count; ++x) {
        const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
        put(x, rgb(widen5((v >> 11) & 31), widen6((v >> 5) & 63), widen5(v & 31)));
      }
      break;
    case pf32bit:
      for (int x = 0; x < count; ++x) put(x, rgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]));
      break;
    default:
      for (int x = 0; x < count; ++x) put(x, rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
  }
}
