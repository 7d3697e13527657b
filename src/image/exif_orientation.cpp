#include "image/exif_orientation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t orientation_tag = 0x0112;
constexpr uint16_t type_short = 3;
constexpr uint16_t type_long = 4;

struct Reader {
  const uint8_t* data;
  size_t size;
  bool big_endian;
  // Each read is given an offset already known to be in range; see the checks below.
  uint16_t u16(size_t at) const {
    return big_endian ? uint16_t(data[at] << 8 | data[at + 1]) : uint16_t(data[at + 1] << 8 | data[at]);
  }
  uint32_t u32(size_t at) const {
    const uint32_t hi = u16(at), lo = u16(at + 2);
    return big_endian ? hi << 16 | lo : lo << 16 | hi;
  }
};

}  // namespace

int exif_block_orientation(const uint8_t* data, size_t size) {
  static const uint8_t signature[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (!data || size < sizeof signature || std::memcmp(data, signature, sizeof signature) != 0) return 0;
  // Offsets inside EXIF count from the TIFF header that follows the signature.
  Reader r{data + sizeof signature, size - sizeof signature, false};
  if (r.size < 8) return 0;
  if (r.data[0] == 'I' && r.data[1] == 'I') r.big_endian = false;
  else if (r.data[0] == 'M' && r.data[1] == 'M') r.big_endian = true;
  else return 0;
  if (r.u16(2) != 42) return 0;
  const uint64_t ifd = r.u32(4);
  if (ifd < 8 || ifd + 2 > r.size) return 0;
  const uint64_t count = r.u16(size_t(ifd));
  const uint64_t first = ifd + 2;
  // A directory that claims more entries than the block holds is read only as far as it goes.
  const uint64_t available = (r.size - first) / 12;
  for (uint64_t i = 0; i < std::min(count, available); ++i) {
    const size_t entry = size_t(first + 12 * i);
    if (r.u16(entry) != orientation_tag) continue;
    const uint16_t type = r.u16(entry + 2);
    if (r.u32(entry + 4) < 1) return 0;
    // One value fits in the entry itself, at the start of its last four bytes.
    uint32_t value;
    if (type == type_short) value = r.u16(entry + 8);
    else if (type == type_long) value = r.u32(entry + 8);
    else return 0;
    return value >= 1 && value <= 8 ? int(value) : 0;
  }
  return 0;
}

int jpeg_exif_orientation(const uint8_t* data, size_t size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return 0;  // not a marker where one must be: give up
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    // Markers without a length; a scan or the end means the header segments are over.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 0;
    const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
    if (length < 2 || length > size - at - 2) return 0;
    if (marker == 0xE1) {
      const int o = exif_block_orientation(data + at + 4, length - 2);
      const bool is_exif = length - 2 >= 6 && std::memcmp(data + at + 4, "Exif\0\0", 6) == 0;
      if (is_exif) return o;  // the first EXIF block decides, even when it says nothing usable
    }
    at += 2 + length;
  }
  return 0;
}

void apply_exif_orientation(TBitmap& picture, int orientation) {
  if (orientation < 2 || orientation > 8 || picture.Width() <= 0 || picture.Height() <= 0) return;
  TBitmap converted;
  const TBitmap* source = &picture;
  if (picture.PixelFormat() != pf24bit) {
    converted.Assign(picture);
    converted.SetPixelFormat(pf24bit);
    source = &converted;
  }
  const int W = source->Width(), H = source->Height();
  const bool swaps = orientation >= 5;
  const int dw = swaps ? H : W, dh = swaps ? W : H;
  TBitmap upright;
  upright.SetPixelFormat(pf24bit);
  upright.SetSize(dw, dh);
  std::vector<const uint8_t*> rows(static_cast<size_t>(H));
  for (int y = 0; y < H; ++y) rows[size_t(y)] = source->ScanLine(y);
  // Upright pixel (x, y) comes from stored pixel (sx, sy):
  auto stored = [&](int x, int y) -> const uint8_t* {
    int sx = x, sy = y;
    switch (orientation) {
      case 2: sx = W - 1 - x; break;
      case 3: sx = W - 1 - x; sy = H - 1 - y; break;
      case 4: sy = H - 1 - y; break;
      case 5: sx = y; sy = x; break;
      case 6: sx = y; sy = H - 1 - x; break;
      case 7: sx = W - 1 - y; sy = H - 1 - x; break;
      case 8: sx = W - 1 - y; sy = x; break;
    }
    return rows[size_t(sy)] + 3 * size_t(sx);
  };
  // Along an upright row the stored pixel moves by a fixed step (a pixel or a row).
  const ptrdiff_t step = dw > 1 ? stored(1, 0) - stored(0, 0) : 0;
  // Square tiles keep the stored rows a transposing walk touches in cache.
  constexpr int tile = 64;
  for (int ty = 0; ty < dh; ty += tile)
    for (int tx = 0; tx < dw; tx += tile)
      for (int y = ty; y < std::min(dh, ty + tile); ++y) {
        uint8_t* d = upright.ScanLine(y) + 3 * size_t(tx);
        const uint8_t* s = stored(tx, y);
        for (int k = 0, n = std::min(dw, tx + tile) - tx; k < n; ++k) std::memcpy(d + 3 * k, s + k * step, 3);
      }
  picture.Swap(upright);
}
