#include "image/clipboard_dib.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/workers.h"
#include "image/picture_file.h"
#include "image/pixel_rows.h"

namespace {

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Where the pixels start, counted from the start of the DIB: after the header, the
// masks that follow a 40-byte header and the colour table. Too large for the DIB when
// its header lies.
uint64_t pixel_offset(const uint8_t* d, size_t size) {
  if (size < 12) throw EBitmapError("clipboard bitmap too short");
  const uint32_t header = u32(d);
  if (header < 12 || header > size) throw EBitmapError("bad clipboard bitmap header");
  if (header == 12) {  // core header: 3-byte palette entries, always a full palette
    const unsigned bits = u16(d + 10);
    return 12 + (bits <= 8 ? uint64_t(3) << bits : 0);
  }
  if (header < 16) throw EBitmapError("bad clipboard bitmap header");
  const unsigned bits = u16(d + 14);
  const uint32_t compression = header >= 20 ? u32(d + 16) : 0;
  const uint32_t used = header >= 36 ? u32(d + 32) : 0;
  uint64_t offset = header;
  if (header == 40 && compression == 3) offset += 12;  // BI_BITFIELDS: three masks
  if (header == 40 && compression == 6) offset += 16;  // BI_ALPHABITFIELDS: four
  const uint64_t entries = used ? used : bits <= 8 ? uint64_t(1) << bits : 0;
  return offset + 4 * entries;
}

}  // namespace

void decode_clipboard_dib(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels) {
  const uint64_t offset = pixel_offset(data, size);
  if (offset > size) throw EBitmapError("clipboard bitmap too short");
  if (size > 0xFFFFFFFFu - 14) throw EBitmapError("clipboard bitmap too large");
  TBitmap pasted;
  try {
    // The BMP reader knows every header: the DIB becomes a file by the 14 bytes in front.
    std::vector<uint8_t> file(14 + size);
    file[0] = 'B';
    file[1] = 'M';
    put32(file.data() + 2, uint32_t(file.size()));
    put32(file.data() + 10, uint32_t(14 + offset));
    std::memcpy(file.data() + 14, data, size);
    decode_bmp(file.data(), file.size(), pasted, max_pixels);
    pasted.SetPixelFormat(pf32bit);
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  // Rows of 32-bit pixels need no padding: the memory is one run of pixels.
  uint8_t* bits = pasted.Bits();
  const size_t pixels = size_t(pasted.Width()) * size_t(pasted.Height());
  for (size_t i = 0; i < pixels; ++i) bits[4 * i + 3] = 0;
  bitmap.Swap(pasted);
}

namespace {

// Row y of a picture, counted from the top, from the address of its lowest row (Bits()),
// so that the pixel loops running on the workers do not each ask for it.
inline const uint8_t* row_at(const TBitmap& picture, const uint8_t* bits, int y) {
  return bits + size_t(picture.Height() - 1 - y) * size_t(picture.RowBytes());
}
inline uint8_t* row_at(TBitmap& picture, uint8_t* bits, int y) {
  return bits + size_t(picture.Height() - 1 - y) * size_t(picture.RowBytes());
}

// A row of `picture` as 32-bit blue-green-red-zero pixels.
void bgrx_row(const TBitmap& picture, const uint8_t* row, uint8_t* out) {
  const int w = picture.Width();
  switch (picture.PixelFormat()) {
    case pf24bit:
      for (int x = 0; x < w; ++x, row += 3, out += 4) {
        out[0] = row[0];
        out[1] = row[1];
        out[2] = row[2];
        out[3] = 0;
      }
      break;
    case pf32bit:
      for (int x = 0; x < w; ++x, row += 4, out += 4) {
        out[0] = row[0];
        out[1] = row[1];
        out[2] = row[2];
        out[3] = 0;
      }
      break;
    default:
      for_each_colour_of_row(row, w, picture.PixelFormat(), picture.Palette(), [&](int x, uint32_t c) {
        out[4 * x] = uint8_t(c >> 16);
        out[4 * x + 1] = uint8_t(c >> 8);
        out[4 * x + 2] = uint8_t(c);
        out[4 * x + 3] = 0;
      });
  }
}

constexpr size_t copied_dib_header = 40 + 12;  // the header and its three masks

}  // namespace

size_t copied_dib_size(const TBitmap& copied) {
  const uint64_t pixels = uint64_t(uint32_t(copied.Width())) * uint64_t(uint32_t(copied.Height()));
  // biSizeImage is 32 bits, and so is the size other programs compute from the header.
  if (pixels == 0 || pixels > (0xFFFFFFFFu - copied_dib_header) / 4) return 0;
  return copied_dib_header + size_t(pixels) * 4;
}

void write_copied_dib(const TBitmap& copied, uint8_t* out) {
  const int w = copied.Width(), h = copied.Height();
  const uint32_t header[13] = {40, uint32_t(w), uint32_t(h), 1 | 32u << 16, 3, uint32_t(size_t(w) * h * 4), 0, 0, 0, 0,
                               0x00FF0000, 0x0000FF00, 0x000000FF};
  for (int i = 0; i < 13; ++i) put32(out + 4 * i, header[i]);
  uint8_t* pixels = out + copied_dib_header;
  const size_t row = size_t(w) * 4;
  const uint8_t* bits = copied.Bits();
  base::for_bands(h, int64_t(row) * h, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) bgrx_row(copied, row_at(copied, bits, y), pixels + size_t(h - 1 - y) * row);
  });
}

void keep_copied_part(const TBitmap& picture, int left, int top, int width, int height, TBitmap& kept) {
  const TPixelFormat f = picture.PixelFormat();
  const bool bytewise = f == pf24bit || f == pf32bit;
  const TPixelFormat into = bytewise ? f : pf32bit;
  if (kept.Width() != width || kept.Height() != height || kept.PixelFormat() != into)
    kept.SetSizeUnfilled(width, height, into);
  const size_t bytes = size_t(TBitmap::BitsPerPixel(into) / 8);
  const size_t row = size_t(width) * bytes, padded = size_t(kept.RowBytes());
  const uint8_t* from = picture.Bits();
  uint8_t* bits = kept.Bits();
  base::for_bands(height, int64_t(padded) * height, [&](int begin, int end) {
    std::vector<uint8_t> line(bytewise ? 0 : size_t(picture.Width()) * 4);
    for (int y = begin; y < end; ++y) {
      uint8_t* to = row_at(kept, bits, y);
      if (bytewise) {
        std::memcpy(to, row_at(picture, from, top + y) + size_t(left) * bytes, row);
      } else {
        bgrx_row(picture, row_at(picture, from, top + y), line.data());
        std::memcpy(to, line.data() + size_t(left) * 4, row);
      }
      std::memset(to + row, 0, padded - row);
    }
  });
}

void paste_of_copy(const TBitmap& copied, TBitmap& pasted) {
  TBitmap made;
  made.SetSizeUnfilled(copied.Width(), copied.Height(), pf32bit);
  const uint8_t* from = copied.Bits();
  uint8_t* bits = made.Bits();
  base::for_bands(copied.Height(), int64_t(copied.Width()) * 4 * copied.Height(), [&](int begin, int end) {
    for (int y = begin; y < end; ++y) bgrx_row(copied, row_at(copied, from, y), row_at(made, bits, y));
  });
  pasted.Swap(made);
}
