// What the image view draws: the picture itself, or, when its file describes its colours
// as other than sRGB, a copy converted to the colours of the monitor the view is on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "image/TBitmap.h"

// The bitmap to draw for the current picture in `view`. The copy is made once per change
// of the picture (picture_generation), of its colour description or of the view's
// monitor, never at a paint that follows none of these. A picture in sRGB or with no
// description is drawn from itself, untouched.
const TBitmap& displayed_picture(HWND view);

// Whether `view` is now on another monitor than at its last paint.
bool display_monitor_changed(HWND view);

// The monitor's profile is read again at the next paint (its DPI or its settings changed).
void forget_monitor_profile();

// The ICC profile of the monitor that shows most of `window`, empty when it has none or it
// cannot be read (the view then converts to sRGB).
std::vector<uint8_t> monitor_profile(HWND window);

// Whether the last displayed_picture was a converted copy, and how many copies were made
// since the program started (for the tests).
bool display_is_converted();
uint64_t display_conversions();
