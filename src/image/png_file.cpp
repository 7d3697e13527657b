// PNG files: every colour type and bit depth decoded to 24 bits through libpng; written as a
// plain 8-bit RGB file (not interlaced, zlib level 1, adaptive filters) by our own coder.
//
// Transparency (an alpha channel or a tRNS chunk) is flattened onto white: each channel
// becomes (colour × alpha + 255 × (255 − alpha)) / 255, rounded; 16-bit files are
// flattened at 16 bits and then rounded to 8 (v × 255 / 65535). Gamma chunks are not
// applied: the stored values are shown, as most viewers do.
//
// libpng reports errors by a jump out of its own frames: the functions that arm it hold
// only plain data (see jpeg_file.cpp), the C++ objects live in their callers.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include "image/picture_codecs.h"
#include "image/picture_file.h"
#include "image/picture_reading.h"
#include "image/picture_file_io.h"
#include "image/png_metadata.h"
#include "image/pixel_rows.h"
#include "base/workers.h"

namespace {

struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  bool writing = false;
  char message[200] = "";
  failure_cause cause = failure_cause::damaged;  // of the failure libpng stops at
  const uint8_t* data = nullptr;  // reading from memory
  size_t size = 0, at = 0;
  FILE* out = nullptr;  // writing
  bool transparent = false;  // a pixel read so far was not fully opaque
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

// libpng's memory: an allocation that fails is what the error that follows is about.
png_voidp allocate(png_structp png, png_alloc_size_t size) {
  void* p = std::malloc(size);
  if (!p) static_cast<PngState*>(png_get_mem_ptr(png))->cause = failure_cause::out_of_memory;
  return p;
}
void release(png_structp, png_voidp p) { std::free(p); }

EBitmapError failure_of(const PngState& s) { return EBitmapError(s.cause, s.message); }

void read_memory(png_structp png, png_bytep into, png_size_t length) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  if (s->size - s->at < length) png_error(png, "truncated file");
  std::memcpy(into, s->data + s->at, length);
  s->at += length;
}

constexpr png_alloc_size_t max_chunk_bytes = png_alloc_size_t(16) << 20;

struct Shape {
  png_uint_32 width = 0, height = 0;
  int file_type = 0, file_depth = 0;  // as the header gives them
  bool file_trns = false;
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
    s->cause = failure_cause::too_large;
    return false;
  }
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool transparent = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  shape->file_type = type;
  shape->file_depth = depth;
  shape->file_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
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
// flattened onto white) into the bitmap row `out`, every `step` bytes. True when one of
// them was not fully opaque.
bool put_pixels(const uint8_t* in, uint8_t* out, png_uint_32 count, size_t step, const Shape& shape) {
  if (shape.channels == 3) {
    if (step == 3) {
      std::memcpy(out, in, 3 * size_t(count));
      return false;
    }
    for (png_uint_32 x = 0; x < count; ++x, in += 3, out += step) std::memcpy(out, in, 3);
    return false;
  }
  uint32_t alpha_and = shape.depth == 8 ? 0xFF : 0xFFFF;
  if (shape.depth == 8) {
    for (png_uint_32 x = 0; x < count; ++x, in += 4, out += step) {
      out[0] = flatten8(in[2], in[3]);
      out[1] = flatten8(in[1], in[3]);
      out[2] = flatten8(in[0], in[3]);
      alpha_and &= in[3];
    }
  } else {
    for (png_uint_32 x = 0; x < count; ++x, in += 8, out += step) {
      uint32_t a = uint32_t(in[6]) << 8 | in[7];
      out[0] = flatten16(uint32_t(in[4]) << 8 | in[5], a);
      out[1] = flatten16(uint32_t(in[2]) << 8 | in[3], a);
      out[2] = flatten16(uint32_t(in[0]) << 8 | in[1], a);
      alpha_and &= a;
    }
  }
  return alpha_and != (shape.depth == 8 ? 0xFFu : 0xFFFFu);
}

// Reads the first row libpng gives (of the first pass that has pixels) into `buffer`,
// before any pixel memory is taken: a file whose data stops at once costs nothing.
bool read_first_row(PngState* s, uint8_t* buffer) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_read_row(s->png, buffer, nullptr);
  return true;
}

// The bitmap's rows, top first, found by arithmetic: a table of them would take 8 bytes a
// row, twice the picture for one a pixel wide.
struct RowAddresses {
  uint8_t* top;
  ptrdiff_t step;
  explicit RowAddresses(TBitmap& b) : top(b.ScanLine(0)), step(b.Height() > 1 ? b.ScanLine(1) - top : 0) {}
  uint8_t* operator[](size_t y) const { return top + ptrdiff_t(y) * step; }
};

// Reads every other row, in file order, through `buffer` (which holds the first row
// already) into `rows` (`padding` bytes cleared after each).
bool read_pixels(PngState* s, const Shape* shape, RowAddresses rows, size_t padding, uint8_t* buffer) {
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
      // Thrown from here, outside libpng's frames: the caller's PngState frees libpng's.
      if ((j & 15) == 0) stop_if_reading_cancelled();
      if (!first) png_read_row(png, buffer, nullptr);
      first = false;
      uint8_t* row = rows[y0 + j * dy];
      if (put_pixels(buffer, row + 3 * size_t(x0), count, 3 * size_t(dx), *shape)) s->transparent = true;
      std::memset(row + 3 * size_t(shape->width), 0, padding);
    }
  }
  // The rest of the file too: a damaged checksum or a file cut after its pixels is refused.
  png_read_end(png, nullptr);
  return true;
}


// ---------------------------------------------------------------- the direct reader
//
// 8-bit RGB and RGBA files, by far the most common, skip libpng's row-by-row inflating:
// the IDAT chunks are inflated in one call by libdeflate (about twice zlib's speed), then
// each row is unfiltered in place and put into the bitmap. libpng still reads and checks
// everything before the first IDAT. The direct reader takes a file only when nothing in it
// could make libpng's result differ: every IDAT checksum right, a zlib stream with the
// full 32 KiB window (a smaller one changes which distances zlib accepts), exactly the
// rows' bytes, ending exactly with the last IDAT, known filter types, and IEND right after.
// Anything else returns false before the bitmap is touched, and the file goes through libpng,
// which then accepts or refuses it as it always did. Only pictures of a megabyte of rows or
// less are inflated in one call; larger ones stream through a band (decode_streaming).


inline int paeth(int a, int b, int c) {
  const int pa = b > c ? b - c : c - b;  // |p - a| with p = a + b - c
  const int pb = a > c ? a - c : c - a;
  const int pc = a + b > 2 * c ? a + b - 2 * c : 2 * c - a - b;
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

inline uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool chunk_crc_right(const uint8_t* chunk, uint32_t length) {
#ifdef ONDRELLE_FUZZ_IGNORE_CHECKSUMS
  (void)chunk, (void)length;
  return true;
#else
  return libdeflate_crc32(0, chunk + 4, size_t(length) + 4) == get32(chunk + 8 + length);
#endif
}

struct Decompressor {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ~Decompressor() {
    if (d) libdeflate_free_decompressor(d);
  }
};

// Undoes the row filters in place: `row` holds n bytes after its filter type, `prev` the
// row above as already unfiltered (zeros above the first), `bpp` bytes per pixel.
void unfilter_row(int type, uint8_t* __restrict row, const uint8_t* __restrict prev, size_t n, size_t bpp) {
  switch (type) {
    case 1:
      for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + prev[i]);
      break;
    case 3:
      for (size_t i = 0; i < bpp; ++i) row[i] = uint8_t(row[i] + (prev[i] >> 1));
      for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < bpp; ++i) row[i] = uint8_t(row[i] + prev[i]);
      if (bpp == 3) {
        // One pixel at a time, its three bytes side by side.
        int a0 = row[0], a1 = row[1], a2 = row[2], c0 = prev[0], c1 = prev[1], c2 = prev[2];
        for (size_t i = 3; i < n; i += 3) {
          const int b0 = prev[i], b1 = prev[i + 1], b2 = prev[i + 2];
          a0 = uint8_t(row[i] + paeth(a0, b0, c0));
          a1 = uint8_t(row[i + 1] + paeth(a1, b1, c1));
          a2 = uint8_t(row[i + 2] + paeth(a2, b2, c2));
          row[i] = uint8_t(a0), row[i + 1] = uint8_t(a1), row[i + 2] = uint8_t(a2);
          c0 = b0, c1 = b1, c2 = b2;
        }
      } else {
        for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
      }
      break;
    default:
      break;
  }
}

// The direct reader for a picture whose inflated rows would make a block worth counting
// beside the bitmap: zlib inflates the IDAT chunks as they lie in the file into a band of
// rows, each unfiltered and put into the bitmap as soon as the band is full, so the
// working memory is the band whatever the picture's size. Same checks as the one-call
// reader (every IDAT checksum, exactly the rows' bytes, the stream ending with the last
// IDAT, IEND after it); a failure found halfway returns false with only its own bitmap
// made, and libpng then reads the file as it always did.
constexpr size_t kStreamBandBytes = size_t(1) << 20;

bool decode_streaming(const uint8_t* data, size_t size, size_t idat, const Shape& shape, TBitmap& bitmap,
                      bool* transparent) {
  const size_t bpp = shape.file_type == PNG_COLOR_TYPE_RGB ? 3 : 4;
  const size_t line = size_t(shape.width) * bpp + 1;
  if (line > kStreamBandBytes * 16) return false;  // rows that alone outweigh a band: libpng's
  size_t at = idat - 8, end = at;
  for (;;) {  // the IDAT run, checked whole before a byte is inflated
    if (size - end < 12) return false;
    const uint32_t length = get32(data + end);
    if (length > size - end - 12) return false;
    if (std::memcmp(data + end + 4, "IDAT", 4) != 0) break;
    if (!chunk_crc_right(data + end, length)) return false;
    end += 12 + size_t(length);
  }
  if (get32(data + end) != 0 || std::memcmp(data + end + 4, "IEND", 4) != 0 || !chunk_crc_right(data + end, 0)) return false;
  if (get32(data + at) < 2 || (data[at + 8] >> 4) != 7) return false;  // a zlib stream with the full window
  const size_t band_rows = std::max<size_t>(1, std::min<size_t>(shape.height, kStreamBandBytes / line));
  // The row above the band (zeros above the first), then the band's rows.
  std::vector<uint8_t> work((band_rows + 1) * line, 0);
  struct Inflater {
    z_stream z{};
    bool open = false;
    ~Inflater() {
      if (open) inflateEnd(&z);
    }
  } in;
  if (inflateInit2(&in.z, 15) != Z_OK) throw std::bad_alloc();
  in.open = true;
  TBitmap decoded;
  decoded.SetSizeUnfilled(int(shape.width), int(shape.height), pf24bit);
  const RowAddresses rows(decoded);
  const size_t padding = size_t(decoded.RowBytes()) - 3 * size_t(shape.width), n = line - 1;
  unsigned alpha_and = 0xFF;
  size_t chunk = at;  // the next IDAT chunk to feed
  int status = Z_OK;
  auto feed = [&] {
    if (in.z.avail_in == 0 && chunk < end) {
      in.z.next_in = const_cast<uint8_t*>(data + chunk + 8);
      in.z.avail_in = get32(data + chunk);
      chunk += 12 + size_t(get32(data + chunk));
    }
  };
  for (size_t y0 = 0; y0 < shape.height; y0 += band_rows) {
    stop_if_reading_cancelled();
    const size_t count = std::min<size_t>(band_rows, shape.height - y0);
    in.z.next_out = work.data() + line;
    in.z.avail_out = uInt(count * line);
    while (in.z.avail_out > 0) {
      feed();
      if (in.z.avail_in == 0) return false;  // the data ends before the rows
      status = inflate(&in.z, Z_NO_FLUSH);
      if (status == Z_STREAM_END && in.z.avail_out > 0) return false;
      if (status != Z_OK && status != Z_STREAM_END) return false;
    }
    for (size_t r = 0; r < count; ++r) {
      uint8_t* row = work.data() + (r + 1) * line;
      if (row[0] > 4) return false;
      unfilter_row(row[0], row + 1, work.data() + r * line + 1, n, bpp);
      const uint8_t* p = row + 1;
      uint8_t* out = rows[y0 + r];
      if (bpp == 3) {
        for (png_uint_32 x = 0; x < shape.width; ++x, p += 3, out += 3) out[0] = p[2], out[1] = p[1], out[2] = p[0];
      } else {
        unsigned row_alpha = 0xFF;
        for (png_uint_32 x = 0; x < shape.width; ++x, p += 4, out += 3) {
          out[0] = flatten8(p[2], p[3]);
          out[1] = flatten8(p[1], p[3]);
          out[2] = flatten8(p[0], p[3]);
          row_alpha &= p[3];
        }
        alpha_and &= row_alpha;
      }
      std::memset(out, 0, padding);
    }
    std::memcpy(work.data(), work.data() + count * line, line);  // the band's last row is the next one's above
  }
  // The stream must end right there, with the last IDAT's last byte.
  uint8_t spare;
  while (status != Z_STREAM_END) {
    feed();
    in.z.next_out = &spare;
    in.z.avail_out = 1;
    status = inflate(&in.z, Z_NO_FLUSH);
    if (in.z.avail_out == 0 || (status != Z_OK && status != Z_STREAM_END)) return false;
    if (status == Z_OK && in.z.avail_in == 0 && chunk >= end) return false;
  }
  if (in.z.avail_in != 0 || chunk != end) return false;
  bitmap.Swap(decoded);
  *transparent = alpha_and != 0xFF;
  return true;
}

// How decode_png chooses its reader. `when_ready`: the direct reader only when its working
// memory is already in (see below); otherwise `*wanted` tells how much it would need.
enum class Reader { libpng, direct, when_ready };

bool decode_direct(const uint8_t* data, size_t size, size_t idat, const Shape& shape, TBitmap& bitmap, Reader reader,
                   size_t* wanted, bool* transparent) {
  if (shape.file_depth != 8 || shape.interlaced || shape.file_trns) return false;
  if (shape.file_type != PNG_COLOR_TYPE_RGB && shape.file_type != PNG_COLOR_TYPE_RGB_ALPHA) return false;
  const size_t bpp = shape.file_type == PNG_COLOR_TYPE_RGB ? 3 : 4;
  const uint64_t line = uint64_t(shape.width) * bpp + 1;
  const uint64_t total = line * shape.height;
  // Above a band's size the inflated rows would cost a block as large as the picture
  // beside it: those stream through a band.
  if (total > kStreamBandBytes) return decode_streaming(data, size, idat, shape, bitmap, transparent);
  // The IDAT run (libpng stopped just after the first one's type), then IEND.
  if (idat < 8 || idat > size || std::memcmp(data + idat - 4, "IDAT", 4) != 0) return false;
  size_t at = idat - 8, compressed = 0, chunks = 0;
  for (;;) {
    if (size - at < 12) return false;
    const uint32_t length = get32(data + at);
    if (length > size - at - 12) return false;
    if (std::memcmp(data + at + 4, "IDAT", 4) != 0) break;
    compressed += length, ++chunks;
    at += 12 + size_t(length);
  }
  // One block holds the inflated rows, then the image data joined when it spans chunks.
  const size_t work_size = size_t(total) + (chunks > 1 ? compressed : 0);
  if (reader == Reader::when_ready && !picture_io::kept_bytes_ready(work_size)) {
    // Only for data likely to fill it (see bring_pages_in below).
    if (picture_io::opens_many_pictures() && uint64_t(compressed) * 64 >= total) *wanted = work_size;
    return false;
  }
  if (get32(data + at) != 0 || std::memcmp(data + at + 4, "IEND", 4) != 0 || !chunk_crc_right(data + at, 0)) return false;
  for (size_t c = idat - 8; c < at; c += 12 + size_t(get32(data + c)))
    if (!chunk_crc_right(data + c, get32(data + c))) return false;
  picture_io::FileBytes work;
  picture_io::allocate_bytes(work_size, work);
  // Only the window's size is read from the zlib header here; libdeflate checks the rest.
  const uint8_t* stream = data + idat;
  if (chunks > 1) {
    uint8_t* const joined = work.data + total;
    size_t to = 0;
    for (size_t c = idat - 8; to < compressed;) {
      const uint32_t length = get32(data + c);
      std::memcpy(joined + to, data + c + 8, length);
      to += length, c += 12 + size_t(length);
    }
    stream = joined;
  }
  if (compressed < 2 || (stream[0] >> 4) != 7) return false;
  Decompressor d;
  if (!d.d) throw std::bad_alloc();
  // Inflated pages are only touched as data arrives, and the bitmap's are brought in ahead
  // only when the data is large enough to be likely to fill them (a photograph deflates
  // to a half or a third): a file that claims a large picture and holds little costs little.
  const bool bring_pages_in = uint64_t(compressed) * 64 >= total;
  TBitmap decoded;
  decoded.SetSizeUnfilled(int(shape.width), int(shape.height), pf24bit);
  std::vector<uint8_t> zeros(size_t(line), 0);

  // Two shares: the caller inflates and unfilters rows in place, in order; the other
  // brings the bitmap's pages in meanwhile (the first write to fresh memory costs about as
  // much as inflating into it), then turns each unfiltered row into the
  // bitmap's as soon as it is there. Neither waits for a share that may not have started,
  // so one thread alone runs them one after the other.
  const size_t n = size_t(line - 1);
  const int height = int(shape.height);
  uint8_t* const rows = work.data;
  const RowAddresses bitmap_rows(decoded);
  uint8_t* const bits = decoded.Bits();
  const size_t bits_size = size_t(decoded.RowBytes()) * size_t(height);
  const size_t padding = size_t(decoded.RowBytes()) - 3 * size_t(shape.width);
  std::atomic<int> ready{0};  // rows unfiltered
  std::atomic<bool> failed{false};
  unsigned alpha_and = 0xFF;  // written by the second share alone, read after both
  std::mutex m;
  std::condition_variable inflated_cv;
  bool inflate_done = false;
  base::on_workers(2, [&](int k) {
    if (k == 0) {
      size_t used = 0;
      const bool ok = libdeflate_zlib_decompress_ex(d.d, stream, compressed, rows, size_t(total), &used, nullptr) ==
                          LIBDEFLATE_SUCCESS &&
                      used == compressed;
      if (!ok) failed = true;
      {
        std::lock_guard<std::mutex> l(m);
        inflate_done = true;
      }
      inflated_cv.notify_all();
      if (!ok) return;
      const uint8_t* prev = zeros.data();
      for (int y = 0; y < height; ++y) {
        uint8_t* row = rows + size_t(y) * size_t(line);
        if (row[0] > 4) {
          failed = true;
          return;
        }
        unfilter_row(row[0], row + 1, prev, n, bpp);
        prev = row + 1;
        if ((y & 7) == 7 || y + 1 == height) ready.store(y + 1, std::memory_order_release);
      }
      return;
    }
    if (bring_pages_in)
      for (size_t at = 0; at < bits_size; at += 4096) bits[at] = 0;
    {
      std::unique_lock<std::mutex> l(m);
      inflated_cv.wait(l, [&] { return inflate_done; });
    }
    for (int y = 0; y < height; ++y) {
      while (ready.load(std::memory_order_acquire) <= y) {
        if (failed) return;
        std::this_thread::yield();
      }
      const uint8_t* in = rows + size_t(y) * size_t(line) + 1;
      uint8_t* out = bitmap_rows[size_t(y)];
      if (bpp == 3) {
        for (png_uint_32 x = 0; x < shape.width; ++x, in += 3, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
      } else {
        unsigned row_alpha = 0xFF;
        for (png_uint_32 x = 0; x < shape.width; ++x, in += 4, out += 3) {
          out[0] = flatten8(in[2], in[3]);
          out[1] = flatten8(in[1], in[3]);
          out[2] = flatten8(in[0], in[3]);
          row_alpha &= in[3];
        }
        alpha_and &= row_alpha;
      }
      std::memset(out, 0, padding);
    }
  });
  if (failed) return false;
  bitmap.Swap(decoded);
  *transparent = alpha_and != 0xFF;
  return true;
}

// A picture of more than a megabyte of rows always streams through a band (no block as
// large as the picture beside the bitmap), natively and under wine. For smaller ones,
// inflated in one call: under wine the first write to each page of new memory costs more
// than libdeflate saves, so there the one call is made only when a block kept from an
// earlier picture holds the rows. Otherwise libpng reads the file, and in the program the
// block is then made for the next picture (a viewer opens one picture after another,
// mostly of one size). A conversion of one file keeps libpng.
#ifndef ONDRELLE_PNG_DIRECT
#ifdef _WIN32
#define ONDRELLE_PNG_DIRECT 2
#else
#define ONDRELLE_PNG_DIRECT 1
#endif
#endif
constexpr Reader kReader = ONDRELLE_PNG_DIRECT == 0   ? Reader::libpng
                           : ONDRELLE_PNG_DIRECT == 1 ? Reader::direct
                                                      : Reader::when_ready;

void decode_png_with(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, Reader reader,
                     picture_info* info);

}  // namespace

void decode_png(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, picture_info* info) {
  decode_png_with(data, size, bitmap, max_pixels, kReader, info);
  if (info) {
    try {
      info->metadata = read_png_metadata(data, size);
    } catch (const std::bad_alloc&) {
      info->metadata = picture_metadata{};  // the picture is there; its metadata is not needed to show it
    }
  }
}

void decode_png_as(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, bool direct,
                   picture_info* info) {
  decode_png_with(data, size, bitmap, max_pixels, direct ? Reader::direct : Reader::libpng, info);
}

namespace {

// What the file held besides the 8-bit picture: transparency actually used, 16-bit
// samples, the frames an animated PNG announces (acTL) beyond the picture read.
void tell_what_png_holds(picture_info* info, const Shape& shape, bool transparent, uint32_t frames) {
  if (!info) return;
  info->kind = PictureKind::png;
  info->has_alpha = transparent;
  info->bits_per_sample = shape.file_depth > 8 ? shape.file_depth : 8;
  info->frames = frames > 1 ? int(std::min<uint32_t>(frames, 0x7FFFFFFF)) : 1;
  info->pages = 1;
  info->lossless = true;
}

void decode_png_with(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, Reader reader,
                     picture_info* info) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) throw EBitmapError("not a PNG file");
  // libpng sizes a chunk's buffer by the length the chunk claims, before reading it (a
  // 159-byte file whose text chunk claimed 1.4 GB took that much): no chunk may claim more
  // than the file holds.
  uint64_t compressed = 0;  // the image data's bytes, all IDAT chunks together
  uint32_t frames = 1;      // an animated PNG's frame count, from its acTL chunk
  for (size_t at = 8; size - at >= 8;) {
    const uint32_t length = get32(data + at);
    if (length > size - at - 8) throw EBitmapError("truncated file");
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
    if (std::memcmp(data + at + 4, "IDAT", 4) == 0) compressed += length;
    if (std::memcmp(data + at + 4, "acTL", 4) == 0 && length >= 8 && compressed == 0) frames = get32(data + at + 8);
    at += 8 + size_t(length) + std::min<size_t>(4, size - at - 8 - length);
  }
  PngState s;
  s.data = data;
  s.size = size;
  s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning, &s, allocate, release);
  if (!s.png) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  s.info = png_create_info_struct(s.png);
  if (!s.info) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  Shape shape;
  if (!start_reading(&s, &shape, max_pixels)) throw failure_of(s);
  check_picture_size(shape.width, shape.height, pf24bit, max_pixels);
  // Deflate expands a byte into at most 1032 (a 258-byte match in two bits): a file whose
  // image data is too small for its pixels, however well compressed, is refused before
  // any memory is taken for them.
  static const int samples[] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
  const uint64_t pixel_bits = uint64_t(shape.file_depth) * uint64_t(samples[shape.file_type & 7]);
  if ((uint64_t(shape.width) * shape.height * pixel_bits + 7) / 8 > 1032 * compressed + 1032)
    throw EBitmapError("Not enough image data");
  if (shape.channels != 3 && shape.channels != 4) throw EBitmapError("unexpected PNG layout");
  size_t wanted = 0;  // the direct reader's working memory, to be made for the next file
  bool transparent = false;
  try {
    if (reader != Reader::libpng && decode_direct(data, size, s.at, shape, bitmap, reader, &wanted, &transparent)) {
      tell_what_png_holds(info, shape, transparent, frames);
      return;
    }
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }

  TBitmap decoded;
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(shape.row_bytes);
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  if (!read_first_row(&s, buffer.data())) throw failure_of(s);
  try {
    // Pages are taken as rows arrive.
    decoded.SetSizeUnfilled(int(shape.width), int(shape.height), pf24bit);
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  const size_t padding = size_t(decoded.RowBytes()) - 3 * size_t(decoded.Width());
  if (!read_pixels(&s, &shape, RowAddresses(decoded), padding, buffer.data())) throw failure_of(s);
  if (wanted) picture_io::prepare_kept_bytes(wanted);
  bitmap.Swap(decoded);
  tell_what_png_holds(info, shape, s.transparent, frames);
}

}  // namespace

// ---------------------------------------------------------------- writing
//
// The file is written by our own code, libpng being a one-thread coder: the rows are cut
// into bands of about a megabyte that the kept workers filter and deflate at once (zlib
// level 1: on a 6000 x 4000 photograph level 3 gave a file 11 % smaller for 1.7 times the
// work). Each band's deflater is primed with the 32 KiB of filtered bytes before the
// band, so references reach across the cut as in one stream and the file barely grows; a
// sync flush ends every band but the last on a byte boundary, so the bands laid end to end
// are one zlib stream, whose Adler-32 is made from the bands' own. The bands do not depend
// on the number of threads: the file is the same whatever ran where.
//
// Each row takes the filter whose bytes, read as signed, have the least absolute sum
// (None, Sub, Up, Average, Paeth; the first on a tie), as libpng chooses them.

namespace {

constexpr size_t kWindow = 32768;
constexpr size_t kBandBytes = size_t(1) << 20;

// Rows of the picture as PNG wants them: red, green, blue; `count` pixels from column x0.
struct RgbRows {
  const TBitmap* bitmap;
  size_t width;
  void get(int y, size_t x0, size_t count, uint8_t* rgb) const {
    const TPixelFormat f = bitmap->PixelFormat();
    const uint8_t* row = static_cast<const uint8_t*>(bitmap->ScanLine(y));
    if (f == pf24bit || f == pfDevice || f == pf32bit) {
      const size_t step = f == pf32bit ? 4 : 3;
      const uint8_t* in = row + x0 * step;
      for (size_t x = 0; x < count; ++x, in += step, rgb += 3) {
        const uint8_t b = in[0], g = in[1], r = in[2];
        rgb[0] = r;
        rgb[1] = g;
        rgb[2] = b;
      }
      return;
    }
    const std::vector<uint32_t>& palette = bitmap->Palette();
    auto put = [&](size_t x, uint32_t c) {  // c is 0x00BBGGRR
      rgb[3 * x] = uint8_t(c), rgb[3 * x + 1] = uint8_t(c >> 8), rgb[3 * x + 2] = uint8_t(c >> 16);
    };
    if (f == pf1bit || f == pf4bit || f == pf8bit) {
      const int bits = TBitmap::BitsPerPixel(f);
      for (size_t x = 0; x < count; ++x) {
        const unsigned i = palette_index_at(row, int(x0 + x), bits);
        put(x, i < palette.size() ? palette[i] : 0u);
      }
      return;
    }
    for_each_colour_of_row(row + 2 * x0, int(count), f, palette, [&](int x, uint32_t c) { put(size_t(x), c); });
  }
};

// The filters' bytes read as signed, summed by absolute value. Loops without branches,
// which the compiler turns into vector code.
inline unsigned cost_sum(const uint8_t* v, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) {
    const int x = int8_t(v[i]);
    s += unsigned(x < 0 ? -x : x);
  }
  return s;
}

// Filters `row` (n bytes, `prev` the row above, zeros for the first) into out[0..n]: the
// filter type, then the bytes. `work` holds 4 × n bytes.
void filter_row(const uint8_t* __restrict row, const uint8_t* __restrict prev, size_t n, uint8_t* out,
                uint8_t* __restrict work) {
  uint8_t* __restrict sub = work;
  uint8_t* __restrict up = work + n;
  uint8_t* __restrict avg = work + 2 * n;
  uint8_t* __restrict pae = work + 3 * n;
  const size_t lead = std::min<size_t>(3, n);  // the first pixel has no left neighbour
  for (size_t i = 0; i < lead; ++i) {
    sub[i] = row[i];
    avg[i] = uint8_t(row[i] - (prev[i] >> 1));
    pae[i] = uint8_t(row[i] - prev[i]);
  }
  for (size_t i = 3; i < n; ++i) sub[i] = uint8_t(row[i] - row[i - 3]);
  for (size_t i = 0; i < n; ++i) up[i] = uint8_t(row[i] - prev[i]);
  for (size_t i = 3; i < n; ++i) avg[i] = uint8_t(row[i] - ((row[i - 3] + prev[i]) >> 1));
  for (size_t i = 3; i < n; ++i) pae[i] = uint8_t(row[i] - paeth(row[i - 3], prev[i], prev[i - 3]));
  // Past 16 million bytes a row could overflow a sum: that only changes the filter picked.
  const uint8_t* chosen[5] = {row, sub, up, avg, pae};
  int type = 0;
  unsigned best = cost_sum(row, n);
  for (int t = 1; t < 5; ++t) {
    const unsigned sum = cost_sum(chosen[t], n);
    if (sum < best) best = sum, type = t;
  }
  out[0] = uint8_t(type);
  std::memcpy(out + 1, chosen[type], n);
}

// One band's deflated bytes, grown by hand: a vector would clear the room it is given
// before each row's deflate call fills it.
struct Band {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0, capacity = 0;
  uLong adler = 1;
  uLong length = 0;  // filtered bytes
  void reserve(size_t wanted) {
    if (wanted <= capacity) return;
    std::unique_ptr<uint8_t[]> more(new uint8_t[wanted]);
    if (size) std::memcpy(more.get(), data.get(), size);
    data = std::move(more);
    capacity = wanted;
  }
  void release() {
    data.reset();
    size = capacity = 0;
  }
};

void deflate_into(z_stream* z, const uint8_t* in, size_t size, int flush, Band& band) {
  z->next_in = const_cast<Bytef*>(in);
  z->avail_in = uInt(size);
  for (;;) {
    if (band.capacity - band.size < 4096) band.reserve(band.capacity * 2 + 65536);
    z->next_out = band.data.get() + band.size;
    z->avail_out = uInt(std::min<size_t>(band.capacity - band.size, 1u << 30));
    const size_t room = z->avail_out;
    const int r = deflate(z, flush);
    band.size += room - z->avail_out;
    if (r == Z_STREAM_ERROR) throw EBitmapError(failure_cause::unexpected, "compression failed");
    if (flush == Z_FINISH ? r == Z_STREAM_END : z->avail_in == 0 && z->avail_out != 0) return;
  }
}

struct Deflater {
  z_stream z{};
  bool open = false;
  ~Deflater() {
    if (open) deflateEnd(&z);
  }
};

// Bytes of a row filtered at once: a wider row is filtered a piece of this size at a time,
// so a row's working memory is bounded whatever the picture's width.
constexpr size_t kPieceBytes = size_t(3) << 16;

// Filters rows as filter_row does, handing the filtered bytes to a sink. A row of up to
// kPieceBytes is filtered in one go; a wider one in pieces, twice: once for the five sums
// that choose its filter, once for the chosen filter's bytes. The sums wrap as filter_row's
// do, so every row takes the filter it would take in one go.
class RowFilter {
 public:
  explicit RowFilter(const RgbRows& rows) : rows_(rows), n_(rows.width * 3), piece_(std::min(n_, kPieceBytes)) {
    cur_.assign(piece_ + 3, 0);
    prev_.assign(piece_ + 3, 0);
    filtered_.resize(piece_ + 1);
    if (n_ <= kPieceBytes) prev_row_.assign(n_, 0), row_.resize(n_), work_.resize(4 * n_);
  }
  // Row y (the one above it taken as zeros when y is 0 or `fresh`), through sink(bytes, n).
  template <class Sink>
  void filter(int y, bool fresh, Sink&& sink) {
    if (n_ <= kPieceBytes) {
      // The row above is the one filtered last, or read again at a band's first row.
      if (fresh || y == 0) std::fill(prev_row_.begin(), prev_row_.end(), 0);
      else if (y != last_ + 1) rows_.get(y - 1, 0, rows_.width, prev_row_.data());
      rows_.get(y, 0, rows_.width, row_.data());
      filter_row(row_.data(), prev_row_.data(), n_, filtered_.data(), work_.data());
      sink(filtered_.data(), n_ + 1);
      std::swap(row_, prev_row_);
      last_ = y;
      return;
    }
    const bool above = !fresh && y > 0;
    unsigned sums[5] = {};
    for (size_t at = 0; at < n_; at += piece_) {
      const size_t count = load(y, above, at);
      const uint8_t* row = cur_.data() + 3;
      sums[0] += cost_sum(row, count);
      make(1, count), sums[1] += cost_sum(filtered_.data(), count);
      make(2, count), sums[2] += cost_sum(filtered_.data(), count);
      make(3, count), sums[3] += cost_sum(filtered_.data(), count);
      make(4, count), sums[4] += cost_sum(filtered_.data(), count);
    }
    int type = 0;
    for (int t = 1; t < 5; ++t)
      if (sums[t] < sums[type]) type = t;
    const uint8_t head = uint8_t(type);
    sink(&head, 1);
    for (size_t at = 0; at < n_; at += piece_) {
      const size_t count = load(y, above, at);
      make(type, count);
      sink(filtered_.data(), count);
    }
    last_ = -1;
  }

 private:
  // Bytes [at, at + piece) of row y and of the row above into cur_ and prev_, each after
  // the three bytes to their left (zeros at the row's start or above the first row).
  size_t load(int y, bool above, size_t at) {
    const size_t count = std::min(piece_, n_ - at);
    const size_t x0 = at / 3, lead = at ? 3 : 0;
    rows_.get(y, x0 - lead / 3, count / 3 + lead / 3, cur_.data() + 3 - lead);
    if (!lead) std::fill(cur_.begin(), cur_.begin() + 3, 0);
    if (above) {
      rows_.get(y - 1, x0 - lead / 3, count / 3 + lead / 3, prev_.data() + 3 - lead);
      if (!lead) std::fill(prev_.begin(), prev_.begin() + 3, 0);
    } else {
      std::fill(prev_.begin(), prev_.begin() + long(count + 3), 0);
    }
    return count;
  }
  // Filter `type` of the loaded piece into filtered_.
  void make(int type, size_t count) {
    const uint8_t* row = cur_.data() + 3;
    const uint8_t* left = cur_.data();
    const uint8_t* up = prev_.data() + 3;
    const uint8_t* corner = prev_.data();
    uint8_t* out = filtered_.data();
    switch (type) {
      case 0: std::memcpy(out, row, count); break;
      case 1: for (size_t i = 0; i < count; ++i) out[i] = uint8_t(row[i] - left[i]); break;
      case 2: for (size_t i = 0; i < count; ++i) out[i] = uint8_t(row[i] - up[i]); break;
      case 3: for (size_t i = 0; i < count; ++i) out[i] = uint8_t(row[i] - ((left[i] + up[i]) >> 1)); break;
      default: for (size_t i = 0; i < count; ++i) out[i] = uint8_t(row[i] - paeth(left[i], up[i], corner[i]));
    }
  }

  const RgbRows& rows_;
  size_t n_, piece_;
  std::vector<uint8_t> cur_, prev_, filtered_, work_, row_, prev_row_;
  int last_ = -1;  // the row filtered last in one go
};

// Rows [begin, end) filtered and deflated into `band`; `last` ends the stream.
void deflate_band(const RgbRows& rows, int begin, int end, bool last, Band& band) {
  const size_t n = rows.width * 3;
  RowFilter filter(rows);
  Deflater d;
  if (deflateInit2(&d.z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  d.open = true;
  band.reserve(std::min<size_t>(kBandBytes, size_t(end - begin) * (n + 1)) / 2 + 65536);
  if (begin > 0) {
    // The filtered bytes just before the band, as the decoder will have them in its window:
    // the last 32 KiB of them.
    const int count = int(std::min<size_t>(size_t(begin), (kWindow + n) / (n + 1)));
    const int first = begin - count;
    std::vector<uint8_t> window(kWindow);
    size_t kept = 0;  // bytes written into the window so far, wrapping
    for (int y = first; y < begin; ++y)
      filter.filter(y, false, [&](const uint8_t* bytes, size_t size) {
        for (size_t i = 0; i < size;) {
          const size_t at = kept % kWindow, run = std::min(size - i, kWindow - at);
          std::memcpy(window.data() + at, bytes + i, run);
          i += run, kept += run;
        }
      });
    const size_t keep = std::min(kept, kWindow);
    if (kept > kWindow) std::rotate(window.begin(), window.begin() + long(kept % kWindow), window.end());
    deflateSetDictionary(&d.z, window.data(), uInt(keep));
  }
  uLong adler = adler32(0, nullptr, 0);
  for (int y = begin; y < end; ++y) {
    size_t left = n + 1;  // bytes of this row still to come
    filter.filter(y, false, [&](const uint8_t* bytes, size_t size) {
      adler = adler32(adler, bytes, uInt(size));
      left -= size;
      const int flush = left > 0 || y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
      deflate_into(&d.z, bytes, size, flush, band);
    });
  }
  band.adler = adler;
  band.length = uLong(size_t(end - begin) * (n + 1));
}

void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Bands are written by whichever thread finishes the awaited one, and the system keeps the
// reason for a failed write per thread: it is read here, where the write failed, since the
// caller's own would say nothing of it.
void write_bytes(FILE* out, const void* data, size_t size) {
  if (size && std::fwrite(data, 1, size, out) != size)
    throw EBitmapError(picture_io::write_failure_cause(out), "cannot write file");
}

void write_chunk(FILE* out, const char* type, const uint8_t* data, size_t size) {
  uint8_t head[8];
  put32(head, uint32_t(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size) crc = crc32(crc, data, uInt(size));  // size < 2^31; a null buffer would restart it
  uint8_t tail[4];
  put32(tail, uint32_t(crc));
  write_bytes(out, head, 8);
  write_bytes(out, data, size);
  write_bytes(out, tail, 4);
}

}  // namespace

void encode_png(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) throw EBitmapError(failure_cause::write_failed, "empty picture");
  const RgbRows rows{&bitmap, size_t(bitmap.Width())};
  const int height = bitmap.Height();
  const size_t line = rows.width * 3 + 1;
  const int band_rows = int(std::max<size_t>(1, std::min<size_t>(size_t(height), kBandBytes / line)));
  const int count = (height + band_rows - 1) / band_rows;

  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  write_bytes(out, signature, 8);
  uint8_t ihdr[13];
  put32(ihdr, uint32_t(bitmap.Width()));
  put32(ihdr + 4, uint32_t(height));
  ihdr[8] = 8;   // bits per channel
  ihdr[9] = 2;   // RGB
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filters
  ihdr[12] = 0;  // not interlaced
  write_chunk(out, "IHDR", ihdr, sizeof ihdr);
  if (metadata)
    for (const png_chunk& c : png_metadata_chunks(*metadata, bitmap.Width(), height))
      write_chunk(out, c.type.c_str(), c.data.data(), c.data.size());

  // Each band is written, and its memory given back, as soon as the bands before it are:
  // whichever thread finishes the band that was awaited writes it and those after it that
  // are ready, while the other goes on deflating. The zlib header (32 KiB window, the
  // fastest level) opens the first chunk; the Adler-32 of every filtered byte closes the last.
  std::vector<Band> bands;
  std::vector<char> finished;
  std::mutex writing;
  int next_to_write = 0;
  bool write_failed = false;
  uLong adler = adler32(0, nullptr, 0);
  auto write_ready_bands = [&] {
    for (; next_to_write < count && finished[size_t(next_to_write)]; ++next_to_write) {
      Band& b = bands[size_t(next_to_write)];
      adler = adler32_combine(adler, b.adler, b.length);
      if (next_to_write == 0) {
        b.reserve(b.size + 2);
        std::memmove(b.data.get() + 2, b.data.get(), b.size);
        b.data[0] = 0x78, b.data[1] = 0x01;
        b.size += 2;
      }
      if (next_to_write + 1 == count) {
        b.reserve(b.size + 4);
        put32(b.data.get() + b.size, uint32_t(adler));
        b.size += 4;
      }
      // A chunk holds less than 2^31 bytes.
      for (size_t at = 0; at < b.size; at += size_t(1) << 30)
        write_chunk(out, "IDAT", b.data.get() + at, std::min(b.size - at, size_t(1) << 30));
      b.release();
    }
  };
  try {
    bands.resize(size_t(count));
    finished.assign(size_t(count), 0);
    base::for_bands(count, int64_t(line) * height * 8, [&](int b0, int b1) {
      for (int b = b0; b < b1; ++b) {
        deflate_band(rows, b * band_rows, std::min(height, (b + 1) * band_rows), b + 1 == count, bands[size_t(b)]);
        std::lock_guard<std::mutex> l(writing);
        finished[size_t(b)] = 1;
        if (write_failed) continue;
        try {
          write_ready_bands();
        } catch (...) {
          write_failed = true;
          throw;
        }
      }
    });
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  write_chunk(out, "IEND", nullptr, 0);
}
