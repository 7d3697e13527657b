// Turning and mirroring a JPEG file's own coded blocks, so that not one coefficient
// changes (libjpeg-turbo's transform code, as jpegtran uses it), and the save that uses
// it whenever the picture is still the file's own pixels turned or mirrored. Portable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/TBitmap.h"
#include "image/jpeg_metadata.h"
#include "image/picture_file.h"

// The eight ways of laying a picture down again; `right` is a quarter turn clockwise.
enum class jpeg_turn { none, mirror_left_right, mirror_top_bottom, half, transpose, right, left, transverse };

// The one turn that makes the stored pixels of a file with this EXIF orientation upright
// (see apply_exif_orientation); none for 1 and for values outside 1..8.
jpeg_turn turn_for_orientation(int orientation);
// `first`, then `then`.
jpeg_turn combine(jpeg_turn first, jpeg_turn then);
// The turn t with `current` == t(`source`) pixel for pixel (both 24 bits per pixel);
// false when there is none.
bool find_turn(const TBitmap& source, const TBitmap& current, jpeg_turn& found);

// Whether the file's blocks can be turned exactly: false when its width or height is not
// a whole number of blocks where the turn needs it, or when its header is damaged.
bool jpeg_turn_is_exact(const uint8_t* data, size_t size, jpeg_turn turn);

// Writes the file turned by `turn` to `out`: its coefficients moved, not recomputed, and
// its own coding kept (quantisation, sampling, progressive or not). Then `segments`, and
// with `copy_others` the file's own segments that these do not replace (comments, other
// programs' blocks). Throws EBitmapError, also when the turn cannot be exact.
void write_turned_jpeg(const uint8_t* data, size_t size, jpeg_turn turn, const std::vector<jpeg_segment>& segments,
                       bool copy_others, FILE* out);

// Saves the document's picture as save_picture does, with the metadata of the file it was
// opened from (`source`; only the colour profile without `keep_metadata`). When it is
// saved as JPEG, was opened from a JPEG file and its pixels are still that file's own,
// turned, mirrored or as they were, the file's coded blocks are turned instead of the
// picture being coded again: true then. When that cannot be exact (the file changed, a
// size not a whole number of blocks), the picture is coded at quality 90 as always.
// A picture opened from a lossless WebP file and saved as WebP is written lossless,
// whatever its number of colours.
bool save_document_picture(const std::string& utf8_path, const TBitmap& bitmap, PictureKind kind,
                           const picture_info& source, bool keep_metadata = true);
