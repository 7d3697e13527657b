// TIFF files through libtiff: the first page decoded to 24 bits by libtiff's RGBA reader
// (grey, palette, RGB with or without alpha, YCbCr; strips or tiles; every compression
// the library was built with), writing LZW-compressed 8-bit RGB with horizontal
// differencing.
//
// The rows are read as stored and then turned upright by the Orientation tag, all eight
// values, as a JPEG's EXIF orientation is applied: the library's reader would only flip
// rows, leaving the transposed orientations (5 to 8) neither stored nor upright.
//
// The reader hands out colours with the alpha already multiplied in, so flattening onto
// white is colour + 255 − alpha.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <tiffio.h>

#include "image/exif_block.h"
#include "image/exif_orientation.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"

namespace {

struct Source {
  const uint8_t* data;
  toff_t size, at;
  char message[200];
};

tsize_t read_memory(thandle_t h, tdata_t into, tsize_t length) {
  auto* s = static_cast<Source*>(h);
  if (length <= 0 || s->at >= s->size) return 0;
  const toff_t n = toff_t(length) < s->size - s->at ? toff_t(length) : s->size - s->at;
  std::memcpy(into, s->data + s->at, size_t(n));
  s->at += n;
  return tsize_t(n);
}
tsize_t no_write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t seek_memory(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<Source*>(h);
  toff_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->size : 0;
  if (offset > ~toff_t(0) - base) return toff_t(-1);
  s->at = base + offset;
  return s->at;
}
int close_nothing(thandle_t) { return 0; }
toff_t size_of_memory(thandle_t h) { return static_cast<Source*>(h)->size; }
int map_memory(thandle_t h, tdata_t* base, toff_t* size) {
  auto* s = static_cast<Source*>(h);
  *base = const_cast<uint8_t*>(s->data);
  *size = s->size;
  return 1;
}
void unmap_nothing(thandle_t, tdata_t, toff_t) {}

// Keeps libtiff's messages with the file instead of printing them; the first error wins.
int on_error(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* message = static_cast<char*>(user);
  if (!message[0]) std::vsnprintf(message, 200, format, args);
  return 1;
}
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The largest single block the library may allocate for one file (a strip or a tile):
// a picture of our largest size in one uncompressed strip still fits.
constexpr tmsize_t max_library_block = tmsize_t(1) << 30;

struct Options {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  ~Options() {
    if (options) TIFFOpenOptionsFree(options);
  }
};

struct Handle {
  TIFF* tif = nullptr;
  TIFFRGBAImage image{};
  bool image_begun = false;
  ~Handle() {
    if (image_begun) TIFFRGBAImageEnd(&image);
    if (tif) TIFFClose(tif);
  }
};

TIFF* open_tiff(const char* name, const char* mode, thandle_t handle, char* message, TIFFReadWriteProc read,
                TIFFReadWriteProc write, TIFFSeekProc seek, TIFFSizeProc size, TIFFMapFileProc map) {
  Options o;
  if (!o.options) throw EBitmapError("out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(o.options, on_error, message);
  TIFFOpenOptionsSetWarningHandlerExtR(o.options, on_warning, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(o.options, max_library_block);
  return TIFFClientOpenExt(name, mode, handle, read, write, seek, close_nothing, size, map, unmap_nothing, o.options);
}

std::string reason(const char* message, const char* otherwise) { return message[0] ? message : otherwise; }

// A palette's 16-bit colours are rounded to 8 bits here, in the directory's own table:
// the RGBA reader would cut them (v >> 8), one level darker than nearest for most. It
// takes a table whose values all stay below 256 as 8-bit already, as written by some
// old programs, and leaves those as they are.
void round_colour_map(TIFF* tif) {
  uint16_t photometric = 0, bits = 0;
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_PALETTE) return;
  if (!TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) || bits == 0 || bits > 16) return;
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return;
  const size_t n = size_t(1) << bits;
  bool sixteen = false;
  for (size_t i = 0; i < n && !sixteen; ++i) sixteen = red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
  if (!sixteen) return;
  for (uint16_t* table : {red, green, blue})
    for (size_t i = 0; i < n; ++i) table[i] = uint16_t((uint32_t(table[i]) * 255 + 32767) / 65535);
}

}  // namespace

namespace {

// A TIFF file keeps its metadata as tags of its first directory: XMP (700), IPTC (33723),
// the ICC profile (34675), and the EXIF entries themselves, with the camera's and the
// place's directories beside them. Read from the file's bytes with our own checked reader.
picture_metadata read_tiff_metadata(const uint8_t* data, size_t size) {
  picture_metadata m;
  exif::Tree t;
  if (!exif::parse(data, size, t)) return m;
  m.xmp = exif::value(t.main, 700);
  m.iptc = exif::value(t.main, 33723);
  m.icc = exif::value(t.main, 34675);
  m.exif = exif::from_tiff_file(data, size);
  return m;
}

// The EXIF text entries a TIFF directory carries in libtiff's own fields.
constexpr uint16_t text_tags[] = {270, 271, 272, 305, 306, 315, 33432};

}  // namespace

void decode_tiff(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels,
                 picture_info* info) {
  if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
    throw EBitmapError("not a TIFF file");
  Source s{data, size, 0, ""};
  Handle h;
  h.tif = open_tiff("picture", "r", &s, s.message, read_memory, no_write, seek_memory, size_of_memory, map_memory);
  if (!h.tif) throw EBitmapError(reason(s.message, "not a TIFF file"));
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &height))
    throw EBitmapError("damaged TIFF file");
  check_picture_size(width, height, pf24bit, max_pixels);
  round_colour_map(h.tif);
  char why[1024] = "";
  if (!TIFFRGBAImageOK(h.tif, why)) throw EBitmapError(std::string("unsupported TIFF picture: ") + why);
  if (!TIFFRGBAImageBegin(&h.image, h.tif, 1, why)) throw EBitmapError(std::string("unsupported TIFF picture: ") + why);
  h.image_begun = true;
  h.image.req_orientation = h.image.orientation;  // no flip: the rows as stored
  if (h.image.width != width || h.image.height != height) throw EBitmapError("damaged TIFF file");
  s.message[0] = 0;  // what the header left is no longer news: only errors in the pixels count

  // Bands of whole strips or tiles, so each is decoded once.
  uint32_t band = 0;
  if (TIFFIsTiled(h.tif)) TIFFGetField(h.tif, TIFFTAG_TILELENGTH, &band);
  else TIFFGetFieldDefaulted(h.tif, TIFFTAG_ROWSPERSTRIP, &band);
  if (band == 0 || band > height) band = height;

  TBitmap decoded;
  std::vector<uint32_t> raster;
  try {
    decoded.SetPixelFormat(pf24bit);
    decoded.SetSize(int(width), int(height));
    raster.resize(size_t(width) * band);
  } catch (const std::bad_alloc&) {
    throw EBitmapError("out of memory");
  }
  uint32_t alpha_and = 0xFF;
  for (uint32_t y = 0; y < height; y += band) {
    const uint32_t rows = height - y < band ? height - y : band;
    h.image.row_offset = int(y);
    h.image.col_offset = 0;
    if (!TIFFRGBAImageGet(&h.image, raster.data(), width, rows)) throw EBitmapError(reason(s.message, "damaged TIFF file"));
    // A strip that fails to decode may still be reported as read, left blank.
    if (s.message[0]) throw EBitmapError(s.message);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t* in = raster.data() + size_t(r) * width;
      uint8_t* out = decoded.ScanLine(int(y + r));
      for (uint32_t x = 0; x < width; ++x, out += 3) {
        const uint32_t p = in[x];
        alpha_and &= TIFFGetA(p);
        const unsigned white = 255 - TIFFGetA(p);
        const unsigned red = TIFFGetR(p) + white, green = TIFFGetG(p) + white, blue = TIFFGetB(p) + white;
        out[0] = uint8_t(blue > 255 ? 255 : blue);
        out[1] = uint8_t(green > 255 ? 255 : green);
        out[2] = uint8_t(red > 255 ? 255 : red);
      }
    }
  }
  // The tag's values are EXIF's; any other leaves the rows as stored.
  try {
    apply_exif_orientation(decoded, h.image.orientation);
  } catch (const std::bad_alloc&) {
    throw EBitmapError("out of memory");
  }
  picture_metadata metadata;
  if (info) {
    uint16_t bits = 8, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_COMPRESSION, &compression);
    info->kind = PictureKind::tiff;
    info->has_alpha = alpha_and != 0xFF;
    info->bits_per_sample = bits > 8 ? bits : 8;
    info->frames = 1;
    const tdir_t pages = TIFFNumberOfDirectories(h.tif);
    info->pages = pages > 1 ? int(pages) : 1;
    info->lossless = compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG &&
                     compression != COMPRESSION_WEBP && compression != COMPRESSION_JXL;
    try {
      metadata = read_tiff_metadata(data, size);
    } catch (const std::bad_alloc&) {
      metadata = picture_metadata{};  // the picture is there; its metadata is not needed to show it
    }
  }
  bitmap.Swap(decoded);
  if (info) info->metadata = std::move(metadata);
}

// ---------------------------------------------------------------- writing

namespace {

struct Target {
  FILE* out;
  char message[200];
};

tsize_t no_read(thandle_t, tdata_t, tsize_t) { return 0; }
tsize_t write_file(thandle_t h, tdata_t data, tsize_t length) {
  auto* t = static_cast<Target*>(h);
  return tsize_t(std::fwrite(data, 1, size_t(length), t->out));
}
// libtiff writes the directory last and then goes back to the header to point at it.
toff_t seek_file(thandle_t h, toff_t offset, int whence) {
  auto* t = static_cast<Target*>(h);
#ifdef _WIN32
  if (_fseeki64(t->out, static_cast<long long>(offset), whence) != 0) return toff_t(-1);
  return toff_t(_ftelli64(t->out));
#else
  if (fseeko(t->out, off_t(offset), whence) != 0) return toff_t(-1);
  return toff_t(ftello(t->out));
#endif
}
toff_t size_of_file(thandle_t h) {
  const toff_t here = seek_file(h, 0, SEEK_CUR);
  const toff_t end = seek_file(h, 0, SEEK_END);
  seek_file(h, here, SEEK_SET);
  return end;
}
int no_map(thandle_t, tdata_t*, toff_t*) { return 0; }

}  // namespace

void encode_tiff(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata) {
  const uint32_t w = uint32_t(bitmap.Width()), h = uint32_t(bitmap.Height());
  // The EXIF entries are written in the block's own byte order, so the file takes it too.
  exif::Tree tree;
  bool has_exif = false;
  if (metadata && !metadata->exif.empty()) {
    const std::vector<uint8_t> block = exif::for_saved_picture(metadata->exif, int(w), int(h), true);
    has_exif = !block.empty() && exif::parse(block.data(), block.size(), tree);
  }
  Target t{out, ""};
  Handle handle;
  handle.tif = open_tiff("picture", has_exif && tree.big_endian ? "wb" : "wl", &t, t.message, no_read, write_file,
                         seek_file, size_of_file, no_map);
  if (!handle.tif) throw EBitmapError(reason(t.message, "cannot write file"));
  TIFF* tif = handle.tif;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  // Tags are set before the first row: libtiff takes no more once it writes.
  if (metadata) {
    if (!metadata->icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(metadata->icc.size()), metadata->icc.data());
    if (!metadata->xmp.empty()) TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(metadata->xmp.size()), metadata->xmp.data());
    if (!metadata->iptc.empty())
      TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, uint32_t(metadata->iptc.size()), metadata->iptc.data());
  }
  if (has_exif) {
    for (uint16_t tag : text_tags) {
      std::vector<uint8_t> text = exif::value(tree.main, tag);
      if (text.empty()) continue;
      text.push_back(0);  // a value that lacks its NUL gets one
      TIFFSetField(tif, tag, reinterpret_cast<const char*>(text.data()));
    }
    // The camera's and the place's directories go right after the header libtiff wrote
    // when it opened the file, before any picture data; the file's own directory, written
    // last, points to them.
    for (bool place : {false, true}) {
      toff_t at = seek_file(&t, 0, SEEK_END);
      if (at == toff_t(-1) || at > 0xFFFF0000u) throw EBitmapError("cannot write file");
      if (at % 2) {
        const uint8_t pad = 0;
        if (std::fwrite(&pad, 1, 1, out) != 1) throw EBitmapError("cannot write file");
        ++at;
      }
      const std::vector<uint8_t> dir = exif::sub_directory(tree, place, uint32_t(at));
      if (dir.empty()) continue;
      if (std::fwrite(dir.data(), 1, dir.size(), out) != dir.size()) throw EBitmapError("cannot write file");
      TIFFSetField(tif, place ? TIFFTAG_GPSIFD : TIFFTAG_EXIFIFD, uint64_t(at));
    }
  }
  std::vector<uint8_t> bgr(size_t(w) * 3), rgb(size_t(w) * 3);
  for (uint32_t y = 0; y < h; ++y) {
    bitmap_row_to_bgr(bitmap, int(y), bgr.data());
    for (size_t x = 0; x < w; ++x) {
      rgb[3 * x] = bgr[3 * x + 2];
      rgb[3 * x + 1] = bgr[3 * x + 1];
      rgb[3 * x + 2] = bgr[3 * x];
    }
    if (TIFFWriteScanline(tif, rgb.data(), y, 0) < 0) throw EBitmapError(reason(t.message, "cannot write file"));
  }
  if (!TIFFWriteDirectory(tif) || t.message[0]) throw EBitmapError(reason(t.message, "cannot write file"));
  handle.tif = nullptr;
  TIFFClose(tif);
  if (t.message[0]) throw EBitmapError(t.message);
}
