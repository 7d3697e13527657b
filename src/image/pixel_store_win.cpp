// Windows pixel memory: a DIB section, so the HBITMAP that GDI draws with and the rows
// the program reads and writes are the same bytes. The BITMAPINFO is built in one place.
//
// The first write to each page of a new DIB section is what a big picture costs, far more
// than any pixel loop: under wine about 300 ms for 72 MB, against 3 ms once the pages are
// in. Two things cut it. A freed big section is kept for a while, and a new store of the
// same layout takes it over with its pages already in (a quarter turn and the snapshot
// after it, the next photo of the same camera); a DIB's size is fixed at its creation, so
// only an identical header can reuse one. A section that has to be made is brought in by
// locking its pages a megabyte at a time, which maps them in one call instead of a fault
// per page (about half the cost under wine; where locking is refused, nothing is lost).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "image/picture_file_io.h"
#include "image/pixel_store.h"

static_assert(sizeof(BITMAPINFOHEADER) == 40, "PixelStore keeps its header in 40 bytes");

namespace {

// Below this a new section costs little and keeping it would save little.
constexpr size_t big_store = size_t(1) << 20;

// At most two freed sections (a picture in both orientations), together within
// picture_io::kept_memory_limit(): what the pictures need, never a fixed cap, so a picture
// of any size finds its memory again.

struct Kept_section {
  HBITMAP dib = nullptr;
  void* bits = nullptr;
  size_t size = 0;
  BITMAPINFOHEADER header{};
};

class Kept_sections {
 public:
  // A freed section with exactly this header, or an empty entry.
  Kept_section take(const BITMAPINFOHEADER& header) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Kept_section& k : kept_)
      if (k.dib && std::memcmp(&k.header, &header, sizeof header) == 0) {
        const Kept_section found = k;
        k = Kept_section{};
        return found;
      }
    return Kept_section{};
  }

  // Keeps `section` as the newest entry, within two entries and the byte limit; what no
  // longer fits, oldest first, is given back.
  void keep(const Kept_section& section) {
    HBITMAP dropped[3] = {nullptr, nullptr, nullptr};
    const size_t limit = picture_io::kept_memory_limit();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const Kept_section candidates[3] = {section, kept_[0], kept_[1]};
      kept_[0] = kept_[1] = Kept_section{};
      size_t count = 0, bytes = 0;
      for (int i = 0; i < 3; ++i) {
        const Kept_section& c = candidates[i];
        if (!c.dib) continue;
        if (count < 2 && bytes <= limit && c.size <= limit - bytes) {
          kept_[count++] = c;
          bytes += c.size;
        } else {
          dropped[i] = c.dib;
        }
      }
    }
    for (HBITMAP d : dropped)
      if (d) DeleteObject(d);
  }

  // Gives every kept section back, when memory runs short.
  void release() {
    Kept_section all[2];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      all[0] = kept_[0];
      all[1] = kept_[1];
      kept_[0] = kept_[1] = Kept_section{};
    }
    for (const Kept_section& k : all)
      if (k.dib) DeleteObject(k.dib);
  }

 private:
  std::mutex mutex_;
  Kept_section kept_[2];  // newest first
};

// Never destroyed: bitmaps freed during the program's exit may still hand it sections.
Kept_sections& kept_sections() {
  static Kept_sections* kept = new Kept_sections;
  return *kept;
}

// Brings the pages of new memory in. Locking maps a range in one call; the lock itself is
// not wanted, only its side effect. Windows allows a process to lock little (its minimum
// working set), so the first refusal ends it.
void bring_in(void* memory, size_t size) {
  constexpr size_t step = size_t(1) << 20;
  auto* p = static_cast<uint8_t*>(memory);
  for (size_t at = 0; at < size; at += step) {
    const size_t n = std::min(step, size - at);
    if (!VirtualLock(p + at, n)) return;
    VirtualUnlock(p + at, n);
  }
}

}  // namespace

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
  const size_t rows = size_t(height < 0 ? -int64_t(height) : int64_t(height));
  header.biSizeImage = DWORD((size_t(width) * bits + 31) / 32 * 4 * rows);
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
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  std::memcpy(header_, &bmi->bmiHeader, sizeof header_);
  const bool big = size_ >= big_store;
  if (big) {
    const Kept_section kept = kept_sections().take(bmi->bmiHeader);
    if (kept.dib) {
      handle_ = kept.dib;
      bits_ = static_cast<uint8_t*>(kept.bits);
      set_palette(palette);  // the header matched, the colours may not
      return;
    }
  }
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if ((!dib || !bits) && big) {
    if (dib) DeleteObject(dib);
    kept_sections().release();
    picture_io::release_kept_bytes();
    bits = nullptr;
    dib = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  }
  if (!dib || !bits) {
    if (dib) DeleteObject(dib);
    throw std::bad_alloc();
  }
  handle_ = dib;
  bits_ = static_cast<uint8_t*>(bits);
  if (big) bring_in(bits_, size_);
}

PixelStore::~PixelStore() {
  if (!handle_) return;
  HBITMAP dib = static_cast<HBITMAP>(handle_);
  if (size_ < big_store) {
    DeleteObject(dib);
    return;
  }
  GdiFlush();  // nothing GDI still has in hand may land on the next owner's pixels
  Kept_section section;
  section.dib = dib;
  section.bits = bits_;
  section.size = size_;
  std::memcpy(&section.header, header_, sizeof header_);
  kept_sections().keep(section);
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

bool PixelStore::reshape(int, int, TPixelFormat) { return false; }

void PixelStore::flush() { GdiFlush(); }
