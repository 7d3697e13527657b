// What a picture file holds besides the pixels the program keeps: the metadata that must
// travel with the picture into the next file, and what the file had that an 8-bit,
// one-picture bitmap cannot hold (so that overwriting it can be asked about first).
// Portable; filled by the decoders, kept by the document beside the picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class PictureKind { none, bmp, jpeg, png, gif, webp, tiff, heic, avif, jxl };

// The blocks are kept as the file stored them; an empty vector means none. A block that
// failed its checks is dropped, never a reason to refuse the picture.
struct picture_metadata {
  std::vector<uint8_t> exif;  // the TIFF-structured EXIF block ("II*\0" or "MM\0*" first), no "Exif\0\0" prefix
  std::vector<uint8_t> xmp;   // the XMP packet, UTF-8 XML
  // JPEG's extended XMP: the packet `xmp` names by its GUID, put back together from its
  // chunks (see xmp_packet.h). Empty elsewhere: the other formats hold one packet.
  std::vector<uint8_t> xmp_extended;
  std::vector<uint8_t> iptc;  // IPTC-IIM records (the payload of Photoshop's resource 0x0404)
  std::vector<uint8_t> icc;   // the ICC profile
  // PNG's colour chunks, for a file that has no iCCP (they are ignored when it has one).
  bool png_srgb = false;           // sRGB chunk present
  uint32_t png_gamma = 0;          // gAMA value × 100000, 0 when absent
  bool png_has_chrm = false;       // cHRM present: white x,y then red, green, blue x,y
  uint32_t png_chrm[8] = {};       // each × 100000, as stored

  bool empty() const {
    return exif.empty() && xmp.empty() && xmp_extended.empty() && iptc.empty() && icc.empty() && !png_srgb && png_gamma == 0 &&
           !png_has_chrm;
  }
};

struct picture_info {
  PictureKind kind = PictureKind::none;  // the format the content was read as
  picture_metadata metadata;
  bool has_alpha = false;      // transparency that opening put on white
  int frames = 1;              // pictures of an animation (GIF, WebP); 1 for a still picture
  int pages = 1;               // pages (TIFF directories); 1 for a single picture
  int bits_per_sample = 8;     // above 8, opening reduced the samples to 8 bits
  bool lossless = false;       // the file's coding keeps every value (PNG, BMP, GIF, lossless WebP, TIFF without JPEG)
  std::string file;            // the UTF-8 path load_picture read it from (a JPEG's turns are saved from it)
};
