// Our bitmap: DIB-layout pixel memory in one of the classic pixel formats.
//
// Choices the rest of the program sees:
// - New pixels (a new picture, or the part a size change adds) are white; padding bytes
//   at the end of every row are kept zero so saved files and hashes are reproducible.
// - 15-bit pixels are 5-5-5, 16-bit pixels 5-6-5. A 5- or 6-bit channel widens by bit
//   replication (31 -> 255, 16 -> 132) and narrows to the level whose widened value is
//   nearest, so every colour such a pixel can hold survives a trip through 24 bits.
// - The fourth byte of a 32-bit pixel is carried as is by copies and size changes but
//   never read as a colour; conversions into 32 bits write 0 there, as GDI does.
// - Palette formats always carry 2, 16 or 256 entries. Converting into one keeps the
//   colours exactly when they fit (a smaller palette format's palette, or the picture's
//   own distinct colours, sorted); otherwise it uses black and white, the 16 VGA colours,
//   or a 6x6x6 cube plus 40 greys, each pixel taking the nearest entry (ties: lowest index).
#include "image/TBitmap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "image/pixel_rows.h"
#include "image/pixel_store.h"

namespace {

constexpr uint32_t white = 0xFFFFFF;

bool has_palette(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf8bit; }

size_t row_bytes_of(int width, TPixelFormat f) {
  return (size_t(width) * TBitmap::BitsPerPixel(f) + 31) / 32 * 4;
}

uint32_t rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }
unsigned red(uint32_t c) { return c & 0xFF; }
unsigned green(uint32_t c) { return (c >> 8) & 0xFF; }
unsigned blue(uint32_t c) { return (c >> 16) & 0xFF; }

struct NarrowTables {
  uint8_t to5[256], to6[256];
  NarrowTables() {
    for (int c = 0; c < 256; ++c) {
      to5[c] = to6[c] = 0;
      for (unsigned v = 1; v < 32; ++v)
        if (std::abs(int(widen5(v)) - c) < std::abs(int(widen5(to5[c])) - c)) to5[c] = uint8_t(v);
      for (unsigned v = 1; v < 64; ++v)
        if (std::abs(int(widen6(v)) - c) < std::abs(int(widen6(to6[c])) - c)) to6[c] = uint8_t(v);
    }
  }
};
const NarrowTables& narrow() {
  static const NarrowTables tables;
  return tables;
}

std::vector<uint32_t> default_palette(TPixelFormat f) {
  switch (f) {
    case pf1bit:
      return {0, white};
    case pf4bit:
      return {rgb(0, 0, 0),       rgb(128, 0, 0),   rgb(0, 128, 0),   rgb(128, 128, 0),
              rgb(0, 0, 128),     rgb(128, 0, 128), rgb(0, 128, 128), rgb(192, 192, 192),
              rgb(128, 128, 128), rgb(255, 0, 0),   rgb(0, 255, 0),   rgb(255, 255, 0),
              rgb(0, 0, 255),     rgb(255, 0, 255), rgb(0, 255, 255), rgb(255, 255, 255)};
    case pf8bit: {
      std::vector<uint32_t> p;
      p.reserve(256);
      for (unsigned r = 0; r < 6; ++r)
        for (unsigned g = 0; g < 6; ++g)
          for (unsigned b = 0; b < 6; ++b) p.push_back(rgb(r * 51, g * 51, b * 51));
      // Eight greys in each of the five gaps between the cube's own greys.
      for (unsigned gap = 0; gap < 5; ++gap)
        for (unsigned j = 1; j <= 8; ++j) {
          const unsigned v = gap * 51 + (51 * j + 4) / 9;
          p.push_back(rgb(v, v, v));
        }
      return p;
    }
    default:
      return {};
  }
}

unsigned nearest_index(const std::vector<uint32_t>& palette, uint32_t c) {
  unsigned best = 0;
  long best_distance = LONG_MAX;
  for (unsigned i = 0; i < palette.size(); ++i) {
    const long dr = long(red(palette[i])) - long(red(c));
    const long dg = long(green(palette[i])) - long(green(c));
    const long db = long(blue(palette[i])) - long(blue(c));
    const long d = dr * dr + dg * dg + db * db;
    if (d < best_distance) {
      best_distance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

// Nearest palette entry with a small direct-mapped cache: pictures repeat colours a lot.
class PaletteMatcher {
 public:
  explicit PaletteMatcher(const std::vector<uint32_t>& palette)
      : palette_(palette), keys_(slots, 0xFFFFFFFFu), values_(slots, 0) {}
  unsigned operator()(uint32_t c) {
    const size_t slot = (c * 2654435761u) >> 20;
    if (keys_[slot] != c) {
      keys_[slot] = c;
      values_[slot] = uint8_t(nearest_index(palette_, c));
    }
    return values_[slot];
  }

 private:
  static constexpr size_t slots = 4096;
  const std::vector<uint32_t>& palette_;
  std::vector<uint32_t> keys_;
  std::vector<uint8_t> values_;
};

// Sub-byte rows must start zeroed: this only sets bits.
void or_index(uint8_t* row, int x, int bits, unsigned index) {
  switch (bits) {
    case 1: row[x >> 3] |= uint8_t(index << (7 - (x & 7))); break;
    case 4: row[x >> 1] |= uint8_t(index << ((x & 1) ? 0 : 4)); break;
    default: row[x] = uint8_t(index);
  }
}

// Reads `count` pixels of one row as colour values.
void read_row(const uint8_t* row, int count, TPixelFormat f, const std::vector<uint32_t>& palette,
              uint32_t* out) {
  for_each_colour_of_row(row, count, f, palette, [out](int x, uint32_t c) { out[x] = c; });
}

// Writes a whole row (padding zeroed) from colour values.
void write_row(uint8_t* row, size_t row_bytes, int count, TPixelFormat f, PaletteMatcher* matcher,
               const uint32_t* in) {
  const NarrowTables& n = narrow();
  std::memset(row, 0, row_bytes);
  switch (f) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
      const int bits = TBitmap::BitsPerPixel(f);
      for (int x = 0; x < count; ++x) or_index(row, x, bits, (*matcher)(in[x]));
      break;
    }
    case pf15bit:
      for (int x = 0; x < count; ++x) {
        const unsigned v = n.to5[red(in[x])] << 10 | n.to5[green(in[x])] << 5 | n.to5[blue(in[x])];
        row[2 * x] = uint8_t(v);
        row[2 * x + 1] = uint8_t(v >> 8);
      }
      break;
    case pf16bit:
      for (int x = 0; x < count; ++x) {
        const unsigned v = n.to5[red(in[x])] << 11 | n.to6[green(in[x])] << 5 | n.to5[blue(in[x])];
        row[2 * x] = uint8_t(v);
        row[2 * x + 1] = uint8_t(v >> 8);
      }
      break;
    case pf32bit:
      for (int x = 0; x < count; ++x) {
        row[4 * x] = uint8_t(blue(in[x]));
        row[4 * x + 1] = uint8_t(green(in[x]));
        row[4 * x + 2] = uint8_t(red(in[x]));
      }
      break;
    default:
      for (int x = 0; x < count; ++x) {
        row[3 * x] = uint8_t(blue(in[x]));
        row[3 * x + 1] = uint8_t(green(in[x]));
        row[3 * x + 2] = uint8_t(red(in[x]));
      }
  }
}

// Pixels [from, to) of a row made white; for sub-byte formats the row must be zeroed there.
void fill_white(uint8_t* row, int from, int to, TPixelFormat f, unsigned white_index) {
  if (from >= to) return;
  switch (f) {
    case pf1bit:
    case pf4bit:
      for (int x = from; x < to; ++x) or_index(row, x, TBitmap::BitsPerPixel(f), white_index);
      break;
    case pf8bit:
      std::memset(row + from, int(white_index), size_t(to - from));
      break;
    case pf15bit:
      for (int x = from; x < to; ++x) {
        row[2 * x] = 0xFF;
        row[2 * x + 1] = 0x7F;
      }
      break;
    case pf16bit:
      std::memset(row + 2 * size_t(from), 0xFF, 2 * size_t(to - from));
      break;
    case pf32bit:
      for (int x = from; x < to; ++x) {
        uint8_t* p = row + 4 * size_t(x);
        p[0] = p[1] = p[2] = 0xFF;
        p[3] = 0;
      }
      break;
    default:
      std::memset(row + 3 * size_t(from), 0xFF, 3 * size_t(to - from));
  }
}

void check_size(int w, int h, TPixelFormat f) {
  if (w < 0 || h < 0) throw EBitmapError("negative picture size");
  if (row_bytes_of(w, f) > size_t(INT_MAX)) throw EBitmapError(failure_cause::too_large, "picture too wide");
  if (w > 0 && h > 0) check_picture_size(uint64_t(w), uint64_t(h), f);
}

}  // namespace

void check_picture_size(uint64_t width, uint64_t height, TPixelFormat format, uint64_t max_pixels) {
  if (width == 0 || height == 0) throw EBitmapError("empty picture");
  // Each factor is below 2^32, so the products cannot overflow 64 bits.
  if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || width * height > max_pixels)
    throw EBitmapError(failure_cause::too_large, "picture too large");
  const uint64_t row = (width * uint64_t(TBitmap::BitsPerPixel(format)) + 31) / 32 * 4;
  if (row * height > 3 * max_pixels) throw EBitmapError(failure_cause::too_large, "picture too large");
}

TBitmap::TBitmap() : store_(std::make_unique<PixelStore>(0, 0, format_, palette_)) {}

TBitmap::~TBitmap() = default;

int TBitmap::BitsPerPixel(TPixelFormat f) {
  switch (f) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return 24;
  }
}

int TBitmap::RowBytes() const { return int(row_bytes_of(width_, format_)); }

uint8_t* TBitmap::ScanLine(int row) {
  if (row < 0 || row >= height_) throw EScanLineError();
  PixelStore::flush();
  return bits_ + size_t(height_ - 1 - row) * size_t(RowBytes());
}

uint8_t* TBitmap::Bits() {
  PixelStore::flush();
  return bits_;
}

const uint8_t* TBitmap::Bits() const {
  PixelStore::flush();
  return bits_;
}

const uint8_t* TBitmap::ScanLine(int row) const { return const_cast<TBitmap*>(this)->ScanLine(row); }

void TBitmap::SetWidth(int w) { Reallocate(w, height_, format_, true); }
void TBitmap::SetHeight(int h) { Reallocate(width_, h, format_, true); }
void TBitmap::SetSize(int w, int h) { Reallocate(w, h, format_, true); }

void TBitmap::SetSizeUnfilled(int w, int h, TPixelFormat f) {
  if (f == pfDevice) f = pf24bit;
  check_size(w, h, f);
  std::vector<uint32_t> palette;
  if (has_palette(f)) {
    const size_t capacity = size_t(1) << BitsPerPixel(f);
    palette = format_ == f ? palette_ : default_palette(f);
    palette.resize(capacity, 0);
  }
  store_ = std::make_unique<PixelStore>(w, h, f, palette);
  bits_ = store_->bits();
  width_ = w;
  height_ = h;
  format_ = f;
  palette_ = std::move(palette);
}

void TBitmap::ReshapeUnfilled(int w, int h, TPixelFormat f) {
  if (f == pfDevice) f = pf24bit;
  check_size(w, h, f);
  if (w == width_ && h == height_ && f == format_) return;
  if (!has_palette(f) && !has_palette(format_) && store_->reshape(w, h, f)) {
    width_ = w;
    height_ = h;
    format_ = f;
    return;
  }
  SetSizeUnfilled(w, h, f);
}

// New memory for a w x h picture in this bitmap's format. With keep_pixels the picture
// stays anchored at its top-left corner: row r from the top keeps its first pixels, and
// whatever the new size adds is white.
void TBitmap::Reallocate(int w, int h, TPixelFormat f, bool keep_pixels) {
  check_size(w, h, f);
  if (w == width_ && h == height_ && f == format_) return;
  auto store = std::make_unique<PixelStore>(w, h, f, palette_);
  PixelStore::flush();
  const size_t new_row = row_bytes_of(w, f), old_row = row_bytes_of(width_, format_);
  const bool same_format = keep_pixels && f == format_;
  const int keep_w = same_format ? std::min(w, width_) : 0;
  const int keep_h = same_format ? std::min(h, height_) : 0;
  const int bits = BitsPerPixel(f);
  const unsigned white_index = has_palette(f) ? nearest_index(palette_, white) : 0;
  const size_t keep_bytes = size_t(keep_w) * bits / 8;  // whole bytes of kept pixels
  for (int r = 0; r < h && new_row != 0; ++r) {
    uint8_t* dst = store->bits() + size_t(h - 1 - r) * new_row;
    if (bits < 8) {
      std::memset(dst, 0, new_row);
    } else {
      const size_t used = size_t(w) * bits / 8;
      std::memset(dst + used, 0, new_row - used);
    }
    int from = 0;
    if (r < keep_h && keep_w > 0) {
      const uint8_t* src = bits_ + size_t(height_ - 1 - r) * old_row;
      std::memcpy(dst, src, keep_bytes);
      for (int x = int(keep_bytes * 8 / bits); x < keep_w; ++x) or_index(dst, x, bits, palette_index_at(src, x, bits));
      from = keep_w;
    }
    fill_white(dst, from, w, f, white_index);
  }
  store_ = std::move(store);
  bits_ = store_->bits();
  width_ = w;
  height_ = h;
  format_ = f;
}

void TBitmap::SetPixelFormat(TPixelFormat f) {
  if (f == pfDevice) f = pf24bit;
  if (f == format_) return;
  std::vector<uint32_t> palette;
  bool copy_indices = false;
  const bool any_pixel = width_ > 0 && height_ > 0;
  PixelStore::flush();
  if (has_palette(f)) {
    const size_t capacity = size_t(1) << BitsPerPixel(f);
    if (has_palette(format_) && palette_.size() <= capacity) {
      palette = palette_;  // a smaller palette format: same colours, same indices
      copy_indices = true;
    } else if (any_pixel) {
      // The picture's own colours when they fit, so nothing changes colour.
      std::unordered_set<uint32_t> seen;
      std::vector<uint32_t> row(static_cast<size_t>(width_));
      for (int y = 0; y < height_ && seen.size() <= capacity; ++y) {
        read_row(bits_ + size_t(y) * RowBytes(), width_, format_, palette_, row.data());
        uint32_t last = 0xFFFFFFFFu;
        for (uint32_t c : row)
          if (c != last) {
            last = c;
            if (seen.insert(c).second && seen.size() > capacity) break;
          }
      }
      if (seen.size() <= capacity) {
        palette.assign(seen.begin(), seen.end());
        std::sort(palette.begin(), palette.end());
      }
    }
    if (palette.empty()) palette = default_palette(f);
    palette.resize(capacity, 0);
  }
  if (!any_pixel) {
    check_size(width_, height_, f);
    store_ = std::make_unique<PixelStore>(width_, height_, f, palette);
    bits_ = store_->bits();
    format_ = f;
    palette_ = std::move(palette);
    return;
  }
  check_size(width_, height_, f);
  auto store = std::make_unique<PixelStore>(width_, height_, f, palette);
  const size_t src_row = row_bytes_of(width_, format_), dst_row = row_bytes_of(width_, f);
  const int src_bits = BitsPerPixel(format_), dst_bits = BitsPerPixel(f);
  if (copy_indices) {
    for (int y = 0; y < height_; ++y) {
      const uint8_t* s = bits_ + size_t(y) * src_row;
      uint8_t* d = store->bits() + size_t(y) * dst_row;
      std::memset(d, 0, dst_row);
      for (int x = 0; x < width_; ++x) or_index(d, x, dst_bits, palette_index_at(s, x, src_bits));
    }
  } else if (format_ == pf32bit && f == pf24bit) {
    // Four bytes moved per pixel, the fourth overwritten by the next pixel; the last
    // pixel of a row byte by byte so nothing is written past it.
    for (int y = 0; y < height_; ++y) {
      const uint8_t* s = bits_ + size_t(y) * src_row;
      uint8_t* d = store->bits() + size_t(y) * dst_row;
      for (int x = 0; x + 1 < width_; ++x) std::memcpy(d + 3 * size_t(x), s + 4 * size_t(x), 4);
      const size_t last = size_t(width_) - 1;
      std::memcpy(d + 3 * last, s + 4 * last, 3);
      std::memset(d + 3 * size_t(width_), 0, dst_row - size_t(width_) * 3);
    }
  } else if (format_ == pf24bit && f == pf32bit) {
    for (int y = 0; y < height_; ++y) {
      const uint8_t* s = bits_ + size_t(y) * src_row;
      uint8_t* d = store->bits() + size_t(y) * dst_row;
      uint32_t v;
      for (int x = 0; x + 1 < width_; ++x) {
        std::memcpy(&v, s + 3 * size_t(x), 4);
        v &= 0x00FFFFFF;
        std::memcpy(d + 4 * size_t(x), &v, 4);
      }
      const size_t last = size_t(width_) - 1;
      v = 0;
      std::memcpy(&v, s + 3 * last, 3);
      std::memcpy(d + 4 * last, &v, 4);
    }
  } else {
    // By spans of a row (a multiple of 8 pixels, so each starts on a byte), which keeps the
    // colour buffer small however wide the picture.
    constexpr int span = 4096;
    PaletteMatcher matcher(palette);
    std::vector<uint32_t> row(static_cast<size_t>(std::min(width_, span)));
    for (int y = 0; y < height_; ++y) {
      const uint8_t* s = bits_ + size_t(y) * src_row;
      uint8_t* d = store->bits() + size_t(y) * dst_row;
      for (int x0 = 0; x0 < width_; x0 += span) {
        const int n = std::min(span, width_ - x0);
        const size_t at = size_t(x0) * dst_bits / 8;
        const size_t bytes = x0 + n == width_ ? dst_row - at : size_t(n) * dst_bits / 8;  // the last with padding
        read_row(s + size_t(x0) * src_bits / 8, n, format_, palette_, row.data());
        write_row(d + at, bytes, n, f, &matcher, row.data());
      }
    }
  }
  store_ = std::move(store);
  bits_ = store_->bits();
  format_ = f;
  palette_ = std::move(palette);
}

void TBitmap::SetPalette(std::vector<uint32_t> colours) {
  if (!has_palette(format_)) return;
  colours.resize(size_t(1) << BitsPerPixel(format_), 0);
  for (uint32_t& c : colours) c &= 0xFFFFFF;
  palette_ = std::move(colours);
  store_->set_palette(palette_);
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) return;
  PixelStore::flush();
  if (width_ != source.width_ || height_ != source.height_ || format_ != source.format_) {
    store_ = std::make_unique<PixelStore>(source.width_, source.height_, source.format_, source.palette_);
    bits_ = store_->bits();
    width_ = source.width_;
    height_ = source.height_;
    format_ = source.format_;
  } else if (palette_ != source.palette_) {
    store_->set_palette(source.palette_);
  }
  palette_ = source.palette_;
  if (store_->size() != 0) std::memcpy(bits_, source.bits_, store_->size());
}

void TBitmap::Swap(TBitmap& other) noexcept {
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(format_, other.format_);
  palette_.swap(other.palette_);
  store_.swap(other.store_);
  std::swap(bits_, other.bits_);
}

#ifdef _WIN32
void* TBitmap::Handle() const { return store_->handle(); }
#endif
