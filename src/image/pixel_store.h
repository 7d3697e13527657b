// The memory behind one TBitmap. Natively an aligned heap block; on Windows a DIB
// section, so that the GDI handle and the rows the program writes are one memory.
// Portable header: no windows.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "TBitmap.h"

class PixelStore {
 public:
  // Memory for a width x height picture in DIB layout (rows bottom-up, each padded to
  // 4 bytes) with the given colour table (0x00BBGGRR, palette formats only). The bytes
  // are uninitialised: the bitmap fills every one of them, padding included.
  // Throws std::bad_alloc when the memory (or the DIB section) cannot be had.
  PixelStore(int width, int height, TPixelFormat format, const std::vector<uint32_t>& palette);
  ~PixelStore();
  PixelStore(const PixelStore&) = delete;
  PixelStore& operator=(const PixelStore&) = delete;

  uint8_t* bits() const { return bits_; }
  size_t size() const { return size_; }
  // Describes a width x height picture in `format` with the memory this store already
  // has, when it is large enough but not more than four times what is needed (more is
  // better given back), and the platform allows it (natively always: a plain block; a DIB
  // section's header is fixed at its making, so on Windows never). False leaves the store
  // as it was. Bytes already there stay; the caller fills every one.
  bool reshape(int width, int height, TPixelFormat format);
  // Keeps the DIB colour table equal to the bitmap's palette.
  void set_palette(const std::vector<uint32_t>& palette);
  // The HBITMAP on Windows (null for an empty picture); always null natively.
  void* handle() const { return handle_; }
  // Finishes pending GDI drawing before the processor touches the pixels.
  static void flush();

 private:
  uint8_t* bits_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  void* handle_ = nullptr;
#ifdef _WIN32
  // The BITMAPINFOHEADER the DIB section was made with: a freed section is taken over
  // only by a store whose header is the same.
  alignas(4) unsigned char header_[40] = {};
#endif
};

#ifdef _WIN32
// The bytes of a BITMAPINFO (header, then the 565 masks or the colour table) describing a
// picture in this layout, bottom-up, or top-down when height is negative; cast data() to
// BITMAPINFO*. Used for the DIB section and by anyone handing pixels to GDI or the clipboard.
std::vector<uint8_t> dib_info_bytes(int width, int height, TPixelFormat format,
                                    const std::vector<uint32_t>& palette);
#endif
