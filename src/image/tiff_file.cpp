// TIFF files through libtiff: the first page decoded to 24 bits, writing LZW-compressed
// 8-bit RGB with horizontal differencing.
//
// The samples are read here a row (or a tile) at a time, straight into the picture: grey,
// palette, RGB and CMYK at every integer depth up to 16 bits and as 32- or 64-bit floats,
// 8- and 16-bit CIE L*a*b* (both encodings), with or without alpha, contiguous or in
// planes, in strips or tiles, under every compression the library was built with. So a
// page in one huge strip costs a row, not the strip, on top of the picture. What remains
// (YCbCr not coded as JPEG, log encodings) goes through libtiff's RGBA reader a band at a
// time.
//
// Each stored row lands where the Orientation tag puts it, all eight values, as a JPEG's
// EXIF orientation is applied.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <cstring>
#include <new>
#include <vector>

#include <tiffio.h>

#include "image/exif_block.h"
#include "image/xmp_packet.h"
#include "image/exif_orientation.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"
#include "image/picture_reading.h"
#include "base/workers.h"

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
  Handle() = default;
  Handle(Handle&& o) noexcept : tif(o.tif) { o.tif = nullptr; }
  Handle(const Handle&) = delete;
  ~Handle() {
    if (tif) TIFFClose(tif);
  }
};

TIFF* open_tiff(const char* name, const char* mode, thandle_t handle, char* message, TIFFReadWriteProc read,
                TIFFReadWriteProc write, TIFFSeekProc seek, TIFFSizeProc size, TIFFMapFileProc map) {
  Options o;
  if (!o.options) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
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

namespace {

// Where the stored pixel (x, y) of a width × height page goes in the upright picture, for
// the Orientation tag's eight values (those of EXIF; any other counts as 1):
//   1 (x, y)        3 (W-1-x, H-1-y)   5 (y, x)        7 (H-1-y, W-1-x)
//   2 (W-1-x, y)    4 (x, H-1-y)       6 (H-1-y, x)    8 (y, W-1-x)
// Each piece of a stored row is written where it belongs as soon as it is decoded, so no
// second copy of the picture is ever needed to turn it, and the order in which strips or
// tiles arrive cannot change where a row lands.
class Placer {
 public:
  Placer(TBitmap& out, uint32_t width, uint32_t height, int orientation)
      : out_(out), width_(width), height_(height), orientation_(orientation >= 1 && orientation <= 8 ? orientation : 1) {}
  bool transposed() const { return orientation_ >= 5; }
  // `count` pixels of stored row y from column x, as blue-green-red bytes.
  void place(uint32_t y, uint32_t x, uint32_t count, const uint8_t* bgr) {
    const int o = orientation_;
    if (o <= 4) {
      const uint32_t row = o == 3 || o == 4 ? height_ - 1 - y : y;
      uint8_t* line = out_.ScanLine(int(row));
      if (o == 1 || o == 4) {
        std::memcpy(line + size_t(x) * 3, bgr, size_t(count) * 3);
      } else {
        uint8_t* p = line + size_t(width_ - 1 - x) * 3;
        for (uint32_t i = 0; i < count; ++i, p -= 3, bgr += 3) p[0] = bgr[0], p[1] = bgr[1], p[2] = bgr[2];
      }
      return;
    }
    const size_t column = size_t(o == 5 || o == 8 ? y : height_ - 1 - y) * 3;
    const bool down = o == 5 || o == 6;
    for (uint32_t i = 0; i < count; ++i, bgr += 3) {
      const uint32_t sx = x + i;
      uint8_t* p = out_.ScanLine(int(down ? sx : width_ - 1 - sx)) + column;
      p[0] = bgr[0], p[1] = bgr[1], p[2] = bgr[2];
    }
  }
  // The bytes past the last pixel of each row are zeros (the bitmap came unfilled).
  void clear_padding() {
    const size_t used = size_t(out_.Width()) * 3, row_bytes = size_t(out_.RowBytes());
    if (row_bytes == used) return;
    for (int y = 0; y < out_.Height(); ++y) std::memset(out_.ScanLine(y) + used, 0, row_bytes - used);
  }

 private:
  TBitmap& out_;
  uint32_t width_, height_;
  int orientation_;
};

// The page as its tags describe it, and whether it is read sample by sample here.
struct Layout {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  uint16_t format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
  uint16_t colours = 1;     // the colour samples before any extra one
  int alpha = -1;           // which sample is alpha, or none
  bool associated = false;  // colours already multiplied by alpha
  bool tiled = false;
  uint32_t tile_width = 0, tile_height = 0;
};

Layout read_layout(TIFF* tif) {
  Layout l;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
  uint16_t extra_count = 0;
  uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
    l.photometric = l.samples - extra_count >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  l.colours = uint16_t(extra_count < l.samples ? l.samples - extra_count : 0);
  // The first extra sample is alpha when it says so, or when it is the one sample past
  // the colours and says nothing (as many writers leave it).
  if (extra_count > 0 && extra) {
    if (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA || extra_count == 1) {
      l.alpha = l.colours;
      l.associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
  }
  l.tiled = TIFFIsTiled(tif) != 0;
  if (l.tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tile_width);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tile_height);
  }
  return l;
}

// Whether the samples are read here rather than through libtiff's RGBA reader: every
// integer depth up to 16 bits and 32- or 64-bit floats, as grey, palette, RGB or CMYK
// (JPEG-coded YCbCr is handed out as RGB by the library's codec).
bool read_here(const Layout& l) {
  const bool integer = l.format == SAMPLEFORMAT_UINT && l.bits >= 1 && l.bits <= 16;
  const bool real = l.format == SAMPLEFORMAT_IEEEFP && (l.bits == 32 || l.bits == 64);
  if (!integer && !real) return false;
  if (l.planar != PLANARCONFIG_CONTIG && l.planar != PLANARCONFIG_SEPARATE) return false;
  switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: return l.colours >= 1;
    case PHOTOMETRIC_PALETTE: return integer && l.colours >= 1;
    case PHOTOMETRIC_RGB: return l.colours >= 3;
    case PHOTOMETRIC_SEPARATED: return l.colours == 4;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: return integer && (l.bits == 8 || l.bits == 16) && (l.colours == 1 || l.colours == 3);
    default: return false;
  }
}

// CIE L*a*b* to 16-bit sRGB levels: Lab to XYZ relative to the page's white, adapted to
// D65 by the Bradford transform, to linear sRGB, then the sRGB curve. The white is the
// WhitePoint tag's when there is one (ImageMagick writes D65), else D50, what writers
// without the tag mean, as ICC profiles do. libtiff's own converter skips the adaptation,
// which leaves white yellow.
class LabToSrgb {
 public:
  // `white_x`, `white_y`: the white's chromaticity; zero for D50.
  LabToSrgb(double white_x, double white_y) {
    if (white_x > 0 && white_y > 0.01 && white_x + white_y < 1)
      white_[0] = white_x / white_y, white_[2] = (1 - white_x - white_y) / white_y;
    // Bradford: to cone responses, scaled from this white's to D65's, and back.
    static const double bradford[3][3] = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    static const double back[3][3] = {
        {0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}};
    static const double d65[3] = {0.95047, 1.0, 1.08883};
    static const double to_srgb[3][3] = {
        {3.2404542, -1.5371385, -0.4985314}, {-0.9692660, 1.8760108, 0.0415560}, {0.0556434, -0.2040259, 1.0572252}};
    double from[3] = {}, to[3] = {};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) from[i] += bradford[i][k] * white_[k], to[i] += bradford[i][k] * d65[k];
    double adapt[3][3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) adapt[i][j] += back[i][k] * (to[k] / from[k]) * bradford[k][j];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) matrix_[i][j] += to_srgb[i][k] * adapt[k][j];
    // The curve as a table over 1/65535 steps of linear light: its first step is about
    // 0.05 of an 8-bit level, so the table rounds as the formula would.
    curve_.resize(65536);
    for (size_t i = 0; i < curve_.size(); ++i) {
      const double c = double(i) / 65535;
      const double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
      curve_[i] = uint16_t(std::lround(v * 65535));
    }
  }
  // `l` in 0..100, `a` and `b` in about -128..127.
  void convert(double l, double a, double b, uint32_t& red, uint32_t& green, uint32_t& blue) const {
    const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    const double xyz[3] = {white_[0] * inverse_f(fx), inverse_f(fy), white_[2] * inverse_f(fz)};
    uint32_t* out[3] = {&red, &green, &blue};
    for (int i = 0; i < 3; ++i) *out[i] = level(matrix_[i][0] * xyz[0] + matrix_[i][1] * xyz[1] + matrix_[i][2] * xyz[2]);
  }

 private:
  static double inverse_f(double t) {
    constexpr double d = 6.0 / 29;
    return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29);
  }
  uint32_t level(double linear) const {
    if (!(linear > 0)) return 0;  // colours outside sRGB are clipped, NaN included
    if (linear >= 1) return 65535;
    return curve_[size_t(linear * 65535 + 0.5)];
  }
  double white_[3] = {0.96422, 1.0, 0.82521};  // D50 as ICC profiles give it
  double matrix_[3][3] = {};                   // XYZ to linear sRGB
  std::vector<uint16_t> curve_;
};

// Turns rows of stored samples into blue-green-red bytes, alpha put on white. Every value
// goes through 16 bits (integers scaled to the full range, floats from 0..1 clamped), so
// each depth is rounded once, to the nearest 8-bit level.
class SampleConverter {
 public:
  SampleConverter(TIFF* tif, const Layout& l) : l_(l) {
    if (l.photometric == PHOTOMETRIC_CIELAB || l.photometric == PHOTOMETRIC_ICCLAB) {
      float* white = nullptr;
      const bool given = TIFFGetField(tif, TIFFTAG_WHITEPOINT, &white) && white;
      lab_.reset(new LabToSrgb(given ? white[0] : 0, given ? white[1] : 0));
    }
    if (l.format == SAMPLEFORMAT_UINT) {
      const uint32_t top = (uint32_t(1) << l.bits) - 1;
      level_.resize(size_t(top) + 1);
      for (uint32_t v = 0; v <= top; ++v) level_[v] = uint16_t((uint64_t(v) * 65535 + top / 2) / top);
    }
    if (l.photometric == PHOTOMETRIC_PALETTE) {
      uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
      if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) throw EBitmapError("damaged TIFF file");
      const size_t n = size_t(1) << l.bits;
      // 16-bit colours rounded to the nearest 8-bit level; a table whose values all stay
      // below 256, as some old programs wrote, is taken as 8-bit already.
      bool sixteen = false;
      for (size_t i = 0; i < n && !sixteen; ++i) sixteen = red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
      palette_.resize(n * 3);
      for (size_t i = 0; i < n; ++i) {
        const uint16_t c[3] = {blue[i], green[i], red[i]};
        for (int k = 0; k < 3; ++k)
          palette_[i * 3 + size_t(k)] = uint8_t(sixteen ? (uint32_t(c[k]) * 255 + 32767) / 65535 : c[k]);
      }
    }
  }

  // `count` pixels of `samples` samples each (planes already interleaved for separate
  // pages) from a row that starts on a byte, into `bgr`.
  void convert(const uint8_t* row, uint32_t count, uint8_t* bgr) {
    if (l_.bits == 8 && l_.format == SAMPLEFORMAT_UINT &&
        (l_.photometric == PHOTOMETRIC_RGB || l_.photometric == PHOTOMETRIC_MINISBLACK)) {
      convert_8(row, count, bgr);
      return;
    }
    const size_t n = size_t(count) * l_.samples;
    if (values_.size() < n) values_.resize(n);
    unpack(row, n);
    const uint16_t* v = values_.data();
    const unsigned spp = l_.samples;
    const bool palette = l_.photometric == PHOTOMETRIC_PALETTE;
    for (uint32_t x = 0; x < count; ++x, v += spp, bgr += 3) {
      if (palette) {
        const uint8_t* c = &palette_[size_t(raw_[size_t(x) * spp]) * 3];
        put(bgr, c[0] * 257u, c[1] * 257u, c[2] * 257u, v);
        continue;
      }
      uint32_t r, g, b;
      switch (l_.photometric) {
        case PHOTOMETRIC_MINISWHITE: r = g = b = 65535u - v[0]; break;
        case PHOTOMETRIC_MINISBLACK: r = g = b = v[0]; break;
        case PHOTOMETRIC_SEPARATED: {
          // Ink over paper with no profile: each colour is what its ink and black leave.
          const uint64_t k = 65535u - v[3];
          r = uint32_t(((65535u - v[0]) * k + 32767) / 65535);
          g = uint32_t(((65535u - v[1]) * k + 32767) / 65535);
          b = uint32_t(((65535u - v[2]) * k + 32767) / 65535);
          break;
        }
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB: lab(v, r, g, b); break;
        default: r = v[0], g = v[1], b = v[2]; break;
      }
      put(bgr, b, g, r, v);
    }
  }
  // Whether some pixel so far was less than opaque.
  bool saw_alpha() const { return saw_alpha_; }

 private:
  // 8-bit RGB and grey, the most common pages by far, without going through 16 bits.
  void convert_8(const uint8_t* in, uint32_t count, uint8_t* bgr) {
    const unsigned spp = l_.samples;
    const bool grey = l_.photometric == PHOTOMETRIC_MINISBLACK;
    const int alpha = l_.alpha;
    for (uint32_t x = 0; x < count; ++x, in += spp, bgr += 3) {
      unsigned r = in[0], g = grey ? r : in[1], b = grey ? r : in[2];
      if (alpha >= 0 && in[alpha] != 255) {
        const unsigned a = in[alpha], white = 255 - a;
        saw_alpha_ = true;
        if (l_.associated) {
          r = std::min(r + white, 255u), g = std::min(g + white, 255u), b = std::min(b + white, 255u);
        } else {
          r = (r * a + 127) / 255 + white, g = (g * a + 127) / 255 + white, b = (b * a + 127) / 255 + white;
        }
      }
      bgr[0] = uint8_t(b), bgr[1] = uint8_t(g), bgr[2] = uint8_t(r);
    }
  }
  static uint8_t to8(uint32_t v) { return uint8_t((v * 255 + 32767) / 65535); }
  // L is unsigned in both encodings; a and b are two's complement in CIELab and offset by
  // half the range in ICCLab. One sample alone is L (a and b zero).
  void lab(const uint16_t* v, uint32_t& r, uint32_t& g, uint32_t& b) {
    const bool eight = l_.bits == 8, signed_ab = l_.photometric == PHOTOMETRIC_CIELAB;
    const double l = v[0] * 100.0 / 65535;  // 8-bit samples come scaled by 257
    double a = 0, bb = 0;
    if (l_.colours == 3) {
      if (eight) {
        const int a8 = v[1] / 257, b8 = v[2] / 257;
        a = signed_ab ? int8_t(a8) : a8 - 128;
        bb = signed_ab ? int8_t(b8) : b8 - 128;
      } else {
        a = signed_ab ? int16_t(v[1]) / 256.0 : v[1] / 256.0 - 128;
        bb = signed_ab ? int16_t(v[2]) / 256.0 : v[2] / 256.0 - 128;
      }
    }
    lab_->convert(l, a, bb, r, g, b);
  }
  void put(uint8_t* bgr, uint32_t b, uint32_t g, uint32_t r, const uint16_t* v) {
    if (l_.alpha >= 0) {
      const uint32_t a = v[l_.alpha];
      if (a != 65535) {
        saw_alpha_ = true;
        const uint32_t white = 65535 - a;
        if (l_.associated) {
          b = std::min<uint32_t>(b + white, 65535), g = std::min<uint32_t>(g + white, 65535);
          r = std::min<uint32_t>(r + white, 65535);
        } else {
          b = uint32_t((uint64_t(b) * a + 32767) / 65535) + white;
          g = uint32_t((uint64_t(g) * a + 32767) / 65535) + white;
          r = uint32_t((uint64_t(r) * a + 32767) / 65535) + white;
        }
      }
    }
    bgr[0] = to8(b), bgr[1] = to8(g), bgr[2] = to8(r);
  }

  // Samples to 16-bit levels in values_ (and, for a palette, the raw indices in raw_).
  void unpack(const uint8_t* row, size_t n) {
    const bool palette = l_.photometric == PHOTOMETRIC_PALETTE;
    if (palette && raw_.size() < n) raw_.resize(n);
    uint16_t* out = values_.data();
    if (l_.format == SAMPLEFORMAT_IEEEFP) {
      for (size_t i = 0; i < n; ++i) {
        double d;
        if (l_.bits == 32) {
          float f;
          std::memcpy(&f, row + i * 4, 4);
          d = f;
        } else {
          std::memcpy(&d, row + i * 8, 8);
        }
        out[i] = uint16_t(!(d > 0) ? 0 : d >= 1 ? 65535 : d * 65535 + 0.5);
      }
      return;
    }
    if (l_.bits == 8) {
      for (size_t i = 0; i < n; ++i) out[i] = uint16_t(row[i] * 257u);
      if (palette)
        for (size_t i = 0; i < n; ++i) raw_[i] = row[i];
      return;
    }
    if (l_.bits == 16) {
      const uint16_t* in = reinterpret_cast<const uint16_t*>(row);  // libtiff's own buffer, aligned
      if (palette)
        for (size_t i = 0; i < n; ++i) raw_[i] = in[i];
      for (size_t i = 0; i < n; ++i) out[i] = in[i];
      return;
    }
    // Any other depth: the samples follow each other bit after bit, the first in the
    // highest bits of the first byte.
    const unsigned bits = l_.bits;
    uint64_t at = 0;
    for (size_t i = 0; i < n; ++i, at += bits) {
      uint32_t v = 0;
      for (unsigned got = 0; got < bits;) {
        const unsigned in_byte = 8 - unsigned(at + got) % 8, take = std::min(in_byte, bits - got);
        const unsigned byte = row[(at + got) / 8];
        v = (v << take) | ((byte >> (in_byte - take)) & ((1u << take) - 1));
        got += take;
      }
      if (palette) raw_[i] = uint16_t(v);
      out[i] = level_[v];
    }
  }

  const Layout& l_;
  std::vector<uint16_t> level_;  // integer sample -> 16-bit level
  std::vector<uint8_t> palette_;  // index -> blue, green, red
  std::vector<uint16_t> values_, raw_;
  std::unique_ptr<LabToSrgb> lab_;
  bool saw_alpha_ = false;
};

// The raw bytes of `count` pixels, one plane's samples after another's in `planes`,
// interleaved as a contiguous row would hold them (whole bytes per sample only: deeper
// splitting is not worth its code for pages no writer makes).
void interleave(const std::vector<std::vector<uint8_t>>& planes, size_t offset, uint32_t count, unsigned bytes,
                std::vector<uint8_t>& row) {
  const size_t spp = planes.size();
  row.resize(size_t(count) * spp * bytes);
  for (size_t s = 0; s < spp; ++s) {
    const uint8_t* in = planes[s].data() + offset;
    uint8_t* out = row.data() + s * bytes;
    for (uint32_t x = 0; x < count; ++x, in += bytes, out += spp * bytes) std::memcpy(out, in, bytes);
  }
}

// A tile far larger than its page would be decoded whole for pixels nobody sees: its
// sides may pass the page's only up to the next multiple of 16 the format asks for, or a
// few common sizes (up to 1024) some writers use whatever the picture.
bool tile_fits_page(const Layout& l) {
  auto fits = [](uint64_t tile, uint64_t page) { return tile <= std::max<uint64_t>((page + 15) / 16 * 16, 1024); };
  return fits(l.tile_width, l.width) && fits(l.tile_height, l.height);
}

[[noreturn]] void refuse_memory() { throw EBitmapError(failure_cause::out_of_memory, "out of memory"); }

// The page's samples, strip by strip or tile by tile, straight into `placer`.
void read_samples(TIFF* tif, const Layout& l, Placer& placer, SampleConverter& convert, Source& s,
                  const uint8_t* data, size_t size) {
  const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
  if (separate && l.bits % 8) throw EBitmapError("unsupported TIFF picture: samples in planes not whole bytes");
  const unsigned bytes = l.bits / 8;
  std::vector<uint8_t> bgr, row;
  auto check = [&](bool ok) {
    // A strip that fails to decode may still be reported as read.
    if (!ok || s.message[0]) throw EBitmapError(reason(s.message, "damaged TIFF file"));
  };
  try {
    bgr.resize(size_t(l.tiled ? std::min(l.tile_width, l.width) : l.width) * 3);
  } catch (const std::bad_alloc&) {
    refuse_memory();
  }
  if (l.tiled) {
    const tmsize_t tile_bytes = TIFFTileSize(tif), tile_row = separate ? tmsize_t(l.tile_width) * bytes : TIFFTileRowSize(tif);
    if (tile_bytes <= 0 || tile_row <= 0) throw EBitmapError("damaged TIFF file");
    std::vector<std::vector<uint8_t>> planes(separate ? l.samples : 1);
    try {
      for (auto& p : planes) p.resize(size_t(tile_bytes));
    } catch (const std::bad_alloc&) {
      refuse_memory();
    }
    for (uint32_t ty = 0; ty < l.height; ty += l.tile_height)
      for (uint32_t tx = 0; tx < l.width; tx += l.tile_width) {
        stop_if_reading_cancelled();
        for (size_t p = 0; p < planes.size(); ++p)
          check(TIFFReadTile(tif, planes[p].data(), tx, ty, 0, uint16_t(p)) >= 0);
        const uint32_t count = std::min(l.tile_width, l.width - tx), rows = std::min(l.tile_height, l.height - ty);
        for (uint32_t r = 0; r < rows; ++r) {
          const size_t offset = size_t(r) * size_t(tile_row);
          if (separate) {
            interleave(planes, offset, count, bytes, row);
            convert.convert(row.data(), count, bgr.data());
          } else {
            convert.convert(planes[0].data() + offset, count, bgr.data());
          }
          placer.place(ty + r, tx, count, bgr.data());
        }
      }
    return;
  }
  // Strips, one row at a time: a page in one strip costs one row of samples, not the
  // strip. Each plane of a separate page has its own reader, so every plane's strips are
  // decoded once, in order.
  std::vector<Handle> readers(separate ? l.samples - 1u : 0u);
  std::vector<Source> sources(readers.size(), Source{data, size, 0, ""});
  for (size_t i = 0; i < readers.size(); ++i) {
    readers[i].tif = open_tiff("picture", "r", &sources[i], sources[i].message, read_memory, no_write, seek_memory,
                               size_of_memory, map_memory);
    if (!readers[i].tif) throw EBitmapError(reason(sources[i].message, "damaged TIFF file"));
    if (l.compression == COMPRESSION_JPEG) TIFFSetField(readers[i].tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    sources[i].message[0] = 0;
  }
  const tmsize_t line = TIFFScanlineSize(tif);
  if (line <= 0) throw EBitmapError("damaged TIFF file");
  std::vector<std::vector<uint8_t>> planes(separate ? l.samples : 1);
  try {
    for (auto& p : planes) p.resize(size_t(line));
  } catch (const std::bad_alloc&) {
    refuse_memory();
  }
  for (uint32_t y = 0; y < l.height; ++y) {
    if ((y & 15) == 0) stop_if_reading_cancelled();
    check(TIFFReadScanline(tif, planes[0].data(), y, 0) >= 0);
    for (size_t p = 1; p < planes.size(); ++p) {
      const bool ok = TIFFReadScanline(readers[p - 1].tif, planes[p].data(), y, uint16_t(p)) >= 0;
      if (!ok || sources[p - 1].message[0]) throw EBitmapError(reason(sources[p - 1].message, "damaged TIFF file"));
    }
    if (separate) {
      interleave(planes, 0, l.width, bytes, row);
      convert.convert(row.data(), l.width, bgr.data());
    } else {
      convert.convert(planes[0].data(), l.width, bgr.data());
    }
    placer.place(y, 0, l.width, bgr.data());
  }
}

// What the samples are not read here for (YCbCr not coded as JPEG, CIE and log
// encodings, ...): libtiff's RGBA reader, a band of strips or a row of tiles at a time.
// It hands out colours with the alpha already multiplied in, so white is colour + 255 − alpha.
bool read_through_rgba(TIFF* tif, const Layout& l, Placer& placer, Source& s) {
  round_colour_map(tif);
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tif, why)) throw EBitmapError(std::string("unsupported TIFF picture: ") + why);
  struct Image {
    TIFFRGBAImage image{};
    bool begun = false;
    ~Image() {
      if (begun) TIFFRGBAImageEnd(&image);
    }
  } h;
  if (!TIFFRGBAImageBegin(&h.image, tif, 1, why)) throw EBitmapError(std::string("unsupported TIFF picture: ") + why);
  h.begun = true;
  h.image.req_orientation = h.image.orientation;  // no flip: the rows as stored
  if (h.image.width != l.width || h.image.height != l.height) throw EBitmapError("damaged TIFF file");
  s.message[0] = 0;
  uint32_t band = 0;
  if (l.tiled) band = l.tile_height;
  else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
  if (band == 0 || band > l.height) band = l.height;
  std::vector<uint32_t> raster;
  std::vector<uint8_t> bgr;
  try {
    raster.resize(size_t(l.width) * band);
    bgr.resize(size_t(l.width) * 3);
  } catch (const std::bad_alloc&) {
    refuse_memory();
  }
  uint32_t alpha_and = 0xFF;
  for (uint32_t y = 0; y < l.height; y += band) {
    stop_if_reading_cancelled();
    const uint32_t rows = std::min(band, l.height - y);
    h.image.row_offset = int(y);
    h.image.col_offset = 0;
    if (!TIFFRGBAImageGet(&h.image, raster.data(), l.width, rows)) throw EBitmapError(reason(s.message, "damaged TIFF file"));
    if (s.message[0]) throw EBitmapError(s.message);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t* in = raster.data() + size_t(r) * l.width;
      uint8_t* out = bgr.data();
      for (uint32_t x = 0; x < l.width; ++x, out += 3) {
        const uint32_t p = in[x];
        alpha_and &= TIFFGetA(p);
        const unsigned white = 255 - TIFFGetA(p);
        out[0] = uint8_t(std::min(TIFFGetB(p) + white, 255u));
        out[1] = uint8_t(std::min(TIFFGetG(p) + white, 255u));
        out[2] = uint8_t(std::min(TIFFGetR(p) + white, 255u));
      }
      placer.place(y + r, 0, l.width, bgr.data());
    }
  }
  return alpha_and != 0xFF;
}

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
  Layout l = read_layout(h.tif);
  if (l.tiled && (l.tile_width == 0 || l.tile_height == 0 || !tile_fits_page(l)))
    throw EBitmapError("damaged TIFF file: tiles far larger than the picture");
  if (l.compression == COMPRESSION_JPEG && l.photometric == PHOTOMETRIC_YCBCR) {
    // The codec turns its YCbCr into RGB itself, row by row.
    TIFFSetField(h.tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    l.photometric = PHOTOMETRIC_RGB;
  }
  s.message[0] = 0;  // what the header left is no longer news: only errors in the pixels count

  const bool transposed = l.orientation >= ORIENTATION_LEFTTOP && l.orientation <= ORIENTATION_LEFTBOT;
  TBitmap decoded;
  try {
    decoded.SetSizeUnfilled(int(transposed ? height : width), int(transposed ? width : height), pf24bit);
  } catch (const std::bad_alloc&) {
    refuse_memory();
  }
  Placer placer(decoded, width, height, l.orientation);
  bool has_alpha = false;
  if (read_here(l)) {
    SampleConverter convert(h.tif, l);
    read_samples(h.tif, l, placer, convert, s, data, size);
    has_alpha = convert.saw_alpha();
  } else {
    has_alpha = read_through_rgba(h.tif, l, placer, s);
  }
  placer.clear_padding();
  picture_metadata metadata;
  if (info) {
    info->kind = PictureKind::tiff;
    info->has_alpha = has_alpha;
    info->bits_per_sample = l.bits > 8 ? l.bits : 8;
    info->frames = 1;
    const tdir_t pages = TIFFNumberOfDirectories(h.tif);
    info->pages = pages > 1 ? int(pages) : 1;
    info->lossless = l.compression != COMPRESSION_JPEG && l.compression != COMPRESSION_OJPEG &&
                     l.compression != COMPRESSION_WEBP && l.compression != COMPRESSION_JXL;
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
  // The failure libtiff stopped at: when a write to the file failed (now or in a buffer
  // flushed by a seek), the system tells why.
  EBitmapError failure(const char* otherwise) const {
    return EBitmapError(std::ferror(out) ? picture_io::write_failure_cause(out) : failure_cause::write_failed,
                        reason(message, otherwise));
  }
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

namespace {

constexpr size_t kStripBytes = size_t(64) << 10;
constexpr uint32_t kStripsAtOnce = 256;  // coded strips held before they are written

// Codes strips as the file's own handle would (same tags, LZW with horizontal
// differencing) through a handle of its own that writes nowhere: what libtiff hands its
// output while coding one strip is that strip's bytes.
class StripCoder {
 public:
  StripCoder(uint32_t width, uint32_t height, uint32_t rows_per_strip) : width_(width), height_(height), rows_(rows_per_strip) {
    tif_ = open_tiff("strip", "wl", this, message_, no_read, keep, seek, size, no_map);
    if (!tif_) throw EBitmapError(failure_cause::out_of_memory, message_[0] ? message_ : "out of memory");
    TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    rgb_.resize(size_t(width) * 3 * rows_per_strip);
  }
  ~StripCoder() {
    if (tif_) TIFFCleanup(tif_);  // nothing more to write: no directory
  }
  StripCoder(const StripCoder&) = delete;
  StripCoder& operator=(const StripCoder&) = delete;

  void code(const TBitmap& bitmap, uint32_t strip, std::vector<uint8_t>& out) {
    const uint32_t y0 = strip * rows_, rows = std::min(rows_, height_ - y0);
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* rgb = rgb_.data() + size_t(r) * width_ * 3;
      bitmap_row_to_bgr(bitmap, int(y0 + r), rgb);
      for (size_t x = 0; x < width_; ++x) std::swap(rgb[3 * x], rgb[3 * x + 2]);
    }
    out.clear();
    out_ = &out;
    const tmsize_t done = TIFFWriteEncodedStrip(tif_, strip, rgb_.data(), tmsize_t(size_t(rows) * width_ * 3));
    out_ = nullptr;
    if (!ok_) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
    if (done < 0 || message_[0]) throw EBitmapError(failure_cause::unexpected, message_[0] ? message_ : "cannot code TIFF");
  }

 private:
  static tsize_t keep(thandle_t h, tdata_t data, tsize_t length) {
    auto* c = static_cast<StripCoder*>(h);
    if (c->out_) {
      try {  // nothing may leave through libtiff's C frames
        c->out_->insert(c->out_->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
      } catch (...) {
        c->ok_ = false;
        return 0;
      }
    }
    c->at_ += toff_t(length);
    c->end_ = std::max(c->end_, c->at_);
    return length;
  }
  static toff_t seek(thandle_t h, toff_t offset, int whence) {
    auto* c = static_cast<StripCoder*>(h);
    c->at_ = (whence == SEEK_CUR ? c->at_ : whence == SEEK_END ? c->end_ : 0) + offset;
    return c->at_;
  }
  static toff_t size(thandle_t h) { return static_cast<StripCoder*>(h)->end_; }

  uint32_t width_, height_, rows_;
  TIFF* tif_ = nullptr;
  char message_[200] = "";
  std::vector<uint8_t> rgb_;
  std::vector<uint8_t>* out_ = nullptr;
  toff_t at_ = 0, end_ = 0;
  bool ok_ = true;
};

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
  if (!handle.tif) throw t.failure("cannot write file");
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
  // Tags are set before the first row: libtiff takes no more once it writes.
  if (metadata) {
    if (!metadata->icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(metadata->icc.size()), metadata->icc.data());
    const std::vector<uint8_t> xmp = whole_xmp(*metadata);
    if (!xmp.empty()) TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.data());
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
    // The resolution recorded by the camera or an editor, in libtiff's own fields (it
    // writes the rationals from floats: the usual whole numbers come back exact).
    uint32_t unit = 0;
    if (exif::number(tree, tree.main, 296, unit) && unit >= 1 && unit <= 3)
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(unit));
    for (const exif::Entry& e : tree.main) {
      if ((e.tag != 282 && e.tag != 283) || e.type != 5 || e.count != 1 || e.value.size() != 8) continue;
      const uint8_t* v = e.value.data();
      auto u32 = [&](const uint8_t* p) {
        return tree.big_endian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                               : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      };
      const uint32_t numerator = u32(v), denominator = u32(v + 4);
      if (denominator == 0) continue;
      TIFFSetField(tif, e.tag == 282 ? TIFFTAG_XRESOLUTION : TIFFTAG_YRESOLUTION, float(double(numerator) / denominator));
    }
    // The camera's and the place's directories go right after the header libtiff wrote
    // when it opened the file, before any picture data; the file's own directory, written
    // last, points to them.
    for (bool place : {false, true}) {
      toff_t at = seek_file(&t, 0, SEEK_END);
      if (at == toff_t(-1)) throw EBitmapError(picture_io::write_failure_cause(out), "cannot write file");
      if (at > 0xFFFF0000u) throw EBitmapError(failure_cause::too_large_for_format, "picture too large for TIFF");
      if (at % 2) {
        const uint8_t pad = 0;
        if (std::fwrite(&pad, 1, 1, out) != 1) throw EBitmapError(picture_io::write_failure_cause(out), "cannot write file");
        ++at;
      }
      const std::vector<uint8_t> dir = exif::sub_directory(tree, place, uint32_t(at));
      if (dir.empty()) continue;
      if (std::fwrite(dir.data(), 1, dir.size(), out) != dir.size())
        throw EBitmapError(picture_io::write_failure_cause(out), "cannot write file");
      TIFFSetField(tif, place ? TIFFTAG_GPSIFD : TIFFTAG_EXIFIFD, uint64_t(at));
    }
  }
  // Strips of about 64 KiB of pixels, each coded by a worker through its own handle (the
  // coder of one handle serves one thread), then written in order as they are.
  const uint32_t rows_per_strip = std::max<uint32_t>(1, uint32_t(kStripBytes / (size_t(w) * 3)));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
  const uint32_t strips = (h + rows_per_strip - 1) / rows_per_strip;
  const int workers = std::min<int>(base::worker_count(int64_t(w) * h * 24), int(std::min<uint32_t>(strips, 64)));
  std::vector<std::vector<uint8_t>> coded(std::min<uint32_t>(strips, kStripsAtOnce));
  std::string failure;
  failure_cause cause = failure_cause::unexpected;
  std::mutex m;
  for (uint32_t first = 0; first < strips; first += kStripsAtOnce) {
    const uint32_t count = std::min(kStripsAtOnce, strips - first);
    std::atomic<uint32_t> next{0};
    std::atomic<bool> failed{false};
    base::on_workers(std::max(1, std::min<int>(workers, int(count))), [&](int) {
      try {
        StripCoder coder(w, h, rows_per_strip);
        for (uint32_t i; !failed && (i = next.fetch_add(1)) < count;) coder.code(bitmap, first + i, coded[i]);
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> l(m);
        if (!failed) {
          const auto* error = dynamic_cast<const EBitmapError*>(&e);
          failure = error ? e.what() : "out of memory";
          cause = error ? error->cause : failure_cause::out_of_memory;
        }
        failed = true;
      }
    });
    if (failed) throw EBitmapError(cause, failure);
    for (uint32_t i = 0; i < count; ++i)
      if (TIFFWriteRawStrip(tif, first + i, coded[i].data(), tmsize_t(coded[i].size())) < 0)
        throw t.failure("cannot write file");
  }
  if (!TIFFWriteDirectory(tif) || t.message[0]) throw t.failure("cannot write file");
  handle.tif = nullptr;
  TIFFClose(tif);
  if (t.message[0]) throw t.failure("cannot write file");
}
