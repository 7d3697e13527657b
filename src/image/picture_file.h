// Picture files: the choice of format by name, loading BMP, JPEG, PNG, GIF, WebP, TIFF,
// HEIC, AVIF and JPEG XL, saving all but HEIC and AVIF.
// Portable (no windows.h). Paths are UTF-8 (on Windows they are opened through the
// wide-character file functions, so any name the file system accepts works).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "TBitmap.h"
#include "failure_cause.h"
#include "picture_info.h"

// The cause of any failure of load_picture or save_picture, or of an effect (EBitmapError
// carries its own; std::bad_alloc is out_of_memory; anything else is unexpected).
failure_cause picture_failure_cause(const std::exception& e);

// The extensions that choose a format, in the order a name is tested for them; the first
// one the name contains wins. A kind of none is recognised and then neither read nor
// written. New formats are added to these two tables.
struct picture_extension {
  const char* text;  // ".jpg"
  PictureKind kind;
};
const std::vector<picture_extension>& open_extensions();
const std::vector<picture_extension>& save_extensions();
// The extensions that open, and those that save, as the user is told them:
// ".jpg, .jpeg, .png, .gif, .bmp, ..." and ".bmp, .jpg, .jpeg, .png, ...".
std::string readable_extension_list();
std::string writable_extension_list();

// ASCII capitals A to Z become a to z; every other character (accents included) stays.
std::string lower_ascii(std::string_view path);
std::wstring lower_ascii(std::wstring_view path);
void lower_ascii_in_place(wchar_t* path);  // NUL-terminated

// The format a LOWER-CASED name opens and saves as. The extension may occur anywhere in
// the name, directories included.
//   opening: the first match in a fixed order wins: ".jpg" or ".jpeg", then ".png",
//            ".gif", ".bmp", ".webp", ".tif" (".tiff" too), ".heic" (".heif" too), ".avif",
//            ".jxl". It only chooses which files count as pictures (a folder's, a pasted
//            list's) and, for a file whose content is none of the formats, what it is taken for.
//   saving:  the extension that comes last in the name wins, so "scan.bmp.png" is a PNG
//            and "d:\x.bmp\photo.jpg" a JPEG; ".jpe" gives none, and so do ".heic", ".heif"
//            and ".avif" (read, never written: refused as a format not written).
PictureKind picture_kind_for_open(std::string_view lowered);
PictureKind picture_kind_for_open(std::wstring_view lowered);
PictureKind picture_kind_for_save(std::string_view lowered);
PictureKind picture_kind_for_save(std::wstring_view lowered);

// The format the first bytes of a file give (BMP, JPEG, PNG, GIF, WebP, TIFF signatures);
// none when they are none of these.
PictureKind picture_kind_of_content(const uint8_t* data, size_t size);
// The format a file is read as: its content's, or `by_name` when the content is not
// recognised (or cannot be read: the opening that follows then tells why).
PictureKind picture_kind_of_file(const std::string& utf8_path, PictureKind by_name);

// Loads the file into `bitmap`: BMP keeps the file's own pixel format, the others give
// 24 bits per pixel (transparency is flattened onto white; GIF, WebP and TIFF give their
// first picture). The picture is decoded
// into a new bitmap first; only a complete success replaces `bitmap`, so on failure
// (EBitmapError with a short reason) it is left exactly as it was. Kind none throws.
// With `info`, what the file holds besides the kept pixels is written there (on success
// only; see picture_info.h).
void load_picture(const std::string& utf8_path, TBitmap& bitmap, PictureKind kind, picture_info* info = nullptr);
// The same, with the kind read from the file's content (picture_kind_of_file), the
// lower-cased path's picture_kind_for_open when the content is not recognised.
void load_picture(const std::string& utf8_path, TBitmap& bitmap, picture_info* info = nullptr);

// Writes the picture in the given format: BMP in the bitmap's own pixel format, JPEG
// baseline at quality 90, PNG 8-bit RGB, GIF89a (exact up to 256 colours, else reduced to
// 256 with error diffusion), WebP (lossless up to 256 colours, else lossy at quality 90;
// at most 16383 pixels a side), TIFF 8-bit RGB compressed with LZW. The file is written under a temporary name in
// the same folder and then put in place of the target, so a failure (EBitmapError) never
// leaves a half-written file: an existing target stays byte for byte as it was and the
// temporary is removed. The temporary's name is short ("~ondrelle-….tmp", see
// picture_file.cpp) and its own to this save, whatever else is being saved at the same
// time; what a killed save left behind is removed by the next save into its folder, and
// a save still running is never disturbed. A folder, FIFO or device in the target's
// place is refused (access_denied). Kind none throws without touching anything.
// With `metadata`, the blocks the target format can carry are written with the picture.
void save_picture(const std::string& utf8_path, const TBitmap& bitmap, PictureKind kind,
                  const picture_metadata* metadata = nullptr);

// Where the picture being saved came from, for a format that can do better knowing it.
struct picture_source {
  std::string path;        // the file the picture was opened from (UTF-8); empty for none
  bool lossless = false;   // that file's coding kept every value
  bool unchanged = false;  // the picture has not changed since it was opened
};
// save_picture, knowing the source. JPEG XL is written lossless when the source was lossless
// (or the picture has 256 colours or fewer), and an unchanged picture whose source is a
// JPEG file giving exactly these pixels is written as that JPEG's own coded data,
// recompressed without loss (the JPEG is rebuilt byte for byte from the new file). The
// other formats are written as save_picture writes them.
void save_picture(const std::string& utf8_path, const TBitmap& bitmap, PictureKind kind,
                  const picture_metadata* metadata, const picture_source& source);

// For a process that writes many files into one folder: each save clears what killed
// saves left only in a folder this process has not yet saved into, instead of reading
// the whole folder again on every save.
void set_saves_clear_each_folder_once();

// Decoders over a memory buffer (tests, fuzzing). Same contract as load_picture: the
// result replaces `bitmap` only on success. Pictures beyond `max_pixels` (pixels, or 3
// bytes of bitmap per pixel, see check_picture_size) are refused before any pixel memory
// is allocated. `info`, when given, is filled on success (see load_picture).
constexpr uint64_t default_max_pixels = max_picture_pixels;
void decode_bmp(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels = default_max_pixels,
                 picture_info* info = nullptr);
void decode_jpeg(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels = default_max_pixels,
                 picture_info* info = nullptr);
void decode_png(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels = default_max_pixels,
                 picture_info* info = nullptr);
void decode_gif(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels = default_max_pixels,
                 picture_info* info = nullptr);
void decode_webp(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels = default_max_pixels,
                 picture_info* info = nullptr);
void decode_tiff(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels = default_max_pixels,
                 picture_info* info = nullptr);
// HEIC and AVIF are one family of files: each reads either kind, and `info` says which the
// content is. The picture is turned upright by the file's rotation and mirror properties,
// or by its EXIF orientation when it has no such property.
void decode_heic(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels = default_max_pixels,
                 picture_info* info = nullptr);
void decode_avif(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels = default_max_pixels,
                 picture_info* info = nullptr);
void decode_jxl(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels = default_max_pixels,
                picture_info* info = nullptr);

// Whether the boxes of a HEIF file hold a rotation or mirror property ('irot', 'imir').
bool heif_has_orientation_property(const uint8_t* data, size_t size);
// Whether the bytes start as a JPEG XL file (bare code stream or container).
bool is_jxl_file(const uint8_t* data, size_t size);
// Whether a JPEG XL file of this picture is written lossless.
bool jxl_saves_lossless(const TBitmap& bitmap, bool source_lossless);

// Whether a WebP file of this picture is written lossless (256 colours or fewer).
bool webp_saves_lossless(const TBitmap& bitmap);

// One row (0 = top) of any pixel format as blue-green-red bytes, 3 × Width() of them.
// Palette indices beyond the palette read as black.
void bitmap_row_to_bgr(const TBitmap& bitmap, int row, uint8_t* bgr);

// UTF-8 and wide text for paths. Unpaired UTF-16 surrogates survive the round trip (they
// are carried as their three-byte forms), so every Windows file name converts both ways;
// bytes that are not UTF-8 become U+FFFD.
std::wstring utf8_to_wide(std::string_view utf8);
std::string wide_to_utf8(std::wstring_view wide);
