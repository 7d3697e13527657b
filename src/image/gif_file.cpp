// GIF files through giflib: the first picture of the file decoded to 24 bits, writing a
// GIF89a of one picture.
//
// Reading: the picture is laid on the file's logical screen at its own place; what it
// leaves uncovered and its transparent pixels are white (as a PNG's transparency is
// flattened onto white). Its colours and codes are read as gif_pictures.h says. An
// index past the end of the table reads as black. A file cut short before the last row
// its first picture shows on the screen is refused; rows below the screen are never
// decoded.
//
// Writing: a picture of 256 colours or fewer is stored exactly; a richer one is reduced to
// 256 colours (colour_reduction.h) with error diffusion.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>

#include "image/colour_reduction.h"
#include "image/gif_pictures.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"

namespace {

struct Decoder {
  GifFileType* gif = nullptr;
  ~Decoder() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// giflib's failure `code`, reading, or writing to `out`.
[[noreturn]] void fail(const char* what, int code, FILE* out = nullptr) {
  const char* why = GifErrorString(code);
  const std::string reason = std::string(what) + (why ? std::string(": ") + why : std::string());
  if (code == D_GIF_ERR_NOT_ENOUGH_MEM || code == E_GIF_ERR_NOT_ENOUGH_MEM)
    throw EBitmapError(failure_cause::out_of_memory, reason);
  if (out) throw EBitmapError(picture_io::write_failure_cause(out), reason);
  throw EBitmapError(reason);
}

// The pictures left in the file after the first, whose rows have all been read: each is
// skipped, not decoded. Whatever follows a damaged block is not counted; it never
// costs the first picture.
int pictures_after_the_first(GifFileType* gif, gif_memory& m) {
  int count = 0;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) return count;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      try {
        gif_picture picture(gif, m);
        if (!picture.skip_rest()) return count;
      } catch (const EBitmapError&) {
        return count;
      }
      ++count;
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return count;
      while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return count;
    } else {
      return count;
    }
  }
}

}  // namespace

void decode_gif(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, picture_info* info) {
  if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
    throw EBitmapError("not a GIF file");
  gif_memory m{data, size, 0};
  Decoder d;
  int error = 0;
  d.gif = DGifOpen(&m, read_gif_memory, &error);
  if (!d.gif) gif_read_failure("not a GIF file", error);
  GifFileType* gif = d.gif;

  // Up to the first picture, keeping the transparent index of its control block.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) gif_read_failure("damaged GIF file", gif->Error);
    if (type == TERMINATE_RECORD_TYPE) throw EBitmapError("GIF file without a picture");
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    if (type != EXTENSION_RECORD_TYPE) throw EBitmapError("damaged GIF file");
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) fail("damaged GIF file", gif->Error);
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
      GraphicsControlBlock gcb;
      if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
    }
    while (block) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) fail("damaged GIF file", gif->Error);
    }
  }
  gif_picture picture(gif, m);
  const int left = picture.left, top = picture.top, width = picture.width, height = picture.height;
  const bool interlaced = picture.interlaced;
  const std::vector<GifColorType>& colours = picture.colours;

  // A screen of no size (some writers leave it so) takes the picture's own extent.
  const uint64_t screen_w = gif->SWidth > 0 ? uint64_t(gif->SWidth) : uint64_t(left) + uint64_t(width);
  const uint64_t screen_h = gif->SHeight > 0 ? uint64_t(gif->SHeight) : uint64_t(top) + uint64_t(height);
  check_picture_size(screen_w, screen_h, pf24bit, max_pixels);
  // The picture is held to the same limit as the screen before a row is decoded. Its rows
  // below the screen are not decoded at all; an interlaced one spreads them over every
  // pass, so one far larger than its screen is refused rather than decoded whole for
  // pixels nobody sees.
  check_picture_size(uint64_t(width), uint64_t(height), pf24bit, max_pixels);
  const uint64_t frame_pixels = uint64_t(width) * uint64_t(height);
  if (interlaced && frame_pixels > std::max<uint64_t>(4 * screen_w * screen_h, uint64_t(1) << 20))
    throw EBitmapError("damaged GIF file: picture far larger than its screen");
  const int rows_needed =
      interlaced ? height : int(std::min<int64_t>(height, std::max<int64_t>(0, int64_t(screen_h) - top)));
  TBitmap decoded;
  std::vector<uint16_t> indices;
  try {
    decoded.SetPixelFormat(pf24bit);
    decoded.SetSize(int(screen_w), int(screen_h));
    for (int y = 0; y < decoded.Height(); ++y) std::memset(decoded.ScanLine(y), 255, size_t(decoded.Width()) * 3);
    indices.resize(size_t(width));
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }

  // Rows in the order the file holds them: four passes when interlaced.
  static const int first[4] = {0, 4, 2, 1}, stride[4] = {8, 8, 4, 2};
  const int passes = interlaced ? 4 : 1;
  bool transparent_seen = false;
  for (int pass = 0; pass < passes; ++pass) {
    const int y0 = interlaced ? first[pass] : 0, dy = interlaced ? stride[pass] : 1;
    for (int y = y0; y < rows_needed; y += dy) {
      picture.read_row(indices.data());
      const int64_t row = int64_t(top) + y;
      if (row >= int64_t(screen_h)) continue;
      uint8_t* out = decoded.ScanLine(int(row));
      for (int x = 0; x < width; ++x) {
        const int64_t col = int64_t(left) + x;
        if (col >= int64_t(screen_w)) break;
        const int i = indices[size_t(x)];
        if (i == transparent) {  // stays white
          transparent_seen = true;
          continue;
        }
        uint8_t* p = out + 3 * col;
        if (size_t(i) < colours.size()) {
          p[0] = colours[size_t(i)].Blue;
          p[1] = colours[size_t(i)].Green;
          p[2] = colours[size_t(i)].Red;
        } else {
          p[0] = p[1] = p[2] = 0;
        }
      }
    }
  }
  picture.skip_rest();  // cut short after the rows shown: only the count of pictures after it suffers
  if (info) {
    info->kind = PictureKind::gif;
    info->has_alpha = transparent_seen;
    info->frames = 1 + pictures_after_the_first(gif, m);
    info->pages = 1;
    info->bits_per_sample = 8;
    info->lossless = true;
  }
  bitmap.Swap(decoded);
}

// ---------------------------------------------------------------- writing

namespace {

int write_file(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<FILE*>(gif->UserData);
  return int(std::fwrite(data, 1, size_t(length), out));
}

struct Encoder {
  GifFileType* gif = nullptr;
  ColorMapObject* map = nullptr;
  ~Encoder() {
    int error = 0;
    if (gif) EGifCloseFile(gif, &error);
    if (map) GifFreeMapObject(map);
  }
};

}  // namespace

void encode_gif(const TBitmap& bitmap, FILE* out, const picture_metadata* /*metadata*/) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w > 65535 || h > 65535) throw EBitmapError(failure_cause::too_large_for_format, "picture too large for GIF");
  std::vector<uint32_t> colours;
  const bool exact = distinct_colours(bitmap, 256, colours);
  if (!exact) colours = reduced_palette(bitmap, 256);
  // The table's size is a power of two, two at least; the unused entries are black.
  int bits = 1;
  while ((size_t(1) << bits) < colours.size()) ++bits;

  Encoder e;
  e.map = GifMakeMapObject(1 << bits, nullptr);
  if (!e.map) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  for (int i = 0; i < (1 << bits); ++i) {
    const uint32_t c = size_t(i) < colours.size() ? colours[size_t(i)] : 0;
    e.map->Colors[i] = GifColorType{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
  }
  int error = 0;
  e.gif = EGifOpen(out, write_file, &error);
  if (!e.gif) fail("cannot write file", error, out);
  EGifSetGifVersion(e.gif, true);
  if (EGifPutScreenDesc(e.gif, w, h, bits, 0, e.map) == GIF_ERROR ||
      EGifPutImageDesc(e.gif, 0, 0, w, h, false, nullptr) == GIF_ERROR)
    fail("cannot write file", e.gif->Error, out);

  std::vector<uint8_t> bgr(size_t(w) * 3), indices(static_cast<size_t>(w));
  if (exact) {
    // Runs of one colour are common: a pixel like the one before takes its index.
    Colour_table table(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) table.add(colours[i], int(i));
    for (int y = 0; y < h; ++y) {
      bitmap_row_to_bgr(bitmap, y, bgr.data());
      uint32_t last = 0xFFFFFFFFu;
      uint8_t index = 0;
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &bgr[3 * size_t(x)];
        const uint32_t c = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        if (c != last) {
          last = c;
          index = uint8_t(table.find(c));
        }
        indices[size_t(x)] = index;
      }
      if (EGifPutLine(e.gif, indices.data(), w) == GIF_ERROR) fail("cannot write file", e.gif->Error, out);
    }
  } else {
    Ditherer ditherer(colours, w, uint64_t(w) * uint64_t(h) >= (uint64_t(1) << 20));
    for (int y = 0; y < h; ++y) {
      bitmap_row_to_bgr(bitmap, y, bgr.data());
      ditherer.map_row(bgr.data(), indices.data());
      if (EGifPutLine(e.gif, indices.data(), w) == GIF_ERROR) fail("cannot write file", e.gif->Error, out);
    }
  }
  GifFileType* gif = e.gif;
  e.gif = nullptr;
  if (EGifCloseFile(gif, &error) == GIF_ERROR) fail("cannot write file", error, out);
}
