// What the image view draws: the picture itself, or, when its file describes its colours
// as other than sRGB, a copy converted to the colours of the monitor the view is on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "image/TBitmap.h"
#include "views/view_geometry.h"

// The bitmap to draw for the current picture in `view` when the view needs all of it
// (smooth drawing, or a pixel format its nearest-pixel sampling does not read). The copy
// is made once per change of the picture (picture_generation), of its colour description
// or of the view's monitor, never at a paint that follows none of these. A picture in
// sRGB or with no description is drawn from itself, untouched.
const TBitmap& displayed_picture(HWND view);

// The usual drawing: what the view shows of the picture (scale_nearest's pixels of the
// `visible` part), converted for the view's monitor. Only those pixels are converted, at
// most a client area's worth, and again only when the picture, its colour description,
// the monitor or the part shown changed: every other paint draws the kept pixels. Each
// pixel is what sampling the whole converted copy would give.
struct shown_part {
  bool converted = false;            // false: draw the picture as stored (pixels null)
  const uint32_t* pixels = nullptr;  // visible.right - visible.left wide; null when none show
};
shown_part converted_visible_part(HWND view, const view_rect64& image, const view_box& visible);

// Whether `view` is now on another monitor than at its last paint.
bool display_monitor_changed(HWND view);

// The monitor's profile is read again at the next paint (its DPI or its settings changed).
void forget_monitor_profile();

// The ICC profile of the monitor that shows most of `window`, empty when it has none or it
// cannot be read (the view then converts to sRGB).
std::vector<uint8_t> monitor_profile(HWND window);

// Whether the last paint showed converted pixels, and how many conversions (of the whole
// picture or of its visible part) were made since the program started (for the tests).
bool display_is_converted();
uint64_t display_conversions();
