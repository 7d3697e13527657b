// EXIF blocks as the picture files carry them: a TIFF header and its directories. Read
// only as far as keeping them true to the saved picture needs (the orientation, the pixel
// size, the thumbnail), and written back in the block's own byte order. Portable; every
// offset and count read from a block is checked against the bytes actually there, and a
// block that fails a check is dropped (an empty result), never a reason to fail.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace exif {

// One directory entry; `value` holds count × the type's size bytes, in the block's order.
struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;
};

// The directories the program knows: the first one (IFD0), and the camera's, the place's
// and the interoperability directories it points to. The second directory (IFD1, the
// embedded thumbnail) is never kept.
struct Tree {
  bool big_endian = false;
  std::vector<Entry> main, camera, place, interop;
  bool has_camera = false, has_place = false, has_interop = false;
};

constexpr uint16_t tag_orientation = 0x0112;
constexpr uint16_t tag_camera_ifd = 0x8769;
constexpr uint16_t tag_place_ifd = 0x8825;
constexpr uint16_t tag_interop_ifd = 0xA005;
constexpr uint16_t tag_pixel_x = 0xA002;
constexpr uint16_t tag_pixel_y = 0xA003;

// Reads a block that starts with "II*\0" or "MM\0*" (offsets count from there). A first
// directory that is not whole makes it fail; a damaged sub-directory is left out, an entry
// of an unknown type or whose value lies outside the block is skipped.
bool parse(const uint8_t* data, size_t size, Tree& out);
// The block again: header, the first directory, then the camera's (with its
// interoperability directory) and the place's, each followed by its values.
std::vector<uint8_t> serialise(const Tree& tree);

// The value of a SHORT or LONG entry of `dir`; false when it has none.
bool number(const Tree& tree, const std::vector<Entry>& dir, uint16_t tag, uint32_t& value);

// The raw value bytes of an entry of `dir`; empty when it has none.
std::vector<uint8_t> value(const std::vector<Entry>& dir, uint16_t tag);

// The camera directory (with its interoperability directory), or with `place` the place
// directory, laid out to sit at `base` in a TIFF file of the tree's byte order: a TIFF
// file points to them from its own first directory. Empty when the tree has none.
std::vector<uint8_t> sub_directory(const Tree& tree, bool place, uint32_t base);

// Drops the directories' entries that describe another file's picture data (strips,
// tiles, compression, the thumbnail's place, the blocks carried apart: XMP, IPTC, ICC).
void drop_picture_structure(Tree& tree);

// The block for a file of `width` × `height` pixels: the thumbnail and the picture-data
// entries dropped, PixelXDimension and PixelYDimension set in the camera directory, and,
// with `upright`, an Orientation entry set to 1. Where that needs no entry added or
// dropped, the values are set where they are and the thumbnail cleared, every other byte
// kept in place (a camera's maker notes point into the block by offsets of their own);
// otherwise the block is laid out again. Empty when the block is damaged, or when
// `max_size` (non-zero) cannot hold it.
std::vector<uint8_t> for_saved_picture(const std::vector<uint8_t>& block, int width, int height, bool upright,
                                       size_t max_size = 0);

// Sets the first directory's Orientation entry, where there is one, to 1, leaving every
// other byte as it was: for a picture opening has turned upright.
void set_upright_in_place(std::vector<uint8_t>& block);

// The orientation (1 to 8) the block records, 0 when none or damaged.
int orientation(const std::vector<uint8_t>& block);

// The block made from a TIFF file's own first directory and its camera and place
// directories (a TIFF file keeps its EXIF that way), without the picture-data entries.
// Empty when there is nothing to keep or the file's directory is damaged.
std::vector<uint8_t> from_tiff_file(const uint8_t* data, size_t size);

}  // namespace exif
