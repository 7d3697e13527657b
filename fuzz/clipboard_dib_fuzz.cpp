// A packed bitmap as another program may leave it on the clipboard, read as a paste reads
// it, like a file by its decoder.
#include "fuzz_target.h"
#include "image/clipboard_dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_decoder([](const uint8_t* d, size_t n, TBitmap& b, uint64_t m, picture_info*) { decode_clipboard_dib(d, n, b, m); },
                      data, size);
}
