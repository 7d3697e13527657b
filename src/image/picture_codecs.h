// Inside the picture-file layer: the encoders and the shared file steps.
#pragma once
#include <cstdio>
#include <string>
#include "TBitmap.h"

// Each writes the whole file to `out` or throws EBitmapError.
void encode_bmp(const TBitmap& bitmap, FILE* out);
void encode_jpeg(const TBitmap& bitmap, FILE* out);
void encode_png(const TBitmap& bitmap, FILE* out);
void encode_gif(const TBitmap& bitmap, FILE* out);
void encode_webp(const TBitmap& bitmap, FILE* out);
void encode_tiff(const TBitmap& bitmap, FILE* out);

// Writes through `encode` into a new file beside `utf8_path`, then puts it in place.
void write_picture_file(const std::string& utf8_path, const TBitmap& bitmap,
                        void (*encode)(const TBitmap&, FILE*));

// Throws EBitmapError when the picture is empty or larger than `max_pixels`.
void check_picture_size(uint64_t width, uint64_t height, uint64_t max_pixels);
