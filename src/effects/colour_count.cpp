#include "effects/colour_count.h"

#include <bitset>
#include <memory>
#include <vector>

#include "effects/effect_support.h"
#include "image/hls_rvb.h"

namespace effects {
namespace {

// One bit per 24-bit colour (2 MiB), indexed red << 16 | green << 8 | blue.
constexpr size_t colour_words = (size_t(1) << 24) / 64;

void mark_rows(const TBitmap& picture, int pixel_bytes, int b, int e, uint64_t* bits) {
  const int w = picture.Width();
  for (int y = b; y < e; ++y) {
    const uint8_t* p = picture.ScanLine(y);
    for (int x = 0; x < w; ++x, p += pixel_bytes) {
      const uint32_t c = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      bits[c >> 6] |= uint64_t(1) << (c & 63);
    }
  }
}

}  // namespace

uint32_t nombre_de_couleurs(TBitmap& picture) {
  if (picture.PixelFormat() != pf24bit && picture.PixelFormat() != pf32bit) picture.SetPixelFormat(pf24bit);
  if (empty(picture)) return 0;
  const int pixel_bytes = picture.PixelFormat() == pf32bit ? 4 : 3;
  const int h = picture.Height();
  const int64_t work = int64_t(picture.Width()) * h * 16;
  const int n = std::min(worker_count(work), h);
  // One set per thread, merged at the end: no sharing while the pixels are read. The sets
  // are kept clear between counts, so their pages are not touched fresh every time.
  static std::vector<std::unique_ptr<uint64_t[]>> sets;
  while (int(sets.size()) < n) sets.emplace_back(new uint64_t[colour_words]());
  on_workers(n, [&](int k) {
    mark_rows(picture, pixel_bytes, int(int64_t(h) * k / n), int(int64_t(h) * (k + 1) / n), sets[k].get());
  });
  uint64_t* all = sets[0].get();
  uint32_t count = 0;
  for (size_t i = 0; i < colour_words; ++i) {
    uint64_t word = all[i];
    all[i] = 0;
    for (int k = 1; k < n; ++k) {
      word |= sets[k][i];
      sets[k][i] = 0;
    }
    count += uint32_t(__builtin_popcountll(word));
  }
  return count;
}

}  // namespace effects

std::wstring colour_count_text(uint32_t count) {
  wchar_t digits[12];
  int_to_text(int32_t(count), digits);
  return std::wstring(L"Le nombre unique de couleur dans cette image est de ") + digits +
         L" couleur(s) différente(s)";
}
