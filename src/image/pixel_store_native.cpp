// Native pixel memory: an aligned heap block. The first write to fresh pages costs far
// more than any pixel loop, so big blocks are aligned to 2 MiB and asked for huge pages.
#include "image/pixel_store.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {
constexpr size_t huge_page = size_t(2) << 20;
}

PixelStore::PixelStore(int width, int height, TPixelFormat format, const std::vector<uint32_t>&) {
  const size_t row = (size_t(width) * TBitmap::BitsPerPixel(format) + 31) / 32 * 4;
  size_ = row * size_t(height);
  if (size_ == 0) return;
  const bool big = size_ >= huge_page;
  const size_t alignment = big ? huge_page : 64;
  const size_t rounded = (size_ + alignment - 1) / alignment * alignment;
  void* p = nullptr;
  if (posix_memalign(&p, alignment, rounded) != 0) throw std::bad_alloc();
  if (big) madvise(p, rounded, MADV_HUGEPAGE);  // advice only: failure changes nothing
  bits_ = static_cast<uint8_t*>(p);
  capacity_ = rounded;
}

bool PixelStore::reshape(int width, int height, TPixelFormat format) {
  const size_t row = (size_t(width) * TBitmap::BitsPerPixel(format) + 31) / 32 * 4;
  const size_t size = row * size_t(height);
  if (size == 0 || size > capacity_ || capacity_ / 4 > size) return false;
  size_ = size;
  return true;
}

PixelStore::~PixelStore() { std::free(bits_); }

void PixelStore::set_palette(const std::vector<uint32_t>&) {}

void PixelStore::flush() {}
