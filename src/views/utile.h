// The portable text routine of the views; their drawing routines, which need Win32, are
// declared in views/utile_win.h.
#pragma once
#include <cstdint>
#include <string>

// Six upper-case hexadecimal digits of a colour value, red byte first: 0x0080FF gives
// "FF8000".
std::wstring hex_color_text(uint32_t value);
