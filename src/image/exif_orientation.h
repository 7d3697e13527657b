// The orientation a camera records in a JPEG file's EXIF block, and the turn or mirror
// that shows the stored pixels upright. Portable (no windows.h); every offset read from
// the file is checked against the bytes actually there.
#pragma once
#include <cstddef>
#include <cstdint>

#include "TBitmap.h"

// The EXIF orientation of a whole JPEG file: 1 to 8, or 0 when the file has no EXIF
// block before its first scan, when the block or its first directory is malformed, or
// when the value is outside 1..8. Only the first EXIF block counts.
int jpeg_exif_orientation(const uint8_t* data, size_t size);

// The same over the payload of one APP1 segment (after its length bytes), which must
// start with "Exif\0\0" and hold a TIFF header and its first directory.
int exif_block_orientation(const uint8_t* data, size_t size);

// Makes a picture stored with `orientation` upright (any other value leaves it alone):
//   1 as stored                 5 transposed: (x, y) -> (y, x)
//   2 mirrored left-right       6 a quarter turn clockwise
//   3 a half turn               7 transposed the other way: (x, y) -> (H-1-y, W-1-x)
//   4 mirrored top-bottom       8 a quarter turn counter-clockwise
// Values 5 to 8 exchange width and height. The picture becomes 24 bits per pixel. Throws
// std::bad_alloc, leaving the picture as it was, when the new pixels cannot be had.
void apply_exif_orientation(TBitmap& picture, int orientation);
