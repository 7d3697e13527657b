// The chrominance chart's pixels: hue down, lightness across, at one saturation.
// Portable; the panel paints the result, the benchmark and the tests call it directly.
#pragma once
#include <cstdint>
#include "image/U_fast_bitmap.h"

// The grid point of cell coordinate v: nearest(v / g) * g (halves to even), at most last.
int32_t chart_cell_origin(int32_t v, int32_t granularite, int32_t last);

// The grey of a colour in grey mode: (2 red + 5 green + blue) div 8 in all three bytes.
uint32_t chart_grey(uint32_t c);

// Writes every pixel of the bound bitmap: the pixel (x, y) takes
// hls_to_color(yq / H1 * 360, xq / W1, saturation) of its cell's grid point (xq, yq),
// bit for bit, then the grey of it in grey mode. Needs a bitmap at least 2 x 2 pixels;
// smaller ones are left as they are.
void fill_chrominance_chart(const TFast_bitmap& chart, int32_t granularite, double saturation,
                            bool monochrome);
