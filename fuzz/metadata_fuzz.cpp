// The metadata readers and writers: the input taken as a whole JPEG, PNG and TIFF file (the
// readers of the blocks, the extended XMP's chunks put together), as an EXIF block (rewritten for a saved picture, and as a TIFF
// file's directories), and as Photoshop's resources; then every block found written back
// in each format's places, where each length is checked once more.
#include <cstddef>
#include <cstdint>

#include "image/exif_block.h"
#include "image/jpeg_metadata.h"
#include "image/png_metadata.h"
#include "image/xmp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const picture_metadata& m : {read_jpeg_metadata(data, size), read_png_metadata(data, size)}) {
    for (const jpeg_segment& s : jpeg_metadata_segments(m, 17, 9))
      if (s.payload.size() > 65533) __builtin_trap();
    png_metadata_chunks(m, 17, 9);  // the XMP as one packet, the extended part inside
    if (!m.xmp_extended.empty() && extended_xmp_guid(m.xmp).size() != 32) __builtin_trap();
  }
  const std::vector<uint8_t> block(data, data + size);
  const std::vector<uint8_t> saved = exif::for_saved_picture(block, 5, 3, true, 65527);
  if (saved.size() > 65527) __builtin_trap();
  // What was written must read back, with the size just set.
  exif::Tree t;
  if (!saved.empty()) {
    if (!exif::parse(saved.data(), saved.size(), t)) __builtin_trap();
    uint32_t width = 0;
    if (t.has_camera && (!exif::number(t, t.camera, exif::tag_pixel_x, width) || width != 5)) __builtin_trap();
    exif::sub_directory(t, false, 1000);
    exif::sub_directory(t, true, 1000);
  }
  exif::from_tiff_file(data, size);
  exif::orientation(block);
  std::vector<uint8_t> upright = block;
  exif::set_upright_in_place(upright);
  if (upright.size() != block.size()) __builtin_trap();
  iptc_from_photoshop_resources(data, size);
  return 0;
}
