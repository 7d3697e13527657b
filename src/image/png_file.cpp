// PNG files through libpng: every colour type and bit depth decoded to 24 bits, writing a
// plain 8-bit RGB file (not interlaced, zlib level 3, libpng's adaptive filters).
//
// Transparency (an alpha channel or a tRNS chunk) is flattened onto white: each channel
// becomes (colour × alpha + 255 × (255 − alpha)) / 255, rounded; 16-bit files are
// flattened at 16 bits and then rounded to 8 (v × 255 / 65535). Gamma chunks are not
// applied: the stored values are shown, as most viewers do.
//
// libpng reports errors by a jump out of its own frames: the functions that arm it hold
// only plain data (see jpeg_file.cpp), the C++ objects live in their callers.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>

#include "image/picture_codecs.h"
#include "image/picture_file.h"

namespace {

struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  bool writing = false;
  char message[200] = "";
  const uint8_t* data = nullptr;  // reading from memory
  size_t size = 0, at = 0;
  FILE* out = nullptr;  // writing
  ~PngState() {
    if (writing) png_destroy_write_struct(&png, &info);
    else if (png) png_destroy_read_struct(&png, &info, nullptr);
  }
};

void on_error(png_structp png, png_const_charp message) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", message);
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

void read_memory(png_structp png, png_bytep into, png_size_t length) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  if (s->size - s->at < length) png_error(png, "truncated file");
  std::memcpy(into, s->data + s->at, length);
  s->at += length;
}

constexpr png_alloc_size_t max_chunk_bytes = png_alloc_size_t(16) << 20;

struct Shape {
  png_uint_32 width = 0, height = 0;
  int channels = 0;  // 3 or 4 after the transformations
  int depth = 0;     // 8 or 16
  bool interlaced = false;
  size_t row_bytes = 0;
};

// Reads the header and sets the transformations: everything becomes 8-bit BGR, or RGBA
// (8 or 16 bits) when there is transparency to flatten. Interlaced pictures are read
// pass by pass, each pass's rows as libpng gives them (no interlace handling), so no
// buffer of the whole picture is ever needed.
bool start_reading(PngState* s, Shape* shape, uint64_t max_pixels) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_structp png = s->png;
  png_infop info = s->info;
  png_set_read_fn(png, s, read_memory);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);  // our own pixel limit follows
  // Decompressed text and profiles are held to a bound of their own.
  png_set_chunk_malloc_max(png, max_chunk_bytes);
#ifdef ONDRELLE_FUZZ_IGNORE_CHECKSUMS
  // Fuzzing only: mutated files get past the checksums to the code behind them.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(png, info);
  // Before libpng sizes its row buffers.
  if (uint64_t(png_get_image_width(png, info)) * png_get_image_height(png, info) > max_pixels) {
    std::snprintf(s->message, sizeof s->message, "picture too large");
    return false;
  }
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool transparent = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!transparent) {
    if (depth == 16) png_set_scale_16(png);  // rounds: v × 255 / 65535
    png_set_bgr(png);
  }
  shape->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  png_read_update_info(png, info);
  shape->width = png_get_image_width(png, info);
  shape->height = png_get_image_height(png, info);
  shape->channels = png_get_channels(png, info);
  shape->depth = png_get_bit_depth(png, info);
  shape->row_bytes = png_get_rowbytes(png, info);
  return true;
}

inline uint8_t flatten8(unsigned c, unsigned a) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); }
inline uint8_t flatten16(uint32_t c, uint32_t a) {
  uint32_t v = uint32_t((uint64_t(c) * a + uint64_t(65535) * (65535 - a) + 32767) / 65535);
  return uint8_t((v * 255 + 32895) >> 16);
}

// `count` pixels of one row as libpng gives them (BGR, or RGBA of 8 or 16 bits, big-endian,
// flattened onto white) into the bitmap row `out`, every `step` bytes.
void put_pixels(const uint8_t* in, uint8_t* out, png_uint_32 count, size_t step, const Shape& shape) {
  if (shape.channels == 3) {
    if (step == 3) {
      std::memcpy(out, in, 3 * size_t(count));
      return;
    }
    for (png_uint_32 x = 0; x < count; ++x, in += 3, out += step) std::memcpy(out, in, 3);
  } else if (shape.depth == 8) {
    for (png_uint_32 x = 0; x < count; ++x, in += 4, out += step) {
      out[0] = flatten8(in[2], in[3]);
      out[1] = flatten8(in[1], in[3]);
      out[2] = flatten8(in[0], in[3]);
    }
  } else {
    for (png_uint_32 x = 0; x < count; ++x, in += 8, out += step) {
      uint32_t a = uint32_t(in[6]) << 8 | in[7];
      out[0] = flatten16(uint32_t(in[4]) << 8 | in[5], a);
      out[1] = flatten16(uint32_t(in[2]) << 8 | in[3], a);
      out[2] = flatten16(uint32_t(in[0]) << 8 | in[1], a);
    }
  }
}

// Reads the first row libpng gives (of the first pass that has pixels) into `buffer`,
// before any pixel memory is taken: a file whose data stops at once costs nothing.
bool read_first_row(PngState* s, uint8_t* buffer) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_read_row(s->png, buffer, nullptr);
  return true;
}

// Reads every other row, in file order, through `buffer` (which holds the first row
// already) into `rows` (the bitmap's rows, top first, `padding` bytes cleared after each).
bool read_pixels(PngState* s, const Shape* shape, uint8_t** rows, size_t padding, uint8_t* buffer) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_structp png = s->png;
  const int passes = shape->interlaced ? 7 : 1;
  bool first = true;
  for (int pass = 0; pass < passes; ++pass) {
    png_uint_32 x0 = 0, dx = 1, y0 = 0, dy = 1, count = shape->width, lines = shape->height;
    if (shape->interlaced) {
      x0 = PNG_PASS_START_COL(pass), dx = PNG_PASS_COL_OFFSET(pass);
      y0 = PNG_PASS_START_ROW(pass), dy = PNG_PASS_ROW_OFFSET(pass);
      count = PNG_PASS_COLS(shape->width, pass), lines = PNG_PASS_ROWS(shape->height, pass);
    }
    if (count == 0 || lines == 0) continue;  // libpng skips empty passes too
    for (png_uint_32 j = 0; j < lines; ++j) {
      if (!first) png_read_row(png, buffer, nullptr);
      first = false;
      uint8_t* row = rows[y0 + j * dy];
      put_pixels(buffer, row + 3 * size_t(x0), count, 3 * size_t(dx), *shape);
      std::memset(row + 3 * size_t(shape->width), 0, padding);
    }
  }
  // The rest of the file too: a damaged checksum or a file cut after its pixels is refused.
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

void decode_png(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) throw EBitmapError("not a PNG file");
  // libpng sizes a chunk's buffer by the length the chunk claims, before reading it (a
  // 159-byte file whose text chunk claimed 1.4 GB took that much): no chunk may claim more
  // than the file holds.
  for (size_t at = 8; size - at >= 8;) {
    const uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    if (length > size - at - 8) throw EBitmapError("truncated file");
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
    at += 8 + size_t(length) + std::min<size_t>(4, size - at - 8 - length);
  }
  PngState s;
  s.data = data;
  s.size = size;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
  if (!s.png) throw EBitmapError("out of memory");
  s.info = png_create_info_struct(s.png);
  if (!s.info) throw EBitmapError("out of memory");
  Shape shape;
  if (!start_reading(&s, &shape, max_pixels)) throw EBitmapError(s.message);
  check_picture_size(shape.width, shape.height, pf24bit, max_pixels);
  if (shape.channels != 3 && shape.channels != 4) throw EBitmapError("unexpected PNG layout");

  TBitmap decoded;
  std::vector<uint8_t*> rows;
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(shape.row_bytes);
  } catch (const std::bad_alloc&) {
    throw EBitmapError("out of memory");
  }
  if (!read_first_row(&s, buffer.data())) throw EBitmapError(s.message);
  try {
    // Pages are taken as rows arrive.
    decoded.SetSizeUnfilled(int(shape.width), int(shape.height), pf24bit);
    rows.resize(shape.height);
    for (int y = 0; y < decoded.Height(); ++y) rows[size_t(y)] = decoded.ScanLine(y);
  } catch (const std::bad_alloc&) {
    throw EBitmapError("out of memory");
  }
  const size_t padding = size_t(decoded.RowBytes()) - 3 * size_t(decoded.Width());
  if (!read_pixels(&s, &shape, rows.data(), padding, buffer.data())) throw EBitmapError(s.message);
  bitmap.Swap(decoded);
}

// ---------------------------------------------------------------- writing

namespace {

void write_file(png_structp png, png_bytep data, png_size_t length) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, s->out) != length) png_error(png, "cannot write file");
}
void flush_file(png_structp) {}

// 24- and 32-bit rows go to the coder as they are (blue first; the fourth byte of a
// 32-bit pixel is dropped); others through `row`, 3 × width bytes.
bool write_pixels(PngState* s, const TBitmap* bitmap, uint8_t* row) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_structp png = s->png;
  png_infop info = s->info;
  png_set_write_fn(png, s, write_file, flush_file);
  // zlib level 3: on a 6000 x 4000 photograph a third of the default level's time for
  // about 4 % more bytes.
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, png_uint_32(bitmap->Width()), png_uint_32(bitmap->Height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  const TPixelFormat f = bitmap->PixelFormat();
  if (f == pf32bit) png_set_filler(png, 0, PNG_FILLER_AFTER);
  const bool direct = f == pf24bit || f == pfDevice || f == pf32bit;
  for (int y = 0; y < bitmap->Height(); ++y) {
    if (direct) {
      png_write_row(png, bitmap->ScanLine(y));
    } else {
      bitmap_row_to_bgr(*bitmap, y, row);
      png_write_row(png, row);
    }
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

void encode_png(const TBitmap& bitmap, FILE* out) {
  std::vector<uint8_t> row(size_t(bitmap.Width()) * 3);
  PngState s;
  s.writing = true;
  s.out = out;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
  if (!s.png) throw EBitmapError("out of memory");
  s.info = png_create_info_struct(s.png);
  if (!s.info) throw EBitmapError("out of memory");
  if (!write_pixels(&s, &bitmap, row.data())) throw EBitmapError(s.message);
}
