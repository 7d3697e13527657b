// Colour profiles: what colours a picture's values stand for, and the conversion of its
// pixels into another colour space (the monitor's, or sRGB for the web and printing).
// Portable; the profiles are read and the conversions made by lcms2.
//
// A picture says what its values mean, first found first: an embedded ICC profile (RGB or
// grey; any other kind describes values the picture no longer holds, as with a CMYK file
// converted on opening), else PNG's cHRM and gAMA, else the EXIF marking of Adobe RGB
// (ColorSpace 2, or "uncalibrated" with the interoperability index "R03"). A picture that
// says nothing is taken as sRGB, and so is one whose description converts every colour
// to itself in sRGB: neither is ever converted, so it shows exactly as stored.
//
// Most profiles are curves and a matrix (Adobe RGB, Display P3, sRGB, most monitors): the
// conversion is then our own tables of lcms2's curves and the two matrices joined, clipped
// in linear light as lcms2 clips. A picture's profile of tables is sampled once from
// lcms2 into a grid over the 8-bit cube, every fifth value on each axis, which our code
// interpolates (tetrahedra between the eight corners of a cell): to the connection space
// when the target is curves and a matrix (then taken there as above, since sRGB's steep
// start would bend a grid of its values), else to the target's values. Either way the rows are converted in
// bands on the workers, within a level of lcms2's own result, at a fraction of its cost.
// Relative colorimetric with black-point compensation throughout (the latter changes
// nothing between two profiles whose black is zero, as curve-and-matrix ones are).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/TBitmap.h"
#include "image/picture_info.h"

class colour_conversion {
 public:
  // No conversion: apply copies.
  colour_conversion() = default;
  bool empty() const { return !grid_ && !shaper_ && !xyz_grid_; }

  // Converts one row of `width` blue-green-red pixels; `from` and `to` may be the same row.
  void convert_row(const uint8_t* from, uint8_t* to, int width) const;
  // The same over rows of 0x00RRGGBB pixels (what the view draws), in place, split over
  // the workers; the high byte is left as it was. Each pixel comes out as convert_row
  // gives it: converting what a nearest-pixel scaling picked equals picking from a
  // converted copy.
  void convert_pixels32(uint32_t* pixels, int width, int height) const;
  // to := from converted, at 24 bits per pixel, split over the workers. `to`'s memory is
  // kept when it is large enough (TBitmap::ReshapeUnfilled). Throws std::bad_alloc (to then undefined) or
  // EBitmapError for a picture too large.
  void convert(const TBitmap& from, TBitmap& to) const;
  // The picture itself, converted in place (it becomes 24 bits per pixel).
  void convert_in_place(TBitmap& picture) const;

  // Nodes on each axis of the grid, every `step`-th 8-bit value.
  static constexpr int step = 5;
  static constexpr int nodes = 255 / step + 1;

 struct shaper;    // curves and matrix, see colour_profile.cpp
  struct xyz_grid;  // a grid to the connection space, then the target's matrix and curves

 private:
  template <int bytes>
  void convert_span(const uint8_t* from, uint8_t* to, int width) const;
  friend colour_conversion sample_conversion(void* transform, bool grey_source, bool floating);
  friend colour_conversion shaper_conversion(std::shared_ptr<const shaper> s);
  friend colour_conversion xyz_grid_conversion(std::shared_ptr<const xyz_grid> g);
  // nodes^3 entries of blue, green, red, 65535 for full scale (beyond it, or below 0, for
  // colours outside the target's gamut), red the slowest axis.
  std::shared_ptr<const std::vector<int32_t>> grid_;
  std::shared_ptr<const shaper> shaper_;
  std::shared_ptr<const xyz_grid> xyz_grid_;
};

// The conversion of a picture described by `source` to the colour space of the ICC profile
// `target` (sRGB when empty or when lcms2 refuses it). Empty when the picture is to be
// shown as stored: no description, an sRGB one, or a profile lcms2 refuses or cannot
// convert from (such a profile is ignored, never a reason to refuse the picture).
colour_conversion make_colour_conversion(const picture_metadata& source, const std::vector<uint8_t>& target = {});

// For the web: the pixels converted from what `metadata` describes to sRGB (none when it
// describes sRGB or nothing), and `metadata` made to say sRGB: lcms2's sRGB profile in
// place of the file's, PNG's colour chunks dropped. Throws std::bad_alloc.
void convert_to_srgb(TBitmap& picture, picture_metadata& metadata);

// Whether the ICC profile describes sRGB: every colour converts to itself, within three
// quarters of a level. False for what lcms2 refuses.
bool is_srgb_profile(const std::vector<uint8_t>& icc);

// The profile the program writes beside pixels converted to sRGB (lcms2's own sRGB).
const std::vector<uint8_t>& srgb_profile();

// The ICC profile that a JPEG file carries in its APP2 "ICC_PROFILE" segments, put back
// together in their numbered order; empty when there is none or the pieces do not make
// one profile (a missing, repeated or out-of-range number).
std::vector<uint8_t> jpeg_icc_profile(const uint8_t* data, size_t size);

// Converts CMYK rows through a CMYK ICC profile to sRGB blue-green-red rows.
class cmyk_conversion {
 public:
  // `inverted`: the file stores the channels inverted (Adobe's marker). Empty when the
  // profile is not a CMYK one lcms2 accepts.
  cmyk_conversion(const std::vector<uint8_t>& icc, bool inverted);
  ~cmyk_conversion();
  cmyk_conversion(const cmyk_conversion&) = delete;
  cmyk_conversion& operator=(const cmyk_conversion&) = delete;
  bool empty() const { return !parts_; }
  // Not from two threads at once (it keeps one row of its own).
  void convert_row(const uint8_t* cmyk, uint8_t* bgr, int width) const;

 private:
  struct parts;
  std::unique_ptr<parts> parts_;
};

// What EXIF's colour-space tags say of the pixels: Adobe RGB (ColorSpace 2, or 0xFFFF
// "uncalibrated" with InteropIndex "R03"), or not. `exif` is the TIFF-structured block.
bool exif_marks_adobe_rgb(const std::vector<uint8_t>& exif);
