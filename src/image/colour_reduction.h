// Reducing a picture to a palette of at most 256 colours, for formats that store indices.
// Portable (no windows.h).
#pragma once
#include <cstdint>
#include <vector>

#include "TBitmap.h"

// The picture's distinct colours (0xRRGGBB, in order of first appearance, top row first)
// when there are at most `limit` of them; false as soon as there are more. With `indices`
// (room for every pixel) and a limit of 256 at most, each pixel's position in `colours` is
// written there too, top row first, as the colours are found.
bool distinct_colours(const TBitmap& picture, size_t limit, std::vector<uint32_t>& colours,
                      uint8_t* indices = nullptr);

// A few colours (0xRRGGBB) and a number for each, found in constant time: open addressing
// in a table made once for the largest count it will hold, so nothing is allocated while
// pixels are looked up.
class Colour_table {
 public:
  explicit Colour_table(size_t most);
  // The number stored for `colour`, or -1.
  int find(uint32_t colour) const {
    for (size_t i = slot_of(colour);; i = (i + 1) & mask_) {
      if (keys_[i] == colour) return values_[i];
      if (keys_[i] == empty) return -1;
    }
  }
  // Stores `value` for a colour not yet there; the caller keeps within `most` colours.
  void add(uint32_t colour, int value);

 private:
  static constexpr uint32_t empty = 0xFFFFFFFFu;  // no 0xRRGGBB colour
  size_t slot_of(uint32_t colour) const { return size_t((colour * 2654435761u) >> shift_) & mask_; }
  std::vector<uint32_t> keys_;
  std::vector<int> values_;
  size_t mask_;
  int shift_;
};

// A palette of at most `size` colours (0xRRGGBB) chosen for the picture: a median cut of
// its colour histogram (6 bits per channel) that splits where the squared error falls
// most, then a few rounds of k-means on the same histogram.
std::vector<uint32_t> reduced_palette(const TBitmap& picture, size_t size);

// Maps rows of blue-green-red pixels, top row first, to indices of `palette` with
// Floyd-Steinberg error diffusion (serpentine: the scan turns at each row end, so errors
// do not all drift one way). One row at a time, so a whole index picture is never held.
class Ditherer {
 public:
  // `remember`: keep the nearest entry of every colour met (a 32 MB table), worth it on
  // large pictures, where the same colours come back millions of times.
  Ditherer(const std::vector<uint32_t>& palette, int width, bool remember = false);
  void map_row(const uint8_t* bgr, uint8_t* indices);

 private:
  size_t nearest(int r, int g, int b) const;  // a position in by_green_
  struct Entry {
    int g, r, b;
    uint8_t index;
  };
  std::vector<Entry> by_green_;     // the palette sorted by green, for a search that stops early
  std::vector<int> error_, next_;   // diffused error (× 16) per pixel and channel, with a margin
  std::vector<uint16_t> known_;     // per 0xRRGGBB colour: position in by_green_ + 1, 0 if not yet known
  int width_;
  bool leftwards_ = false;
};
