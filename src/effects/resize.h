// Resizing a picture to any size: Lanczos-3 (sinc windowed by sinc, three lobes), applied
// separably over the source pixels. For a reduction the kernel is stretched by the ratio,
// so every source pixel weighs in and nothing above the new size's Nyquist frequency comes
// through as moiré; for an enlargement it interpolates between the source pixels. The
// same positions and weights as ImageMagick's -filter Lanczos -resize.
#pragma once
#include <cstdint>
#include <string>

#include "image/TBitmap.h"

namespace effects {

// picture := picture resized to width x height (24 bits per pixel). The result is held to
// the picture limits before anything is allocated (EBitmapError, too_large);
// the picture is changed only when the whole result is made. False, the picture left
// alone, when the size is already that one; sides must be at least 1.
bool redimensionner(TBitmap& picture, int width, int height);
// result := source resized to width x height, as above; `source` is only read (made 24
// bits per pixel) and must not be `result`.
void redimensionner_depuis(TBitmap& source, int width, int height, TBitmap& result);

}  // namespace effects

// What a person asks for, in the dialog or on ondrelle-cli's command line, turned into a
// size. Portable arithmetic, kept apart from the windows that ask.
struct resize_size {
  int width = 0;
  int height = 0;
};

// A side in percent of `side`, to the nearest pixel, at least 1.
int percent_of(int side, double percent);
// The other side that keeps the proportions of a W x H picture for a new `side` along the
// first one (W when `from_width`), to the nearest pixel, at least 1.
int proportional_side(int W, int H, int side, bool from_width);

// ondrelle-cli's value for a W x H picture: "WxH" (or with "×"), "Wx" or "xH" for one side
// with the other in proportion, or "P%" for both sides. False for anything else, zero or
// negative sides, or a size beyond 2^31 - 1 pixels a side.
bool parse_resize_request(const std::string& text, int W, int H, resize_size& out);

// The bytes a W x H picture takes at 24 bits per pixel (rows padded to 4 bytes), and that
// amount as the dialog shows it: "72,0 Mo", "1,5 Ko", "640 octets".
uint64_t picture_bytes(int width, int height);
std::wstring memory_text(uint64_t bytes);

// The resize dialog's fields as the person typed them, read: the two sides in pixels (a
// whole number) or in percent of the picture's sides (a decimal number, comma or point).
struct resize_form {
  bool valid = false;      // both fields readable and the result within the picture limits
  resize_size size;        // when both fields are readable
  std::wstring summary;    // what the dialog shows under the fields
};
resize_form read_resize_form(int W, int H, bool percent, const std::wstring& width_text,
                             const std::wstring& height_text);
// With the proportions kept, the text the other field takes when one field changes to
// `changed` (the width when `changed_is_width`); empty when `changed` cannot be read.
std::wstring proportional_field(int W, int H, bool percent, const std::wstring& changed, bool changed_is_width);
// A field's text for a side when the dialog changes between pixels and percent.
std::wstring field_text(int W_or_H, int side, bool percent);
