// The metadata chunks of a PNG file: eXIf (EXIF), iTXt "XML:com.adobe.xmp" (XMP), iCCP
// (the ICC profile, compressed) and, for a file without a profile, sRGB, gAMA and cHRM.
// Portable; every chunk length is checked and a compressed block is inflated only up to
// a bound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/picture_info.h"

struct png_chunk {
  std::string type;  // four letters
  std::vector<uint8_t> data;
};

// The blocks the file's chunks hold; one that is damaged is left out.
picture_metadata read_png_metadata(const uint8_t* data, size_t size);

// The chunks that carry `metadata` in a PNG file of `width` × `height` pixels, to be
// written after IHDR: the profile (or the colour chunks), the EXIF block made true to the
// picture, the XMP packet. IPTC has no place in PNG and is left out.
std::vector<png_chunk> png_metadata_chunks(const picture_metadata& metadata, int width, int height);

// At most this many bytes come out of a compressed profile or XMP packet.
constexpr size_t max_inflated_block = size_t(16) << 20;
// zlib data inflated, or false when it is damaged or would exceed max_inflated_block.
bool inflate_block(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
