// The drawing routines of unit utile (Windows only): fonts, copying a bitmap, the folder
// of the running program. The portable routines are declared in views/utile.h.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// A LOGFONTW cleared to zero, then: the height (positive: cell height), weight 400, ANSI
// character set, stroke output and clip precision, default quality, variable pitch, and
// the face name (cut to 31 characters).
LOGFONTW fill_logfont(int32_t height, const wchar_t* face);
// A new font from fill_logfont(height, "Calibri"); the caller deletes it.
HFONT calibri_font(int32_t height);
// Copies the whole bitmap to dc at (0, 0), at its own size.
void draw_bitmap_at_origin(HDC dc, HBITMAP bitmap);
// The running program's full path cut just after its last backslash (ends with "\").
// Paths of any length are returned whole.
std::wstring executable_directory();
// True while the key is held down (Shift and Ctrl for the views' modifiers).
bool key_down(int key);
// The window's client area, zero-based.
RECT client_rect(HWND window);
