// How long each frame of an animation stays in the real frame's image view under wine,
// against the delay its file asks for, for bench/README.md. Run on demand (never by
// ctest): wine animation_bench.exe in build/windows. A GIF of frames held 20, 50, 100
// and 300 ms plays for about five seconds; each frame change is stamped when the picture
// changes (pumping the queue as the program's loop does), and each delay's median and
// worst lateness are printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include <windows.h>

#include <gif_lib.h>

#include "image/animation.h"
#include "support/document_fixtures.h"

namespace {

using namespace docfix;
using clock_type = std::chrono::steady_clock;

// Four frames of one flat colour each (so each is told apart by one pixel), held 2, 5,
// 10 and 30 centiseconds, played for ever.
void timed_gif(const std::string& path) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(4, nullptr);
  for (int i = 0; i < 4; ++i) map->Colors[i] = GifColorType{uint8_t(60 * i), uint8_t(255 - 60 * i), 128};
  EGifPutScreenDesc(gif, 64, 48, 2, 0, map);
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
  const unsigned char forever[3] = {1, 0, 0};
  EGifPutExtensionBlock(gif, 3, forever);
  EGifPutExtensionTrailer(gif);
  const int delays_cs[4] = {2, 5, 10, 30};
  std::vector<GifPixelType> line(64);
  for (int f = 0; f < 4; ++f) {
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, delays_cs[f], NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 0, 0, 64, 48, false, nullptr);
    std::fill(line.begin(), line.end(), GifPixelType(f));
    for (int y = 0; y < 48; ++y) EGifPutLine(gif, line.data(), 64);
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
}

}  // namespace

using harness::frame_fixture;

TEST_F(frame_fixture, animation_delays_as_played) {
  reset_document();
  temp_folder folder{"animation-bench"};
  timed_gif(folder.unix_path() + "/timed.gif");
  const std::wstring path = folder.path(L"timed.gif");
  window_main->Ouverture_d_une_image(path.c_str());
  ASSERT_TRUE(animation_shown());
  const std::vector<unsigned> asked = shown_animation.frames->delays_ms;

  auto shown = [] { return image_bitmap->ScanLine(0)[2]; };  // the red of the frame's one colour
  std::map<unsigned, std::vector<double>> held;                // asked delay -> times measured
  uint8_t last = shown();
  auto since = clock_type::now();
  const auto end = since + std::chrono::seconds(5);
  while (clock_type::now() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    const uint8_t now = shown();
    if (now != last) {
      const auto t = clock_type::now();
      // The frame that was shown, told by its colour (red 60 x its index).
      held[asked[last / 60]].push_back(std::chrono::duration<double, std::milli>(t - since).count());
      since = t;
      last = now;
    }
    Sleep(1);
  }
  std::printf("%-10s %8s %10s %10s %6s\n", "asked ms", "median", "min", "max", "count");
  for (auto& [ms, times] : held) {
    std::sort(times.begin(), times.end());
    std::printf("%-10u %8.1f %10.1f %10.1f %6zu\n", ms, times[times.size() / 2], times.front(), times.back(),
                times.size());
  }
  drop_animation();
}
