// A bitmap pasted from the clipboard: the packed device-independent bitmap (CF_DIB: an
// info header, its colour table or masks, then the pixels) that another program put
// there. Portable, so that tests and fuzzing reach it without a clipboard.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/TBitmap.h"

// Decodes a packed DIB into `bitmap` as the picture a paste makes: 32 bits per pixel,
// blue, green, red and a zero fourth byte (an alpha of the source is dropped). Every
// header a BMP file may carry is read (the 12-byte core header included). A DIB with
// no pixels, a lying header or pixel data cut short throws EBitmapError and leaves
// `bitmap` exactly as it was.
// At most `max_pixels` pixels are accepted, as for a file.
void decode_clipboard_dib(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels = max_picture_pixels);

// What a copy leaves on the clipboard, made from the copy kept at the moment of copying
// (only when a reader asks for it). The bitmap the screen's 32-bit bitmaps turn into: a
// 40-byte header, BI_BITFIELDS with the masks of blue-green-red pixels, rows bottom-up,
// the fourth byte zero. The size is 0 for a picture too large to put in one block.
size_t copied_dib_size(const TBitmap& copied);
void write_copied_dib(const TBitmap& copied, uint8_t* out);

// The copy kept for the clipboard: the part of `picture` (a rectangle inside it) in the
// picture's own pixel format where rows can be cut bytewise (24 and 32 bits), laid out as
// 32 bits otherwise. Reuses `kept`'s memory when it already has that size and format.
void keep_copied_part(const TBitmap& picture, int left, int top, int width, int height, TBitmap& kept);

// The picture a paste of the kept copy makes, the same as reading back its DIB would give:
// 32 bits per pixel, the fourth byte zero.
void paste_of_copy(const TBitmap& copied, TBitmap& pasted);
