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
