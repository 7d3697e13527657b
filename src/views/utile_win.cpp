/*
 * Small Win32 helpers for the views. One builds a LOGFONTW and a Calibri font from it, and one
 * copies a bitmap onto a DC through a temporary compatible DC. Others find the running program's
 * folder, read a key's state and read a window's client rectangle. The colour table's loader uses
 * the program's folder to find its file.
 */
#include "views/utile_win.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "framework/gdi_raii.h"
#include "views/lec_color.h"

LOGFONTW fill_logfont(int32_t height, const wchar_t* face) {
  LOGFONTW lf;
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfOutPrecision = OUT_STROKE_PRECIS;
  lf.lfClipPrecision = CLIP_STROKE_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_DONTCARE;
  // The memset left the last element zero and the copy stops one short of it, so a cut name still
  // ends in a terminator.
  if (face) wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

HFONT calibri_font(int32_t height) {
  const LOGFONTW lf = fill_logfont(height, L"Calibri");
  return CreateFontIndirectW(&lf);
}

void draw_bitmap_at_origin(HDC dc, HBITMAP bitmap) {
  BITMAP info{};
  // A null bitmap, or one that GetObjectW cannot describe, draws nothing.
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return;
  compatible_dc source(dc);
  gdi_select keep(source.get(), bitmap);
  BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source.get(), 0, 0, SRCCOPY);
}

std::wstring executable_directory() {
  // A path longer than the usual buffer of 1024 characters is asked for again with room
  // enough, rather than cut.
  std::vector<wchar_t> buffer(1025);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return std::wstring();
    // A count of size - 1 or more may mean the path was cut, so the buffer doubles. Starting from
    // 1025 it doubles up to 65600, then the loop stops and takes what was read.
    if (n < buffer.size() - 1 || buffer.size() > 65536) {
      std::wstring path(buffer.data(), n);
      const size_t slash = path.find_last_of(L'\\');
      return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// GetKeyState sets the high bit of its SHORT, which makes it negative, while the key is down.
bool key_down(int key) { return GetKeyState(key) < 0; }

RECT client_rect(HWND window) {
  RECT r{};
  // If GetClientRect fails, the rectangle stays all zero.
  GetClientRect(window, &r);
  return r;
}

// The colour table's file beside the program.
bool T_Col_Named::Lecture_fichier_couleur() {
  // The folder ends with a backslash; if there is none, the name alone is used, relative to the
  // current folder.
  return Lecture_fichier_couleur(std::filesystem::path(executable_directory() + L"ansicoul.txt"));
}
