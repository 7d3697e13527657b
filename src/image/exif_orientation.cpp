#include "image/exif_orientation.h"

#include <cstring>

#include "image/exif_block.h"
#include "image/turns.h"

int exif_block_orientation(const uint8_t* data, size_t size) {
  static const uint8_t signature[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (!data || size < sizeof signature || std::memcmp(data, signature, sizeof signature) != 0) return 0;
  // The block as the saved files read it, so a picture is shown as its saved copy says.
  exif::Tree tree;
  uint32_t value = 0;
  if (!exif::parse(data + sizeof signature, size - sizeof signature, tree) ||
      !exif::number(tree, tree.main, exif::tag_orientation, value))
    return 0;
  return value >= 1 && value <= 8 ? int(value) : 0;
}

int jpeg_exif_orientation(const uint8_t* data, size_t size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return 0;  // not a marker where one must be: give up
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    // Markers without a length; a scan or the end means the header segments are over.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 0;
    const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
    if (length < 2 || length > size - at - 2) return 0;
    if (marker == 0xE1) {
      const int o = exif_block_orientation(data + at + 4, length - 2);
      const bool is_exif = length - 2 >= 6 && std::memcmp(data + at + 4, "Exif\0\0", 6) == 0;
      if (is_exif) return o;  // the first EXIF block decides, even when it says nothing usable
    }
    at += 2 + length;
  }
  return 0;
}

void apply_exif_orientation(TBitmap& picture, int orientation) { picture_turns::turn_upright(picture, orientation); }
