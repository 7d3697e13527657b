// Another program, for the clipboard tests: opens the clipboard as any other program
// would. Exit status 0 when it could, 1 when the clipboard is held; with a width and a
// height as arguments, 2 when the clipboard's bitmap does not have that size; with a file
// name after them, the bitmap (CF_DIB, as the clipboard gives it) is written there.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (!OpenClipboard(nullptr)) return 1;
  int status = 0;
  if (argc == 3 || argc == 4) {
    status = 2;
    if (HGLOBAL dib = GetClipboardData(CF_DIB)) {
      if (auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib))) {
        const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        if (header->biWidth == std::atol(argv[1]) && height == std::atol(argv[2])) status = 0;
        if (argc == 4) {
          std::FILE* out = std::fopen(argv[3], "wb");
          const size_t size = GlobalSize(dib);
          if (!out || std::fwrite(header, 1, size, out) != size) status = 3;
          if (out) std::fclose(out);
        }
        GlobalUnlock(dib);
      }
    }
  }
  CloseClipboard();
  return status;
}
