// The clipboard as another program would fill it, and a check that it is free again.
// Header only, for the Windows tests.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/U_tavelle.h"
#include "support/document_fixtures.h"

namespace docfix {

// What another program would put on the clipboard.
struct clipboard_content {
  bool data_object = false;
  std::vector<std::wstring> files;  // CF_HDROP when not empty
  const TBitmap* dib = nullptr;      // CF_DIB (the system makes CF_BITMAP from it)
  int dib_bits = 24;                 // 32: with 0x80 in every fourth byte
  std::wstring text;                 // CF_UNICODETEXT when not empty
};

inline HGLOBAL global_copy(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

inline HGLOBAL drop_list(const std::vector<std::wstring>& files) {
  std::vector<uint8_t> block(sizeof(DROPFILES));
  auto* header = reinterpret_cast<DROPFILES*>(block.data());
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::wstring names;
  for (const std::wstring& f : files) names += f + L'\0';
  names += L'\0';
  const auto* bytes = reinterpret_cast<const uint8_t*>(names.data());
  block.insert(block.end(), bytes, bytes + names.size() * sizeof(wchar_t));
  return global_copy(block.data(), block.size());
}

// A packed bottom-up DIB of the picture, 24 bits, or 32 with `alpha` in every fourth byte.
inline HGLOBAL dib_of(const TBitmap& b, int bits = 24, uint8_t alpha = 0) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = b.Width();
  header.biHeight = b.Height();
  header.biPlanes = 1;
  header.biBitCount = WORD(bits);
  header.biCompression = BI_RGB;
  const size_t pixel = size_t(bits / 8);
  const size_t row = (size_t(b.Width()) * pixel + 3) & ~size_t(3);
  std::vector<uint8_t> block(sizeof header + row * b.Height());
  std::memcpy(block.data(), &header, sizeof header);
  const std::vector<uint8_t> bgr = bgr_of(b);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      uint8_t* out = block.data() + sizeof header + row * (b.Height() - 1 - y) + pixel * x;
      std::memcpy(out, bgr.data() + (size_t(y) * b.Width() + x) * 3, 3);
      if (pixel == 4) out[3] = alpha;
    }
  return global_copy(block.data(), block.size());
}

// Every fourth byte of a 32-bit picture is zero.
inline bool fourth_bytes_clear(const TBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.ScanLine(y)[4 * x + 3] != 0) return false;
  return true;
}

inline void put_on_clipboard(const clipboard_content& c) {
  ASSERT_TRUE(OpenClipboard(window_main->hwindow));
  EmptyClipboard();
  if (c.data_object) {
    const uint32_t token = 1;
    SetClipboardData(RegisterClipboardFormatW(L"DataObject"), global_copy(&token, sizeof token));
  }
  if (!c.files.empty()) SetClipboardData(CF_HDROP, drop_list(c.files));
  if (c.dib) SetClipboardData(CF_DIB, dib_of(*c.dib, c.dib_bits, 0x80));
  if (!c.text.empty()) SetClipboardData(CF_UNICODETEXT, global_copy(c.text.c_str(), (c.text.size() + 1) * sizeof(wchar_t)));
  CloseClipboard();
}

// The clipboard is free again: nobody of this program left it open.
inline bool clipboard_closed() {
  HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const bool opened = OpenClipboard(probe);
  if (opened) CloseClipboard();
  DestroyWindow(probe);
  return opened;
}

// Another program (clipboard_probe.exe, beside the tests) opens the clipboard; with a
// size, it also checks that the clipboard's bitmap has it, and with a file name it writes
// the bitmap there. The frame renders a copied bitmap when asked, so the messages the
// probe sends are answered meanwhile.
inline bool another_program_uses_clipboard(int width = 0, int height = 0, const std::wstring& dib_file = L"") {
  wchar_t exe[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring probe = exe;
  probe = probe.substr(0, probe.find_last_of(L"\\/") + 1) + L"clipboard_probe.exe";
  std::wstring command = L"\"" + probe + L"\"";
  if (width > 0) command += L" " + std::to_wstring(width) + L" " + std::to_wstring(height);
  if (!dib_file.empty()) command += L" \"" + dib_file + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(probe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  // Only the messages it sends are answered: what is posted waits for the test.
  const DWORD start = GetTickCount();
  bool ended = false;
  while (!ended && GetTickCount() - start < 30000) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 1000, QS_SENDMESSAGE);
    if (woke == WAIT_OBJECT_0) {
      ended = true;
    } else if (woke == WAIT_OBJECT_0 + 1) {
      MSG sent;
      PeekMessageW(&sent, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended && status == 0;
}

}  // namespace docfix
