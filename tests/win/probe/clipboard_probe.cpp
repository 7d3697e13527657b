// Another program, for the clipboard tests: opens the clipboard as any other program
// would. Exit status 0 when it could, 1 when the clipboard is held; with a width and a
// height as arguments, 2 when the clipboard's bitmap does not have that size.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (!OpenClipboard(nullptr)) return 1;
  int status = 0;
  if (argc == 3) {
    status = 2;
    if (HGLOBAL dib = GetClipboardData(CF_DIB)) {
      if (auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib))) {
        const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        if (header->biWidth == std::atol(argv[1]) && height == std::atol(argv[2])) status = 0;
        GlobalUnlock(dib);
      }
    }
  }
  CloseClipboard();
  return status;
}
