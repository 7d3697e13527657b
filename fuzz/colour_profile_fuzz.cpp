// Hostile colour descriptions: the input as a picture's ICC profile, as the monitor's, as a
// CMYK JPEG's, as an EXIF block and as a JPEG file whose profile pieces are gathered. A
// profile lcms2 refuses must leave the picture as stored; one it takes must convert a small
// picture without reading or writing outside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/colour_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  TBitmap picture;
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(7, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 21; ++x) picture.ScanLine(y)[x] = uint8_t(x * 12 + y * 85);

  picture_metadata m;
  m.icc = bytes;
  TBitmap out;
  make_colour_conversion(m).convert(picture, out);
  make_colour_conversion(picture_metadata{}, bytes).convert(picture, out);
  picture_metadata adobe_by_exif;
  adobe_by_exif.exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x01, 0xA0, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  make_colour_conversion(adobe_by_exif, bytes).convert(picture, out);
  (void)is_srgb_profile(bytes);

  const cmyk_conversion cmyk(bytes, size > 0 && data[0] & 1);
  if (!cmyk.empty()) {
    const uint8_t row[4 * 5] = {0, 0, 0, 0, 255, 255, 255, 255, 10, 200, 30, 40, 255, 0, 0, 0, 0, 0, 255, 128};
    uint8_t bgr[3 * 5];
    cmyk.convert_row(row, bgr, 5);
  }

  picture_metadata exif;
  exif.exif = bytes;
  (void)exif_marks_adobe_rgb(exif.exif);
  (void)jpeg_icc_profile(data, size);
  return 0;
}
