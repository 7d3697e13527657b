// Windows pixel memory: a DIB section, so the HBITMAP that GDI draws with and the rows
// the program reads and writes are the same bytes. The BITMAPINFO is built in one place.
#include <windows.h>

#include <cstring>
#include <new>

#include "image/pixel_store.h"

std::vector<uint8_t> dib_info_bytes(int width, int height, TPixelFormat format,
                                    const std::vector<uint32_t>& palette) {
  const int bits = TBitmap::BitsPerPixel(format);
  const bool masks = format == pf16bit;
  const size_t colours = (format == pf1bit || format == pf4bit || format == pf8bit) ? palette.size() : 0;
  std::vector<uint8_t> bytes(sizeof(BITMAPINFOHEADER) + (masks ? 3 : colours) * sizeof(RGBQUAD));
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  header.biHeight = height;  // positive: bottom-up
  header.biPlanes = 1;
  header.biBitCount = WORD(bits);
  header.biCompression = masks ? BI_BITFIELDS : BI_RGB;
  header.biSizeImage = DWORD((size_t(width) * bits + 31) / 32 * 4 * size_t(height));
  header.biClrUsed = DWORD(colours);
  std::memcpy(bytes.data(), &header, sizeof header);
  uint8_t* table = bytes.data() + sizeof header;
  if (masks) {
    const DWORD rgb565[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(table, rgb565, sizeof rgb565);
  }
  for (size_t i = 0; i < colours; ++i) {
    const RGBQUAD q{BYTE(palette[i] >> 16), BYTE(palette[i] >> 8), BYTE(palette[i]), 0};
    std::memcpy(table + i * sizeof q, &q, sizeof q);
  }
  return bytes;
}

PixelStore::PixelStore(int width, int height, TPixelFormat format, const std::vector<uint32_t>& palette) {
  const size_t row = (size_t(width) * TBitmap::BitsPerPixel(format) + 31) / 32 * 4;
  size_ = row * size_t(height);
  if (size_ == 0) return;  // GDI has no empty DIB section: no handle for an empty picture
  const std::vector<uint8_t> info = dib_info_bytes(width, height, format, palette);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                                 &bits, nullptr, 0);
  if (!dib || !bits) {
    if (dib) DeleteObject(dib);
    throw std::bad_alloc();
  }
  handle_ = dib;
  bits_ = static_cast<uint8_t*>(bits);
}

PixelStore::~PixelStore() {
  if (handle_) DeleteObject(static_cast<HBITMAP>(handle_));
}

void PixelStore::set_palette(const std::vector<uint32_t>& palette) {
  if (!handle_ || palette.empty()) return;
  std::vector<RGBQUAD> table(palette.size());
  for (size_t i = 0; i < palette.size(); ++i)
    table[i] = RGBQUAD{BYTE(palette[i] >> 16), BYTE(palette[i] >> 8), BYTE(palette[i]), 0};
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, static_cast<HBITMAP>(handle_));
  SetDIBColorTable(dc, 0, UINT(table.size()), table.data());
  SelectObject(dc, old);
  DeleteDC(dc);
}

void PixelStore::flush() { GdiFlush(); }
