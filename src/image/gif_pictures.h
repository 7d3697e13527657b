// One picture of a GIF file as indices, for both readers of GIF files: the one that opens
// the first picture and the one that plays them all. Portable, over giflib.
//
// Its colour table is its own when it has one, else the file's; with neither, a grey
// ramp from black to white over the indices its codes can hold. A picture whose codes
// start at 9 to 11 bits (a minimum code size giflib refuses, but whose codes still fit
// the 12 bits of the dictionary) is decoded here; 12 and more would leave no room for a
// single code of the picture's own and are refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <gif_lib.h>

// The file's bytes as giflib reads them (the file handle's UserData).
struct gif_memory {
  const uint8_t* data;
  size_t size, at;
};
int read_gif_memory(GifFileType* gif, GifByteType* into, int length);

// giflib's failure `code` while reading, as an EBitmapError: `what` and giflib's reason.
[[noreturn]] void gif_read_failure(const char* what, int code);

class gif_wide_codes;

class gif_picture {
 public:
  // Just after giflib reported IMAGE_DESC_RECORD_TYPE: reads the descriptor and the colour
  // table. Throws EBitmapError when it is damaged or its codes start at 12 bits or more.
  gif_picture(GifFileType* gif, gif_memory& memory);
  ~gif_picture();
  gif_picture(const gif_picture&) = delete;
  gif_picture& operator=(const gif_picture&) = delete;

  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<GifColorType> colours;  // never empty

  // The next row of `width` indices, in the order the file holds them (the passes of an
  // interlaced picture one after another). Throws EBitmapError on damaged or missing data.
  void read_row(uint16_t* indices);
  // Passes over the rows not read, to where giflib reads the next record; false when the
  // data is cut short first.
  bool skip_rest();

 private:
  GifFileType* gif_;
  gif_memory& memory_;
  std::unique_ptr<gif_wide_codes> wide_;
  std::vector<GifPixelType> line_;
  int rows_read_ = 0;
};
