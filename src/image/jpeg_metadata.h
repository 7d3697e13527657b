// The metadata segments of a JPEG file: EXIF and XMP in APP1, the ICC profile in APP2
// (split over as many segments as it needs), IPTC in APP13 (Photoshop's resource 0x0404).
// Portable; the segments are walked with every length checked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/picture_info.h"

struct jpeg_segment {
  uint8_t marker;                // 0xE1 for APP1, ...
  std::vector<uint8_t> payload;  // after the two length bytes
};

// The blocks the file's header segments hold (up to its first scan). A block whose
// segments are damaged or incomplete is left out; the others are still read.
picture_metadata read_jpeg_metadata(const uint8_t* data, size_t size);

// The segments that carry `metadata` in a JPEG file of `width` × `height` pixels whose
// pixels are upright: the EXIF block made true to that picture (see exif_block.h), the
// XMP packet and its extended part, the ICC profile and the IPTC records. A block too large for the format's
// segments is left out.
std::vector<jpeg_segment> jpeg_metadata_segments(const picture_metadata& metadata, int width, int height);

// The Photoshop resources of APP13 (after its "Photoshop 3.0\0" signature): the IPTC
// records of resource 0x0404, or nothing.
std::vector<uint8_t> iptc_from_photoshop_resources(const uint8_t* data, size_t size);
// One resource 0x0404 holding `iptc`, with the signature before it.
std::vector<uint8_t> photoshop_segment_for_iptc(const std::vector<uint8_t>& iptc);
