// The picture's pixels for the image view: each visible screen pixel takes the picture
// pixel nearest to its centre (rows and columns are dropped or repeated, never blended).
// Only the part of the picture's rectangle inside the client area is computed, so a paint
// costs the same at every zoom. Portable.
#pragma once
#include <cstdint>
#include <vector>

#include "image/TBitmap.h"
#include "views/view_geometry.h"

// The part of the picture's rectangle inside the client area (empty when none).
view_box visible_part(const view_rect64& image, int32_t client_right, int32_t client_bottom);

// The picture column (or row) shown at offset u of a rectangle `shown` pixels wide for a
// picture `picture` pixels wide: floor((u + 1/2) * picture / shown).
int32_t picture_index_at(int64_t u, int64_t shown, int32_t picture);

// Whether scale_nearest reads this picture (24 and 32 bits per pixel).
bool scale_nearest_reads(const TBitmap& picture);

// Writes the visible part as top-down rows of 32-bit pixels (blue, green, red, 0),
// visible.right - visible.left wide, into `out`. False (nothing written) for a pixel
// format it does not read or an empty picture.
bool scale_nearest(const TBitmap& picture, const view_rect64& image, const view_box& visible, uint32_t* out);

// The picture reduced (or enlarged) to out_w x out_h by area averaging: each output pixel
// is the mean of the picture pixels its area covers, each weighted by the part of it that
// is covered. Written as top-down rows of 32-bit pixels (blue, green, red, 0). Every pixel
// format is read. False (nothing written) for an empty picture or size; a size whose
// pixels would not fit memory throws std::bad_alloc from `out`.
bool scale_area_average(const TBitmap& picture, int32_t out_w, int32_t out_h, std::vector<uint32_t>& out);
