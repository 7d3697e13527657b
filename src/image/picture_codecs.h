// Inside the picture-file layer: the encoders and the shared file steps.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include "TBitmap.h"
#include "image/picture_file_io.h"
#include "image/picture_info.h"

// Each writes the whole file to `out` or throws EBitmapError; with `metadata`, the blocks
// the format can carry go in its own places (GIF carries none).
void encode_bmp(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata = nullptr);
void encode_jpeg(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata = nullptr);
void encode_png(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata = nullptr);
void encode_gif(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata = nullptr);
void encode_webp(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata = nullptr);
void encode_tiff(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata = nullptr);
// With `metadata`, its EXIF and XMP blocks are written in boxes beside the picture.
void encode_jxl(const TBitmap& bitmap, FILE* out, bool lossless, const picture_metadata* metadata = nullptr);
// A JPEG file's own coded data into a JPEG XL file from which that JPEG is rebuilt byte for
// byte. False, with nothing written, when the JPEG cannot be carried that way.
bool encode_jxl_from_jpeg(const uint8_t* jpeg, size_t size, FILE* out);

// The cause of a libjpeg failure from its message code (JERR_…): running out of memory
// (backing store included), a failed write (write_failed: the file then tells the rest),
// anything else a damaged file.
failure_cause jpeg_failure_cause(int libjpeg_code);

// decode_png with the direct reader of 8-bit RGB and RGBA files on or off (off: every file
// through libpng); the tests set the two side by side.
void decode_png_as(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, bool direct,
                   picture_info* info = nullptr);

// encode_jpeg with the way of coding chosen: `strip_rows` 0 codes the whole picture in one
// libjpeg call; otherwise strips of that many rows (rounded up to a multiple of 16) are
// coded on every thread the machine has and joined. Both write the same bytes; encode_jpeg
// picks by the picture's size, and the tests set the two side by side.
void encode_jpeg_as(const TBitmap& bitmap, FILE* out, int strip_rows, const picture_metadata* metadata = nullptr);

// encode_webp with the coding forced lossless (a picture opened from a lossless WebP keeps
// every value when saved as WebP again), whatever its number of colours.
void encode_webp_lossless(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata = nullptr);

// Writes through `encode` into a new file beside `utf8_path`, then puts it in place.
void write_picture_file(const std::string& utf8_path, const TBitmap& bitmap,
                        const std::function<void(FILE*)>& encode);
void write_picture_file(const std::string& utf8_path, const TBitmap& bitmap,
                        void (*encode)(const TBitmap&, FILE*));

// A BMP straight from its file: the header is read and checked before anything else, and
// the rows go straight into the bitmap (same contract as decode_bmp).
void load_bmp_file(picture_io::InputFile& file, TBitmap& bitmap, uint64_t max_pixels = max_picture_pixels,
                   picture_info* info = nullptr);
