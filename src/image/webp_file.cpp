// WebP files through libwebp: lossy and lossless pictures, and the first frame of an
// animation, decoded to 24 bits; writing lossless when the picture has 256 colours or
// fewer (drawings, screenshots: smaller and exact), lossy at quality 90 otherwise.
//
// Transparency is flattened onto white as a PNG's is: (colour × alpha + 255 × (255 −
// alpha)) / 255, rounded. An animation's first frame is laid on its canvas at its own
// place; the rest of the canvas is white.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include "image/colour_reduction.h"
#include "image/exif_block.h"
#include "image/xmp_packet.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"
#include "image/picture_reading.h"

namespace {

struct Demuxer {
  WebPDemuxer* demux = nullptr;
  WebPIterator frame{};
  bool has_frame = false;
  ~Demuxer() {
    if (has_frame) WebPDemuxReleaseIterator(&frame);
    if (demux) WebPDemuxDelete(demux);
  }
};

inline uint8_t flatten(unsigned c, unsigned a) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); }

// The EXIF, XMP and ICC chunks, as the demuxer finds them (the first of each).
picture_metadata read_webp_metadata(WebPDemuxer* demux) {
  picture_metadata m;
  auto chunk = [&](const char* fourcc, std::vector<uint8_t>& out) {
    WebPChunkIterator it;
    if (!WebPDemuxGetChunk(demux, fourcc, 1, &it)) return;
    out.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
  };
  chunk("EXIF", m.exif);
  chunk("XMP ", m.xmp);
  chunk("ICCP", m.icc);
  // Some writers keep the JPEG segment's signature in front.
  if (m.exif.size() >= 6 && std::memcmp(m.exif.data(), "Exif\0\0", 6) == 0) m.exif.erase(m.exif.begin(), m.exif.begin() + 6);
  exif::Tree t;
  if (!m.exif.empty() && !exif::parse(m.exif.data(), m.exif.size(), t)) m.exif.clear();
  return m;
}

struct IncrementalDecoder {
  WebPIDecoder* decoder = nullptr;
  ~IncrementalDecoder() {
    if (decoder) WebPIDelete(decoder);
  }
};

// Decodes into the output `config` describes, handing libwebp the coded data a piece at
// a time: it decodes as far as each piece reaches, so the reading can be cancelled
// between pieces, and data that is damaged or cut short stops it where the bits run out
// (given whole, a lossless picture is decoded to its last row before its end is found
// missing).
VP8StatusCode decode_in_pieces(const uint8_t* data, size_t size, WebPDecoderConfig& config) {
  IncrementalDecoder d;
  d.decoder = WebPIDecode(nullptr, 0, &config);
  if (!d.decoder) return VP8_STATUS_OUT_OF_MEMORY;
  // A thirty-second of the data: a lossless picture goes back to its last eight rows at
  // each new piece (64 KiB pieces cost a quarter more processor on a photo, these 1 to 3 %).
  const size_t piece = std::max(size / 32, size_t(64) << 10);
  VP8StatusCode status = VP8_STATUS_SUSPENDED;
  for (size_t given = 0; status == VP8_STATUS_SUSPENDED && given < size;) {
    stop_if_reading_cancelled();
    given = std::min(size, given + piece);
    status = WebPIUpdate(d.decoder, data, given);
  }
  // Still waiting for data once it has all of it: the picture is cut short.
  return status == VP8_STATUS_SUSPENDED ? VP8_STATUS_NOT_ENOUGH_DATA : status;
}

// What the file holds besides the first frame's pixels, told on success with the decoded
// picture handed over.
void describe(WebPDemuxer* demux, const WebPDecoderConfig& config, bool has_alpha, picture_info* info,
              TBitmap& decoded, TBitmap& bitmap) {
  picture_metadata metadata;
  if (info) {
    info->kind = PictureKind::webp;
    info->has_alpha = has_alpha;
    const uint32_t frames = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
    info->frames = frames > 1 ? int(frames < 0x7FFFFFFF ? frames : 0x7FFFFFFF) : 1;
    info->pages = 1;
    info->bits_per_sample = 8;
    info->lossless = config.input.format == 2;  // 1 lossy, 2 lossless, 0 mixed (an animation)
    try {
      metadata = read_webp_metadata(demux);
    } catch (const std::bad_alloc&) {
      metadata = picture_metadata{};  // the picture is there; its metadata is not needed to show it
    }
  }
  bitmap.Swap(decoded);
  if (info) info->metadata = std::move(metadata);
}

}  // namespace

void decode_webp(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, picture_info* info) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
    throw EBitmapError("not a WebP file");
  Demuxer d;
  const WebPData whole{data, size};
  d.demux = WebPDemux(&whole);
  if (!d.demux) throw EBitmapError("damaged WebP file");
  const uint32_t canvas_w = WebPDemuxGetI(d.demux, WEBP_FF_CANVAS_WIDTH);
  const uint32_t canvas_h = WebPDemuxGetI(d.demux, WEBP_FF_CANVAS_HEIGHT);
  check_picture_size(canvas_w, canvas_h, pf24bit, max_pixels);
  if (!WebPDemuxGetFrame(d.demux, 1, &d.frame)) throw EBitmapError("WebP file without a picture");
  d.has_frame = true;
  const WebPIterator& f = d.frame;
  // The demuxer has checked that the frame lies inside the canvas.
  if (f.width <= 0 || f.height <= 0 || f.x_offset < 0 || f.y_offset < 0 || uint32_t(f.x_offset + f.width) > canvas_w ||
      uint32_t(f.y_offset + f.height) > canvas_h)
    throw EBitmapError("damaged WebP file");

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw EBitmapError("WebP library mismatch");
  if (WebPGetFeatures(f.fragment.bytes, f.fragment.size, &config.input) != VP8_STATUS_OK)
    throw EBitmapError("damaged WebP file");
  if (config.input.width != f.width || config.input.height != f.height) throw EBitmapError("damaged WebP file");
  const bool alpha = config.input.has_alpha != 0;
  const int channels = alpha ? 4 : 3;

  TBitmap decoded;
  if (!alpha && uint32_t(f.width) == canvas_w && uint32_t(f.height) == canvas_h) {
    // An opaque picture filling its canvas is decoded straight into the bitmap: its rows
    // lie bottom row first in memory, so libwebp writes them from the far end (flip).
    try {
      decoded.SetSizeUnfilled(int(canvas_w), int(canvas_h), pf24bit);
    } catch (const std::bad_alloc&) {
      throw EBitmapError(failure_cause::out_of_memory, "out of memory");
    }
    config.output.colorspace = MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = decoded.Bits();
    config.output.u.RGBA.stride = decoded.RowBytes();
    config.output.u.RGBA.size = size_t(decoded.RowBytes()) * size_t(decoded.Height());
    config.options.flip = 1;
    const VP8StatusCode status = decode_in_pieces(f.fragment.bytes, f.fragment.size, config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
      throw status == VP8_STATUS_OUT_OF_MEMORY ? EBitmapError(failure_cause::out_of_memory, "out of memory")
                                                : EBitmapError("damaged WebP file");
    const size_t used = size_t(canvas_w) * 3, pad = size_t(decoded.RowBytes()) - used;
    if (pad)
      for (int y = 0; y < decoded.Height(); ++y) std::memset(decoded.ScanLine(y) + used, 0, pad);
    describe(d.demux, config, false, info, decoded, bitmap);
    return;
  }
  // The frame's pixels, taken unfilled: nothing is written before libwebp has read the
  // coded data, so a file damaged early is refused having touched next to no memory. The
  // canvas comes after the decoding, once libwebp has given back its own memory (a lossless
  // picture's whole ARGB copy): a bitmap made first would be in memory beside both where
  // its pages come at once (a DIB section).
  std::unique_ptr<uint8_t[]> pixels;
  const size_t in_stride = size_t(f.width) * size_t(channels);
  try {
    pixels.reset(new uint8_t[in_stride * size_t(f.height)]);
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.get();
  config.output.u.RGBA.stride = int(in_stride);
  config.output.u.RGBA.size = in_stride * size_t(f.height);
  const VP8StatusCode status = decode_in_pieces(f.fragment.bytes, f.fragment.size, config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) throw status == VP8_STATUS_OUT_OF_MEMORY ? EBitmapError(failure_cause::out_of_memory, "out of memory")
                                                : EBitmapError("damaged WebP file");
  try {
    decoded.SetSizeUnfilled(int(canvas_w), int(canvas_h), pf24bit);
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }

  unsigned alpha_and = 0xFF;
  const size_t row_bytes = size_t(decoded.RowBytes()), used = size_t(decoded.Width()) * 3;
  for (int y = 0; y < decoded.Height(); ++y) {
    uint8_t* out = decoded.ScanLine(y);
    std::memset(out + used, 0, row_bytes - used);
    if (y < f.y_offset || y >= f.y_offset + f.height) {
      std::memset(out, 255, used);
      continue;
    }
    std::memset(out, 255, size_t(f.x_offset) * 3);
    const size_t right = size_t(f.x_offset + f.width) * 3;
    std::memset(out + right, 255, used - right);
    const uint8_t* in = pixels.get() + size_t(y - f.y_offset) * in_stride;
    out += size_t(f.x_offset) * 3;
    if (!alpha) {
      std::memcpy(out, in, in_stride);
    } else {
      for (int x = 0; x < f.width; ++x, in += 4, out += 3) {
        out[0] = flatten(in[0], in[3]);
        out[1] = flatten(in[1], in[3]);
        out[2] = flatten(in[2], in[3]);
        alpha_and &= in[3];
      }
    }
  }
  describe(d.demux, config, alpha_and != 0xFF, info, decoded, bitmap);
}

// ---------------------------------------------------------------- writing

namespace {

int write_file(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* out = static_cast<FILE*>(picture->custom_ptr);
  return std::fwrite(data, 1, size, out) == size;
}

// What stopped libwebp's encoder, writing to `out` (nullptr: into memory, where a failed
// write is memory that ran out). A failed write to the file is told as the system tells
// it, whatever code libwebp gave (its lossless coder gives none).
EBitmapError encoding_failure(WebPEncodingError code, FILE* out) {
  if (out && std::ferror(out)) return EBitmapError(picture_io::write_failure_cause(out), "cannot write file");
  switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return EBitmapError(failure_cause::out_of_memory, "out of memory");
    case VP8_ENC_ERROR_BAD_WRITE:
      if (!out) return EBitmapError(failure_cause::out_of_memory, "out of memory");
      return EBitmapError(picture_io::write_failure_cause(out), "cannot write file");
    case VP8_ENC_ERROR_BAD_DIMENSION: return EBitmapError(failure_cause::too_large_for_format, "picture too large for WebP");
    default: return EBitmapError(failure_cause::unexpected, "cannot encode WebP");
  }
}

int write_memory(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* out = static_cast<std::vector<uint8_t>*>(picture->custom_ptr);
  try {  // nothing may leave through libwebp's C frames
    out->insert(out->end(), data, data + size);
  } catch (...) {
    return 0;
  }
  return 1;
}

void put_le(std::vector<uint8_t>& v, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void add_chunk(std::vector<uint8_t>& file, const char* fourcc, const uint8_t* data, size_t size) {
  file.insert(file.end(), fourcc, fourcc + 4);
  put_le(file, uint32_t(size), 4);
  file.insert(file.end(), data, data + size);
  if (size % 2) file.push_back(0);
}

// The simple file the encoder wrote, with the extended header (VP8X) that announces the
// metadata chunks around the picture's own: ICCP before it, EXIF and XMP after.
std::vector<uint8_t> with_metadata(const std::vector<uint8_t>& simple, int width, int height,
                                   const picture_metadata& metadata, const std::vector<uint8_t>& exif) {
  const std::vector<uint8_t> xmp = whole_xmp(metadata);
  std::vector<uint8_t> picture;  // the encoder's chunks but a VP8X of its own
  bool alpha = false;
  for (size_t at = 12; at + 8 <= simple.size();) {
    const uint32_t size = uint32_t(simple[at + 4]) | uint32_t(simple[at + 5]) << 8 | uint32_t(simple[at + 6]) << 16 |
                          uint32_t(simple[at + 7]) << 24;
    const size_t padded = size_t(size) + (size % 2);
    if (padded > simple.size() - at - 8) throw EBitmapError(failure_cause::unexpected, "cannot encode WebP");
    const uint8_t* fourcc = &simple[at];
    if (std::memcmp(fourcc, "ALPH", 4) == 0) alpha = true;
    if (std::memcmp(fourcc, "VP8L", 4) == 0 && size >= 5) alpha = alpha || (simple[at + 8 + 4] & 0x10);
    if (std::memcmp(fourcc, "VP8X", 4) != 0) picture.insert(picture.end(), fourcc, fourcc + 8 + padded);
    at += 8 + padded;
  }
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  uint8_t vp8x[10] = {};
  vp8x[0] = uint8_t((metadata.icc.empty() ? 0 : 0x20) | (alpha ? 0x10 : 0) | (exif.empty() ? 0 : 0x08) |
                    (xmp.empty() ? 0 : 0x04));
  for (int i = 0; i < 3; ++i) {
    vp8x[4 + i] = uint8_t(uint32_t(width - 1) >> (8 * i));
    vp8x[7 + i] = uint8_t(uint32_t(height - 1) >> (8 * i));
  }
  add_chunk(file, "VP8X", vp8x, sizeof vp8x);
  if (!metadata.icc.empty()) add_chunk(file, "ICCP", metadata.icc.data(), metadata.icc.size());
  file.insert(file.end(), picture.begin(), picture.end());
  if (!exif.empty()) add_chunk(file, "EXIF", exif.data(), exif.size());
  if (!xmp.empty()) add_chunk(file, "XMP ", xmp.data(), xmp.size());
  const uint32_t riff = uint32_t(file.size() - 8);
  for (int i = 0; i < 4; ++i) file[4 + i] = uint8_t(riff >> (8 * i));
  return file;
}

struct Picture {
  WebPPicture picture;
  bool made = false;
  ~Picture() {
    if (made) WebPPictureFree(&picture);
  }
};

}  // namespace

bool webp_saves_lossless(const TBitmap& bitmap) {
  std::vector<uint32_t> colours;
  return distinct_colours(bitmap, 256, colours);
}

namespace {

void encode_webp_with(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata, bool lossless) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w > WEBP_MAX_DIMENSION || h > WEBP_MAX_DIMENSION) throw EBitmapError(failure_cause::too_large_for_format, "picture too large for WebP");
  WebPConfig config;
  if (!WebPConfigInit(&config)) throw EBitmapError(failure_cause::unexpected, "WebP library mismatch");
  config.lossless = lossless || webp_saves_lossless(bitmap) ? 1 : 0;
  if (!config.lossless) config.quality = 90;  // for lossless files quality is the effort; the default stays

  std::vector<uint8_t> bgr(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y) bitmap_row_to_bgr(bitmap, y, bgr.data() + size_t(y) * size_t(w) * 3);

  Picture p;
  if (!WebPPictureInit(&p.picture)) throw EBitmapError(failure_cause::unexpected, "WebP library mismatch");
  p.made = true;
  p.picture.use_argb = config.lossless;
  p.picture.width = w;
  p.picture.height = h;
  if (!WebPPictureImportBGR(&p.picture, bgr.data(), w * 3)) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  bgr = std::vector<uint8_t>();
  std::vector<uint8_t> exif;
  if (metadata) exif = exif::for_saved_picture(metadata->exif, w, h, true);
  const bool extended = metadata && (!metadata->icc.empty() || !metadata->xmp.empty() || !exif.empty());
  if (!extended) {
    p.picture.writer = write_file;
    p.picture.custom_ptr = out;
    if (!WebPEncode(&config, &p.picture)) throw encoding_failure(p.picture.error_code, out);
    return;
  }
  // With metadata the file is made in memory first: its header must announce the chunks.
  std::vector<uint8_t> simple;
  p.picture.writer = write_memory;
  p.picture.custom_ptr = &simple;
  if (!WebPEncode(&config, &p.picture)) throw encoding_failure(p.picture.error_code, nullptr);
  const std::vector<uint8_t> file = with_metadata(simple, w, h, *metadata, exif);
  if (std::fwrite(file.data(), 1, file.size(), out) != file.size())
    throw EBitmapError(picture_io::write_failure_cause(out), "cannot write file");
}

}  // namespace

void encode_webp(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata) {
  encode_webp_with(bitmap, out, metadata, false);
}

void encode_webp_lossless(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata) {
  encode_webp_with(bitmap, out, metadata, true);
}
