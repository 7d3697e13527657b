// Small routines shared by the views and the effects. This header holds the portable
// geometry; the drawing routines of the unit live beside it in Windows-only files.
#pragma once
#include <cstdint>

// Euclidean distance between (x1, y1) and (x2, y2); each difference is a 32-bit integer
// turned into a double before it is squared.
double point_distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Direction of (px, py) seen from (cx, cy), in radians from 0 up to 2 pi, counter-clockwise
// on screen (y grows downward) from the positive x direction. The centre itself gives pi/2.
double point_angle(int32_t cx, int32_t cy, int32_t px, int32_t py);

// Text and drawing routines of the views.
#include <string>

// Six upper-case hexadecimal digits of a colour value, red byte first: 0x0080FF gives
// "FF8000".
std::wstring hex_color_text(uint32_t value);

#ifdef _WIN32
// fill_logfont, calibri_font, draw_bitmap_at_origin, executable_directory.
#include "views/utile_win.h"
#endif
