// Every frame of an animated GIF or WebP, composited, under a budget small enough for the
// run's memory limit; the last frame is then put into a bitmap as the player would.
#include "image/animation.h"
#include "image/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  animation a;
  try {
    decode_animation(data, size, a, default_max_pixels, uint64_t(64) << 20);
  } catch (const EBitmapError&) {
    return 0;
  }
  TBitmap shown;
  show_animation_frame(a, a.frames.size() - 1, shown);
  return 0;
}
