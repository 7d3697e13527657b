// Our own bitmap class: pixel memory in DIB layout (rows bottom-up, each padded to
// 4 bytes, pixels blue-green-red), in one of the classic pixel formats.
// Portable: no windows.h here. On Windows the pixels live in a DIB section so the
// GDI handle and ScanLine share one memory (see Handle()).
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/failure_cause.h"

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// The row-index error of ScanLine.
struct EScanLineError : std::out_of_range {
  EScanLineError() : std::out_of_range("Scan line index out of range") {}
};

// A failed load, save or change of a picture: the cause the user is told, given where the
// failure happened, and a short reason in English for the logs and the fuzzers. A reason
// alone means a file that is not a picture this program reads, or a broken one.
struct EBitmapError : std::runtime_error {
  explicit EBitmapError(const std::string& reason) : std::runtime_error(reason), cause(failure_cause::damaged) {}
  EBitmapError(failure_cause why, const std::string& reason) : std::runtime_error(reason), cause(why) {}
  failure_cause cause;
};

// The largest picture any bitmap holds: at most `max_pixels` pixels and 3 bytes of pixel
// memory per allowed pixel (rows padded as stored). Throws EBitmapError (too_large, or
// damaged for a zero side) before any memory is taken.
constexpr uint64_t max_picture_pixels = uint64_t(1) << 28;
void check_picture_size(uint64_t width, uint64_t height, TPixelFormat format,
                        uint64_t max_pixels = max_picture_pixels);

class PixelStore;  // the memory behind one bitmap (heap natively, DIB section on Windows)

class TBitmap {
 public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Changing a dimension keeps the overlapping pixels; new pixels are white.
  void SetWidth(int w);
  void SetHeight(int h);
  void SetSize(int w, int h);
  // For decoders, which write every byte of every row (row padding included, as zeros):
  // a new w x h picture in format f (a palette format keeps its palette, or takes the
  // default one when the format changes), its pixels left as the memory was, so that no page is touched before its rows arrive.
  void SetSizeUnfilled(int w, int h, TPixelFormat f);
  // The same for a picture kept from one change to the next (the view's converted copy):
  // the memory this bitmap already has serves a picture of any size not larger, since
  // writing to fresh pages costs more than most pixel loops (PixelStore::reshape says
  // where and within what). Not for palette formats.
  void ReshapeUnfilled(int w, int h, TPixelFormat f);

  TPixelFormat PixelFormat() const { return format_; }
  // Converts the pixels, keeping their colours as far as the new format allows
  // (palette formats take the nearest palette entry; alpha is dropped).
  void SetPixelFormat(TPixelFormat f);
  static int BitsPerPixel(TPixelFormat f);

  // Address of row `row` counted from the top; throws EScanLineError outside 0..Height-1.
  uint8_t* ScanLine(int row);
  const uint8_t* ScanLine(int row) const;
  // Bytes per padded row (always positive) and the address of the lowest row in memory.
  int RowBytes() const;
  // Like ScanLine, these first finish pending GDI drawing into the pixels (Windows).
  uint8_t* Bits();
  const uint8_t* Bits() const;

  // Palette of pf1bit/pf4bit/pf8bit pictures, colours as 0x00BBGGRR; empty otherwise.
  const std::vector<uint32_t>& Palette() const { return palette_; }
  void SetPalette(std::vector<uint32_t> colours);

  // An independent copy: size, format, palette and pixels. Reuses this bitmap's memory
  // when the size and format already match.
  void Assign(const TBitmap& source);
  // Swaps contents with another bitmap in O(1) (no pixel copied).
  void Swap(TBitmap& other) noexcept;

  // BMP files. Load replaces the bitmap only when the whole file decoded; on failure
  // it throws EBitmapError and leaves the bitmap as it was. Save writes the bitmap's
  // own pixel format.
  void LoadFromFile(const std::string& utf8_path);
  void SaveToFile(const std::string& utf8_path) const;

#ifdef _WIN32
  // The DIB section holding the pixels (valid while size and format are unchanged).
  void* Handle() const;
#endif

 private:
  void Reallocate(int w, int h, TPixelFormat f, bool keep_pixels);
  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = pf24bit;
  std::vector<uint32_t> palette_;
  std::unique_ptr<PixelStore> store_;
  uint8_t* bits_ = nullptr;  // lowest row in memory (the bottom row of the picture)
};
