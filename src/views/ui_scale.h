// Lengths on screen follow the DPI of the frame's monitor: every size of the frame and
// its panels is designed for 96 DPI and drawn at dpi / 96 of it (1.5 at 144 DPI, 2 at
// 192), so it keeps its physical size and stays sharp. The picture itself is not
// scaled: at zoom 1 one picture pixel is one screen pixel. Portable (no windows.h).
#pragma once
#include <cstdint>

#include "image/TBitmap.h"

constexpr unsigned base_dpi = 96;

// A length at 96 DPI as it is drawn at `dpi`: to the nearest pixel, halves away from 0,
// the same for a length and its negative. A DPI of 0 counts as 96.
int32_t scale_to_dpi(int32_t length, unsigned dpi);

// The frame's DPI: 96 until the frame has asked its monitor, then kept up to date when
// the frame moves to a monitor of another DPI. Read by every view when it draws.
extern unsigned ui_dpi;
inline int32_t ui_px(int32_t length) { return scale_to_dpi(length, ui_dpi); }

// `source` resized to width × height with each destination pixel the area-weighted mean
// of the source pixels it covers (shrinking) or a linear blend of the nearest four
// (enlarging), so small pictures stay smooth at any scale. The result is 24 bits per
// pixel; the same size gives an exact copy. Throws std::bad_alloc like SetSize.
void resize_smooth(const TBitmap& source, int width, int height, TBitmap& out);
