// BMP files: reading every variant a user meets, writing the bitmap's own pixel format.
//
// Read: OS/2 core headers (12 bytes) and OS/2 2.x headers (16 to 64 bytes), Windows
// info headers of 40, 52, 56, 108 and 124 bytes (and larger ones, whose extra fields are
// ignored); 1, 4 and 8 bits with their palette (short palettes included), RLE8 and RLE4,
// 16 bits 5-5-5, 5-6-5 or any bit fields, 24 bits, 32 bits with or without bit fields;
// rows bottom-up or top-down.
//
// What the loaded bitmap holds:
// - 1, 4 and 8-bit files keep their pixel format and their palette (the bitmap pads a
//   short palette with black, so an index past the file's palette shows black).
// - RLE files: pixels that the coded data never writes (skipped by a delta, the rest of a
//   row cut short by an end-of-line, everything after the end-of-picture) take palette
//   index 0, the first colour of the file's palette. Runs that go past the right edge
//   are clipped; a picture whose data ends before its end-of-picture mark and before
//   its last row is refused as truncated.
// - 16 bits: 5-5-5 and 5-6-5 masks give pf15bit and pf16bit with the pixels as stored;
//   other masks are widened to pf24bit by bit replication (as the bitmap widens 5 and 6
//   bits). 32 bits: pf32bit; standard masks keep the bytes as stored (the fourth byte is
//   carried, never read as a colour), other masks are rearranged with a zero fourth byte.
// - An alpha mask (with bit fields, or 0xFF000000 over the standard 32-bit layout) is
//   applied when some pixel is less than opaque by it: the picture is then pf24bit,
//   flattened onto white as a PNG's is, (colour × alpha + 255 × (255 − alpha)) / 255
//   rounded, with the alpha widened to 8 bits first (so 16-bit 4-4-4-4 and 1-5-5-5 files
//   too). Every pixel opaque, or every alpha 0 (a writer that left it unset, as browsers
//   read it), keeps the file's pixels as above.
//
// Refused with a short reason: anything truncated, offsets past the end of the file,
// unknown header sizes, compressions or bit depths, non-contiguous masks, pictures over
// the pixel limit (checked in 64 bits before any allocation) and uncompressed pixel data
// that the file is too short to hold.
//
// Written: a 40-byte info header, rows bottom-up; BI_RGB for every format except
// pf16bit, which is BI_BITFIELDS with the 5-6-5 masks; palette formats write their
// palette (2, 16 or 256 entries).
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "image/picture_codecs.h"
#include "image/picture_file.h"
#include "image/picture_reading.h"

namespace {

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

[[noreturn]] void fail(const char* reason) { throw EBitmapError(reason); }

enum Compression : uint32_t { bi_rgb = 0, bi_rle8 = 1, bi_rle4 = 2, bi_bitfields = 3, bi_alphabitfields = 6 };

// One colour channel of a bit-field pixel.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  bool set(uint32_t m) {
    mask = m;
    shift = bits = 0;
    if (m == 0) return true;  // an absent channel reads 0
    while (!(m & 1)) m >>= 1, ++shift;
    while (m & 1) m >>= 1, ++bits;
    return m == 0;  // contiguous
  }
  // The channel's value widened or narrowed to 8 bits: bit replication below 8 bits (so
  // the largest value is 255), rounding above.
  uint8_t value(uint32_t pixel) const {
    if (bits == 0) return 0;
    uint32_t v = (pixel & mask) >> shift;
    if (bits == 8) return uint8_t(v);
    if (bits > 8) {
      uint64_t max = (uint64_t(1) << bits) - 1;
      return uint8_t((v * uint64_t(255) + max / 2) / max);
    }
    uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | v;
    int total = ((8 + bits - 1) / bits) * bits;
    return uint8_t(out >> (total - 8));
  }
};

struct Header {
  uint32_t data_offset = 0;
  uint32_t header_size = 0;
  bool core = false;  // OS/2 1.x: 16-bit dimensions, 3-byte palette entries
  bool os2 = false;   // OS/2 1.x or 2.x: compressions 3 and 4 mean something else
  int64_t width = 0, height = 0;
  bool top_down = false;
  int bpp = 0;
  uint32_t compression = bi_rgb;
  uint32_t colours_used = 0;
  uint32_t masks[3] = {0, 0, 0};
  uint32_t alpha_mask = 0;
  bool masks_in_header = false;
};

// Where the decoder reads the file's bytes: a buffer or an open file. Nothing is read
// before the header that says how much is needed has been checked.
class Source {
 public:
  virtual ~Source() = default;
  uint64_t size = 0;
  // Exactly `n` bytes from `offset`, which the caller has checked lie in the file.
  virtual void read(uint64_t offset, uint8_t* into, size_t n) = 0;
};

class MemorySource : public Source {
 public:
  MemorySource(const uint8_t* data, size_t n) : data_(data) { size = n; }
  void read(uint64_t offset, uint8_t* into, size_t n) override {
    if (n) std::memcpy(into, data_ + offset, n);
  }

 private:
  const uint8_t* data_;
};

class FileSource : public Source {
 public:
  explicit FileSource(picture_io::InputFile& file) : file_(file) { size = file.size(); }
  void read(uint64_t offset, uint8_t* into, size_t n) override {
    picture_io::clear_last_error();
    if (file_.read_at(offset, into, n)) return;
    // A file shorter than its header says is damaged; one the system cannot read is not.
    if (file_.refused()) throw EBitmapError(picture_io::last_failure_cause(true, failure_cause::read_failed), "cannot read file");
    fail("file cut short");
  }

 private:
  picture_io::InputFile& file_;
};

Header read_header(Source& src) {
  Header h;
  const uint64_t size = src.size;
  if (size < 14 + 12) fail("file too short");
  // Fields past the 124 bytes of the largest known header are ignored.
  uint8_t d[14 + 124] = {};
  src.read(0, d, 18);
  if (d[0] != 'B' || d[1] != 'M') fail("not a BMP file");
  h.data_offset = u32(d + 10);
  h.header_size = u32(d + 14);
  const uint32_t hs = h.header_size;
  if (hs < 12 || hs > size - 14) fail("bad header size");
  src.read(18, d + 18, std::min<uint32_t>(hs, 124) - 4);
  const uint8_t* p = d + 14;
  if (hs == 12) {
    h.core = h.os2 = true;
    h.width = u16(p + 4);
    h.height = u16(p + 6);
    h.bpp = u16(p + 10);
    return h;
  }
  if (hs < 16) fail("bad header size");
  h.os2 = hs <= 64 && hs != 40 && hs != 52 && hs != 56;
  h.width = int32_t(u32(p + 4));
  int32_t height = int32_t(u32(p + 8));
  h.bpp = u16(p + 14);
  // OS/2 2.x headers may stop after any field; the missing ones are zero.
  auto field = [&](uint32_t at) { return at + 4 <= hs ? u32(p + at) : 0u; };
  h.compression = field(16);
  h.colours_used = field(32);
  if (height == INT32_MIN) fail("bad height");
  h.top_down = height < 0;
  h.height = h.top_down ? -int64_t(height) : height;
  if (!h.os2 && hs >= 52) {
    h.masks_in_header = true;
    for (int i = 0; i < 3; ++i) h.masks[i] = u32(p + 40 + 4 * i);
    if (hs >= 56) h.alpha_mask = u32(p + 52);
  }
  return h;
}

struct Layout {
  TPixelFormat format = pf24bit;
  Channel red, green, blue, alpha;
  bool raw = false;  // rows copied as they are
};

// RLE data is read whole; larger than any useful coding of the largest picture.
constexpr uint64_t max_rle_bytes = uint64_t(1) << 30;

void decode_rle(const uint8_t* data, size_t data_size, bool four, TBitmap& out) {
  const int width = out.Width(), height = out.Height();
  const size_t stride = size_t(out.RowBytes());
  uint8_t* bits = out.Bits();
  std::memset(bits, 0, stride * size_t(height));  // unwritten pixels: index 0
  auto put = [&](int x, int y, unsigned index) {
    uint8_t* row = bits + size_t(y) * stride;
    if (!four) row[x] = uint8_t(index);
    else if (x & 1) row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (index & 15));
    else row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | (index << 4));
  };
  size_t i = 0;
  int64_t x = 0, y = 0;  // y counts from the bottom row
  bool ended = false;
  while (!ended && y < height) {
    if (data_size - i < 2) break;
    unsigned count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      // Pixels past the right edge are dropped.
      for (unsigned k = 0; k < count && x < width; ++k, ++x)
        put(int(x), int(y), four ? ((k & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0: x = 0, ++y; break;    // end of line
      case 1: ended = true; break;  // end of picture
      case 2:                       // delta
        if (data_size - i < 2) { i = data_size; break; }
        x += data[i], y += data[i + 1];
        i += 2;
        break;
      default: {  // absolute run of `value` pixels, padded to 16 bits
        size_t bytes = four ? (value + 1) / 2 : value;
        size_t padded = (bytes + 1) & ~size_t(1);
        if (data_size - i < bytes) fail("truncated RLE data");
        for (unsigned k = 0; k < value && x < width; ++k, ++x) {
          unsigned b = data[i + (four ? k / 2 : k)];
          put(int(x), int(y), four ? ((k & 1) ? b & 15 : b >> 4) : b);
        }
        i += std::min(padded, data_size - i);
      }
    }
  }
  if (!ended && y < height) fail("truncated RLE data");
}

// `transparent` tells whether a pixel's alpha, by the file's alpha mask, was below its
// largest value.
void decode_bmp_into(Source& src, TBitmap& out, uint64_t max_pixels, bool& transparent) {
  transparent = false;
  Header h = read_header(src);
  const uint64_t size = src.size;
  if (h.width <= 0 || h.height <= 0) fail("bad picture size");
  if (h.compression != bi_rgb && h.compression != bi_rle8 && h.compression != bi_rle4 &&
      h.compression != bi_bitfields && h.compression != bi_alphabitfields)
    fail("unsupported compression");
  if (h.os2 && (h.compression == bi_bitfields || h.compression == bi_alphabitfields))
    fail("unsupported OS/2 compression");
  const bool bitfields = h.compression == bi_bitfields || h.compression == bi_alphabitfields;
  const bool rle = h.compression == bi_rle8 || h.compression == bi_rle4;
  switch (h.bpp) {
    case 1: case 4: case 8: case 24:
      if (bitfields) fail("bit fields need 16 or 32 bits");
      break;
    case 16: case 32:
      if (h.core) fail("bad bit depth");
      break;
    default:
      fail("unsupported bit depth");
  }
  if ((h.compression == bi_rle8 && h.bpp != 8) || (h.compression == bi_rle4 && h.bpp != 4))
    fail("RLE compression does not match the bit depth");
  if (rle && h.top_down) fail("compressed rows cannot be top-down");

  // Bit-field masks follow a 40-byte header; bigger headers carry them inside.
  uint64_t after_header = 14 + uint64_t(h.header_size);
  if (bitfields && !h.masks_in_header) {
    const size_t mask_bytes = h.compression == bi_alphabitfields ? 16 : 12;
    if (size - after_header < mask_bytes) fail("file too short for the bit-field masks");
    uint8_t m[16];
    src.read(after_header, m, mask_bytes);
    for (int i = 0; i < 3; ++i) h.masks[i] = u32(m + 4 * i);
    if (mask_bytes == 16) h.alpha_mask = u32(m + 12);
    after_header += mask_bytes;
  }

  Layout L;
  if (h.bpp <= 8) {
    L.format = h.bpp == 1 ? pf1bit : h.bpp == 4 ? pf4bit : pf8bit;
  } else if (h.bpp == 24) {
    L.format = pf24bit;
    L.raw = true;
  } else {
    uint32_t r, g, b;
    if (bitfields) {
      r = h.masks[0], g = h.masks[1], b = h.masks[2];
    } else if (h.bpp == 16) {
      r = 0x7C00, g = 0x03E0, b = 0x001F;
    } else {
      r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
    }
    if (h.bpp == 16 && ((r | g | b) >> 16)) fail("bit-field mask wider than the pixel");
    if (!L.red.set(r) || !L.green.set(g) || !L.blue.set(b)) fail("bit-field masks not contiguous");
    if (h.bpp == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F) {
      L.format = pf15bit, L.raw = true;
    } else if (h.bpp == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F) {
      L.format = pf16bit, L.raw = true;
    } else if (h.bpp == 16) {
      L.format = pf24bit;
    } else {
      L.format = pf32bit;
      L.raw = r == 0xFF0000 && g == 0x00FF00 && b == 0x0000FF;
    }
  }
  // An alpha mask counts where readers apply it: with bit fields, or over the standard
  // 32-bit layout; one reaching past the pixel or into the colours is no alpha.
  if ((h.bpp == 16 || h.bpp == 32) && (bitfields || (h.bpp == 32 && h.alpha_mask == 0xFF000000u))) {
    const uint32_t a = h.alpha_mask;
    const bool fits = !(h.bpp == 16 && (a >> 16)) && !(a & (L.red.mask | L.green.mask | L.blue.mask));
    if (!fits || !L.alpha.set(a)) L.alpha.set(0);  // not contiguous either: no alpha
  }
  const bool with_alpha = L.alpha.bits > 0;
  // In 64 bits, before any allocation: the pixel and byte limits of the bitmap to be, and
  // of the flattened one when there is an alpha.
  check_picture_size(uint64_t(h.width), uint64_t(h.height), L.format, max_pixels);
  if (with_alpha) check_picture_size(uint64_t(h.width), uint64_t(h.height), pf24bit, max_pixels);
  const int width = int(h.width), height = int(h.height);

  // The palette lies between the headers and the pixels; a file whose pixel offset cuts
  // it short keeps only the entries before that offset.
  std::vector<uint32_t> palette;
  uint64_t data_offset = h.data_offset;
  const size_t entry = h.core ? 3 : 4;
  if (h.bpp <= 8) {
    uint64_t count = uint64_t(1) << h.bpp;
    if (h.colours_used != 0 && h.colours_used < count) count = h.colours_used;
    if (data_offset >= after_header + entry) count = std::min<uint64_t>(count, (data_offset - after_header) / entry);
    else data_offset = after_header + count * entry;  // no usable offset: pixels follow the palette
    if (after_header + count * entry > size) fail("file too short for the palette");
    std::vector<uint8_t> entries(size_t(count) * entry);
    src.read(after_header, entries.data(), entries.size());
    palette.resize(size_t(count));
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = entries.data() + i * entry;
      palette[i] = uint32_t(e[2]) | uint32_t(e[1]) << 8 | uint32_t(e[0]) << 16;
    }
  } else if (data_offset < after_header) {
    data_offset = after_header;
  }
  if (data_offset >= size) fail("pixel data beyond the end of the file");
  const uint64_t data_size = size - data_offset;

  const uint64_t file_row = (uint64_t(width) * uint64_t(h.bpp) + 31) / 32 * 4;
  const uint64_t used_row = (uint64_t(width) * uint64_t(h.bpp) + 7) / 8;
  if (!rle && (uint64_t(height) - 1) * file_row + used_row > data_size) fail("file too short for its pixels");
  if (rle && data_size > max_rle_bytes) fail("file too large");

  // Decode into the new bitmap, whose memory is only touched as rows arrive.
  out.SetSizeUnfilled(width, height, L.format);
  if (!palette.empty()) out.SetPalette(palette);
  const size_t stride = size_t(out.RowBytes());
  uint8_t* bits = out.Bits();
  auto mem_index = [&](int file_row_index) {  // memory rows are bottom-up
    return size_t(h.top_down ? height - 1 - file_row_index : file_row_index);
  };
  auto mem_row = [&](int file_row_index) { return bits + mem_index(file_row_index) * stride; };
  // Each pixel's alpha by memory row, kept until every row is read: only then is it known
  // whether the file's alpha means anything.
  std::vector<uint8_t> alphas(with_alpha ? size_t(width) * size_t(height) : 0);
  unsigned alpha_or = 0, alpha_and = 255;
  auto keep_alpha = [&](int file_row_index, int x, uint32_t pixel) {
    const uint8_t a = L.alpha.value(pixel);
    alphas[mem_index(file_row_index) * size_t(width) + size_t(x)] = a;
    alpha_or |= a;
    alpha_and &= a;
  };

  if (rle) {
    std::vector<uint8_t> data(static_cast<size_t>(data_size));
    src.read(data_offset, data.data(), data.size());
    decode_rle(data.data(), data.size(), h.compression == bi_rle4, out);
  } else if (L.raw || h.bpp <= 8) {
    // As stored, and the rows are the bitmap's own (same format, same padding): a
    // bottom-up file is read in one piece. The bits past the last pixel of a sub-byte
    // row and the padding are cleared, since the bitmap keeps them zero.
    if (!h.top_down && stride == file_row) {
      // In pieces of about 8 MiB, so that a reading cancelled stops soon.
      const int piece = int(std::max<uint64_t>(1, (uint64_t(8) << 20) / file_row));
      for (int r = 0; r < height; r += piece) {
        stop_if_reading_cancelled();
        const int rows = std::min(piece, height - r);
        const uint64_t bytes = uint64_t(rows - 1) * file_row + (r + rows == height ? used_row : file_row);
        src.read(data_offset + uint64_t(r) * file_row, bits + size_t(r) * stride, size_t(bytes));
      }
    } else {
      for (int r = 0; r < height; ++r) {
        if ((r & 63) == 0) stop_if_reading_cancelled();
        src.read(data_offset + uint64_t(r) * file_row, mem_row(r), size_t(used_row));
      }
    }
    const int tail_bits = int((uint64_t(width) * uint64_t(h.bpp)) % 8);
    for (int r = 0; r < height; ++r) {
      uint8_t* dst = bits + size_t(r) * stride;
      if (tail_bits) dst[used_row - 1] &= uint8_t(0xFF << (8 - tail_bits));
      std::memset(dst + used_row, 0, stride - size_t(used_row));
    }
    if (with_alpha)
      for (int r = 0; r < height; ++r) {
        const uint8_t* row = mem_row(r);
        for (int x = 0; x < width; ++x) keep_alpha(r, x, h.bpp == 16 ? u16(row + 2 * x) : u32(row + 4 * x));
      }
  } else {
    const int in_bytes = h.bpp / 8, out_bytes = L.format == pf32bit ? 4 : 3;
    std::vector<uint8_t> row(static_cast<size_t>(used_row));
    for (int r = 0; r < height; ++r) {
      if ((r & 63) == 0) stop_if_reading_cancelled();
      src.read(data_offset + uint64_t(r) * file_row, row.data(), row.size());
      const uint8_t* in = row.data();
      uint8_t* dst = mem_row(r);
      for (int x = 0; x < width; ++x, in += in_bytes, dst += out_bytes) {
        uint32_t v = in_bytes == 2 ? u16(in) : u32(in);
        if (with_alpha) keep_alpha(r, x, v);
        dst[0] = L.blue.value(v);
        dst[1] = L.green.value(v);
        dst[2] = L.red.value(v);
        if (out_bytes == 4) dst[3] = 0;
      }
      std::memset(dst, 0, stride - size_t(width) * out_bytes);
    }
  }
  if (!with_alpha || alpha_or == 0 || alpha_and == 255) return;
  // Onto white, row by row into a 24-bit bitmap that then takes the picture's place.
  transparent = true;
  TBitmap flat;
  flat.SetSizeUnfilled(width, height, pf24bit);
  for (int y = 0; y < height; ++y) {  // y from the top
    uint8_t* p = flat.ScanLine(y);
    bitmap_row_to_bgr(out, y, p);
    const uint8_t* a = alphas.data() + size_t(height - 1 - y) * size_t(width);
    for (int x = 0; x < width; ++x, p += 3)
      for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * a[x] + 255 * (255 - a[x]) + 127) / 255);
    std::memset(p, 0, size_t(flat.RowBytes()) - 3 * size_t(width));
  }
  out.Swap(flat);
}

// The colour profile a version 5 header says the file holds ('MBED'), when it lies whole
// inside the file; nothing otherwise (a profile named by a file path is not followed).
std::vector<uint8_t> embedded_profile(Source& src) {
  uint8_t d[124] = {};
  if (src.size < 14 + 124) return {};
  src.read(14, d, sizeof d);
  if (u32(d) < 124 || u32(d + 56) != 0x4D424544) return {};
  const uint64_t at = 14 + uint64_t(u32(d + 112)), n = u32(d + 116);
  if (n == 0 || n > (uint64_t(16) << 20) || at > src.size || n > src.size - at) return {};
  std::vector<uint8_t> profile(static_cast<size_t>(n));
  src.read(at, profile.data(), profile.size());
  return profile;
}

void decode_from(Source& src, TBitmap& bitmap, uint64_t max_pixels, picture_info* info) {
  TBitmap decoded;
  std::vector<uint8_t> profile;
  bool transparent = false;
  try {
    decode_bmp_into(src, decoded, max_pixels, transparent);
    if (info) profile = embedded_profile(src);
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  if (info) {
    info->kind = PictureKind::bmp;
    info->has_alpha = transparent;
    info->frames = info->pages = 1;
    info->bits_per_sample = 8;
    info->lossless = true;
  }
  bitmap.Swap(decoded);
  if (info) info->metadata.icc = std::move(profile);
}

}  // namespace

void decode_bmp(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, picture_info* info) {
  MemorySource src(data, size);
  decode_from(src, bitmap, max_pixels, info);
}

void load_bmp_file(picture_io::InputFile& file, TBitmap& bitmap, uint64_t max_pixels, picture_info* info) {
  FileSource src(file);
  decode_from(src, bitmap, max_pixels, info);
}

// ---------------------------------------------------------------- writing

static void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
static void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

void encode_bmp(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata) {
  const TPixelFormat f = bitmap.PixelFormat();
  const int bpp = TBitmap::BitsPerPixel(f);
  const bool masks = f == pf16bit;
  const std::vector<uint32_t>& palette = bitmap.Palette();
  const size_t colours = bpp <= 8 ? palette.size() : 0;
  // A colour profile needs the version 5 header, which holds the masks itself; without
  // one the file is the plain version 3 it always was.
  static const std::vector<uint8_t> no_profile;
  const std::vector<uint8_t>& profile = metadata ? metadata->icc : no_profile;
  const bool v5 = !profile.empty();
  const uint64_t info_bytes = v5 ? 124 : 40 + (masks ? 12 : 0);
  const uint64_t header_bytes = 14 + info_bytes + 4 * colours;
  const uint64_t pixel_bytes = uint64_t(bitmap.RowBytes()) * uint64_t(bitmap.Height());
  if (header_bytes + pixel_bytes + profile.size() > 0xFFFFFFFFu) throw EBitmapError(failure_cause::too_large_for_format, "picture too large for a BMP file");

  if (bitmap.Height() > 0) (void)bitmap.ScanLine(0);  // finishes pending GDI drawing first
  std::vector<uint8_t> head(size_t(header_bytes), 0);
  uint8_t* p = head.data();
  p[0] = 'B', p[1] = 'M';
  put32(p + 2, uint32_t(header_bytes + pixel_bytes + profile.size()));
  put32(p + 10, uint32_t(header_bytes));
  p += 14;
  put32(p, v5 ? 124 : 40);
  put32(p + 4, uint32_t(bitmap.Width()));
  put32(p + 8, uint32_t(bitmap.Height()));  // positive: rows bottom-up, as in memory
  put16(p + 12, 1);
  put16(p + 14, uint16_t(bpp));
  put32(p + 16, masks ? bi_bitfields : bi_rgb);
  put32(p + 20, uint32_t(pixel_bytes));
  put32(p + 32, uint32_t(colours));
  if (v5) {
    if (masks) put32(p + 40, 0xF800), put32(p + 44, 0x07E0), put32(p + 48, 0x001F);
    put32(p + 56, 0x4D424544);  // 'MBED': the profile is in the file
    put32(p + 108, 4);          // perceptual
    put32(p + 112, uint32_t(info_bytes + 4 * colours + pixel_bytes));  // from the start of this header
    put32(p + 116, uint32_t(profile.size()));
  }
  p += 40;
  if (masks && !v5) {
    put32(p, 0xF800), put32(p + 4, 0x07E0), put32(p + 8, 0x001F);
    p += 12;
  }
  if (v5) p += 124 - 40;
  for (size_t i = 0; i < colours; ++i, p += 4) {
    p[0] = uint8_t(palette[i] >> 16), p[1] = uint8_t(palette[i] >> 8), p[2] = uint8_t(palette[i]);
  }
  if (std::fwrite(head.data(), 1, head.size(), out) != head.size() ||
      (pixel_bytes && std::fwrite(bitmap.Bits(), 1, size_t(pixel_bytes), out) != pixel_bytes) ||
      (v5 && std::fwrite(profile.data(), 1, profile.size(), out) != profile.size()))
    throw EBitmapError(picture_io::write_failure_cause(out), "cannot write file");
}

// ---------------------------------------------------------------- the bitmap's own methods

void TBitmap::LoadFromFile(const std::string& utf8_path) { load_picture(utf8_path, *this, PictureKind::bmp); }

void TBitmap::SaveToFile(const std::string& utf8_path) const { save_picture(utf8_path, *this, PictureKind::bmp); }
