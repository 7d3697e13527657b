#include "image/clipboard_dib.h"

#include <cstring>
#include <new>
#include <vector>

#include "image/picture_file.h"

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
