// Horizontal gaussian blur: every row is filtered along itself with a trimmed gaussian
// kernel; no vertical pass.
#pragma once
#include <cstdint>

#include "image/TBitmap.h"

// The weights indexed from -100 to +100 (weights[n + 100]); after gaussian_kernel only the
// taps from -half_width to +half_width are used.
struct blur_kernel {
  uint8_t half_width = 0;
  float weights[201] = {};
  float weight(int n) const { return weights[n + 100]; }
};

// Fills the kernel: sampled gaussian, normalised, tails trimmed while their weight stays
// below granularity / (2 max_data), normalised again. The blur uses (8.0, 255.0, 1.0),
// which keeps 49 taps.
void gaussian_kernel(blur_kernel& kernel, double sigma, double max_data, double granularity);

// Replaces one row of 3-byte pixels (last = index of its last pixel) by its filtered
// version: each byte is the sum over the taps, in tap order from -half_width up, of weight
// x byte in double precision, the edge pixel repeated beyond both ends, then truncated to
// 0..255. `work` holds 3 x (last + 1) bytes.
void blur_row(uint8_t* row, int last, blur_kernel kernel, uint8_t* work);

// x of the progress marks of row i of h rows on a view cw pixels wide: cw x (i / (h - 1))
// to the nearest, halves to even (0 for a picture one row high, where nothing is drawn).
int blur_progress_x(int cw, int i, int h);

namespace effects {

// The blur over a whole picture, a band of rows at a time, so that the program can show
// its progress between bands. Binding makes the picture 24 bits per pixel.
class Flou_gaussien {
 public:
  explicit Flou_gaussien(TBitmap& picture);
  int rows() const { return height_; }
  // Blurs rows [first, end); rows are independent, so the order of the bands is free.
  void run(int first, int end);

 private:
  blur_kernel kernel_;
  uint8_t* first_row_ = nullptr;
  ptrdiff_t stride_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// The whole picture at once.
void flou_gaussien(TBitmap& picture);

}  // namespace effects
