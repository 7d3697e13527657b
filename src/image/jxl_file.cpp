// JPEG XL files through libjxl: the first frame, upright (libjxl applies the file's
// orientation), decoded to 24 bits with transparency flattened onto white as a PNG's is.
// Writing: lossless when the picture came from a lossless file or has 256 colours or fewer,
// else at distance 1.0 (visually lossless); a JPEG file whose picture is saved unchanged is
// recompressed as it is, so that the JPEG can be rebuilt byte for byte from the new file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include "image/colour_reduction.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"
#include "image/picture_reading.h"

namespace {

// Every allocation of the library passes through this budget, so that a small file cannot
// make it take memory out of all proportion to the picture it is allowed to hold. Before
// the header is read the budget covers only the headers; once the picture's size is known
// and accepted it grows with it.
struct Budget {
  size_t limit;
  size_t used = 0;
};
void* budget_alloc(void* opaque, size_t size) {
  auto* b = static_cast<Budget*>(opaque);
  if (size > b->limit - b->used || size > SIZE_MAX - 16) return nullptr;
  auto* p = static_cast<uint8_t*>(std::malloc(size + 16));
  if (!p) return nullptr;
  std::memcpy(p, &size, sizeof size);
  b->used += size;
  return p + 16;
}
void budget_free(void* opaque, void* address) {
  if (!address) return;
  auto* p = static_cast<uint8_t*>(address) - 16;
  size_t size;
  std::memcpy(&size, p, sizeof size);
  static_cast<Budget*>(opaque)->used -= size;
  std::free(p);
}
// Room for the headers, the boxes kept and the decoder's tables.
constexpr size_t header_budget = size_t(64) << 20;
// What the decoder holds per pixel at most: three planes of floats or 32-bit integers, a
// fourth for alpha, and the group buffers.
constexpr size_t budget_per_pixel = 40;

struct Decoder {
  Budget budget{header_budget};
  JxlMemoryManager memory{&budget, budget_alloc, budget_free};
  JxlDecoder* dec = JxlDecoderCreate(&memory);
  void* runner = nullptr;
  ~Decoder() {
    if (dec) JxlDecoderDestroy(dec);
    if (runner) JxlThreadParallelRunnerDestroy(runner);
  }
};

struct Encoder {
  JxlEncoder* enc = JxlEncoderCreate(nullptr);
  void* runner = nullptr;
  ~Encoder() {
    if (enc) JxlEncoderDestroy(enc);
    if (runner) JxlThreadParallelRunnerDestroy(runner);
  }
};

void* make_runner() {
  size_t threads = JxlThreadParallelRunnerDefaultNumWorkerThreads();
  if (threads > 8) threads = 8;
  return threads > 1 ? JxlThreadParallelRunnerCreate(nullptr, threads) : nullptr;
}

inline uint8_t flatten(unsigned c, unsigned a) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); }

constexpr size_t max_box_bytes = size_t(16) << 20;

// The EXIF box starts with the offset of its TIFF header from the end of that field.
void keep_exif(const std::vector<uint8_t>& box, picture_metadata& metadata) {
  if (box.size() < 12) return;
  const uint64_t start = 4 + (uint64_t(box[0]) << 24 | uint64_t(box[1]) << 16 | uint64_t(box[2]) << 8 | box[3]);
  if (start + 8 > box.size()) return;
  const uint8_t* tiff = box.data() + start;
  if (std::memcmp(tiff, "II*\0", 4) != 0 && std::memcmp(tiff, "MM\0*", 4) != 0) return;
  metadata.exif.assign(tiff, box.data() + box.size());
}

}  // namespace

bool is_jxl_file(const uint8_t* data, size_t size) {
  JxlSignature s = JxlSignatureCheck(data, size);
  return s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER;
}

void decode_jxl(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, picture_info* info) {
  if (!is_jxl_file(data, size)) throw EBitmapError("not a JPEG XL file");
  Decoder d;
  if (!d.dec) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  if (JxlDecoderSubscribeEvents(d.dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE | JXL_DEC_BOX) !=
      JXL_DEC_SUCCESS)
    throw EBitmapError(failure_cause::unexpected, "JPEG XL library mismatch");
  JxlDecoderSetDecompressBoxes(d.dec, JXL_TRUE);
  d.runner = make_runner();
  if (d.runner) JxlDecoderSetParallelRunner(d.dec, JxlThreadParallelRunner, d.runner);
  if (JxlDecoderSetInput(d.dec, data, size) != JXL_DEC_SUCCESS) throw EBitmapError("damaged JPEG XL file");
  JxlDecoderCloseInput(d.dec);

  picture_info found;
  found.kind = PictureKind::jxl;
  JxlBasicInfo basic{};
  JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  std::vector<uint8_t> pixels;
  bool have_info = false, have_image = false;
  std::vector<uint8_t> box;
  enum { no_box, exif_box, xmp_box } box_kind = no_box;
  auto finish_box = [&] {
    if (box_kind == no_box) return;
    const size_t unused = JxlDecoderReleaseBoxBuffer(d.dec);
    box.resize(box.size() - unused);
    if (box_kind == exif_box && found.metadata.exif.empty()) keep_exif(box, found.metadata);
    if (box_kind == xmp_box && found.metadata.xmp.empty()) found.metadata.xmp = box;
    box_kind = no_box;
    box.clear();
  };
  auto damaged = [] { return EBitmapError("damaged JPEG XL file"); };
  try {
    for (;;) {
      // Between libjxl's events only: the picture itself is one event, never cut short.
      stop_if_reading_cancelled();
      const JxlDecoderStatus status = JxlDecoderProcessInput(d.dec);
      if (status == JXL_DEC_ERROR || status == JXL_DEC_NEED_MORE_INPUT) throw damaged();
      if (status == JXL_DEC_SUCCESS) break;
      if (status == JXL_DEC_BASIC_INFO) {
        if (JxlDecoderGetBasicInfo(d.dec, &basic) != JXL_DEC_SUCCESS) throw damaged();
        if (basic.xsize == 0 || basic.ysize == 0) throw damaged();
        check_picture_size(basic.xsize, basic.ysize, pf24bit, max_pixels);
        const uint64_t pixel_count = uint64_t(basic.xsize) * basic.ysize;
        d.budget.limit = header_budget + size_t(pixel_count) * budget_per_pixel;
        format.num_channels = basic.alpha_bits > 0 ? 4 : 3;
        found.has_alpha = basic.alpha_bits > 0;
        found.bits_per_sample = basic.bits_per_sample > 8 ? int(basic.bits_per_sample) : 8;
        have_info = true;
      } else if (status == JXL_DEC_COLOR_ENCODING) {
        // A profile the file describes by its primaries and transfer needs no ICC block.
        JxlColorEncoding encoding;
        if (JxlDecoderGetColorAsEncodedProfile(d.dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &encoding) !=
            JXL_DEC_SUCCESS) {
          size_t icc_size = 0;
          if (JxlDecoderGetICCProfileSize(d.dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &icc_size) ==
                  JXL_DEC_SUCCESS &&
              icc_size > 0 && icc_size <= max_box_bytes) {
            std::vector<uint8_t> icc(icc_size);
            if (JxlDecoderGetColorAsICCProfile(d.dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, icc.data(),
                                               icc.size()) == JXL_DEC_SUCCESS)
              found.metadata.icc = std::move(icc);
          }
        }
      } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
        if (!have_info) throw damaged();
        size_t needed = 0;
        if (JxlDecoderImageOutBufferSize(d.dec, &format, &needed) != JXL_DEC_SUCCESS) throw damaged();
        if (needed != size_t(basic.xsize) * basic.ysize * format.num_channels) throw damaged();
        pixels.resize(needed);
        if (JxlDecoderSetImageOutBuffer(d.dec, &format, pixels.data(), pixels.size()) != JXL_DEC_SUCCESS)
          throw damaged();
      } else if (status == JXL_DEC_FULL_IMAGE) {
        // The first frame is the picture; an animation's others are not read.
        have_image = true;
        finish_box();
        break;
      } else if (status == JXL_DEC_BOX) {
        finish_box();
        JxlBoxType type;
        if (JxlDecoderGetBoxType(d.dec, type, JXL_TRUE) != JXL_DEC_SUCCESS) throw damaged();
        if (std::memcmp(type, "Exif", 4) == 0) box_kind = exif_box;
        else if (std::memcmp(type, "xml ", 4) == 0) box_kind = xmp_box;
        if (box_kind != no_box) {
          box.resize(4096);
          JxlDecoderSetBoxBuffer(d.dec, box.data(), box.size());
        }
      } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
        if (box_kind == no_box) throw damaged();
        const size_t unused = JxlDecoderReleaseBoxBuffer(d.dec);
        const size_t filled = box.size() - unused;
        if (box.size() >= max_box_bytes) {
          // Too large to keep: dropped, the picture still read.
          box_kind = no_box;
          box.clear();
          continue;
        }
        box.resize(box.size() * 2);
        JxlDecoderSetBoxBuffer(d.dec, box.data() + filled, box.size() - filled);
      }
    }
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  if (!have_image || pixels.empty()) throw damaged();

  TBitmap decoded;
  try {
    decoded.SetPixelFormat(pf24bit);
    decoded.SetSize(int(basic.xsize), int(basic.ysize));
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  const int channels = int(format.num_channels);
  for (int y = 0; y < decoded.Height(); ++y) {
    const uint8_t* in = pixels.data() + size_t(y) * basic.xsize * size_t(channels);
    uint8_t* out = decoded.ScanLine(y);
    for (int x = 0; x < decoded.Width(); ++x, in += channels, out += 3) {
      if (channels == 4) {
        out[0] = flatten(in[2], in[3]);
        out[1] = flatten(in[1], in[3]);
        out[2] = flatten(in[0], in[3]);
      } else {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
    }
  }
  bitmap.Swap(decoded);
  if (info) *info = std::move(found);
}

// ---------------------------------------------------------------- writing

namespace {

void write_output(JxlEncoder* enc, FILE* out) {
  std::vector<uint8_t> chunk(size_t(1) << 16);
  for (;;) {
    uint8_t* next = chunk.data();
    size_t avail = chunk.size();
    const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &avail);
    const size_t n = chunk.size() - avail;
    if (n && std::fwrite(chunk.data(), 1, n, out) != n) throw EBitmapError(picture_io::write_failure_cause(out), "cannot write file");
    if (status == JXL_ENC_SUCCESS) return;
    if (status != JXL_ENC_NEED_MORE_OUTPUT)
      throw JxlEncoderGetError(enc) == JXL_ENC_ERR_OOM ? EBitmapError(failure_cause::out_of_memory, "out of memory")
                                                    : EBitmapError(failure_cause::unexpected, "cannot encode JPEG XL");
  }
}

}  // namespace

bool jxl_saves_lossless(const TBitmap& bitmap, bool source_lossless) {
  if (source_lossless) return true;
  std::vector<uint32_t> colours;
  return distinct_colours(bitmap, 256, colours);
}

void encode_jxl(const TBitmap& bitmap, FILE* out, bool lossless, const picture_metadata* metadata) {
  const int w = bitmap.Width(), h = bitmap.Height();
  Encoder e;
  if (!e.enc) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  e.runner = make_runner();
  if (e.runner) JxlEncoderSetParallelRunner(e.enc, JxlThreadParallelRunner, e.runner);
  JxlBasicInfo basic;
  JxlEncoderInitBasicInfo(&basic);
  basic.xsize = uint32_t(w);
  basic.ysize = uint32_t(h);
  basic.bits_per_sample = 8;
  basic.num_color_channels = 3;
  basic.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  if (JxlEncoderSetBasicInfo(e.enc, &basic) != JXL_ENC_SUCCESS) throw EBitmapError(failure_cause::too_large_for_format, "picture too large for JPEG XL");
  JxlColorEncoding srgb;
  JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  if (JxlEncoderSetColorEncoding(e.enc, &srgb) != JXL_ENC_SUCCESS) throw EBitmapError(failure_cause::unexpected, "cannot encode JPEG XL");
  // EXIF and XMP go in boxes of their own beside the code stream, EXIF after the 4-byte
  // offset of its TIFF header (none here). The pixels written are upright: the code stream
  // says so, whatever orientation the EXIF block recorded.
  const bool boxes = metadata && (!metadata->exif.empty() || !metadata->xmp.empty());
  if (boxes && (JxlEncoderUseContainer(e.enc, JXL_TRUE) != JXL_ENC_SUCCESS || JxlEncoderUseBoxes(e.enc) != JXL_ENC_SUCCESS))
    throw EBitmapError(failure_cause::unexpected, "cannot encode JPEG XL");
  if (boxes && !metadata->exif.empty()) {
    std::vector<uint8_t> exif(4, 0);
    exif.insert(exif.end(), metadata->exif.begin(), metadata->exif.end());
    if (JxlEncoderAddBox(e.enc, "Exif", exif.data(), exif.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
      throw EBitmapError(failure_cause::unexpected, "cannot encode JPEG XL");
  }
  if (boxes && !metadata->xmp.empty() &&
      JxlEncoderAddBox(e.enc, "xml ", metadata->xmp.data(), metadata->xmp.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
    throw EBitmapError(failure_cause::unexpected, "cannot encode JPEG XL");
  if (boxes) JxlEncoderCloseBoxes(e.enc);
  JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(e.enc, nullptr);
  if (!frame) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  if (lossless ? JxlEncoderSetFrameLossless(frame, JXL_TRUE) != JXL_ENC_SUCCESS
               : JxlEncoderSetFrameDistance(frame, 1.0f) != JXL_ENC_SUCCESS)
    throw EBitmapError(failure_cause::unexpected, "cannot encode JPEG XL");

  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = rgb.data() + size_t(y) * size_t(w) * 3;
    bitmap_row_to_bgr(bitmap, y, row);
    for (int x = 0; x < w; ++x) std::swap(row[3 * x], row[3 * x + 2]);
  }
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(frame, &format, rgb.data(), rgb.size()) != JXL_ENC_SUCCESS)
    throw JxlEncoderGetError(e.enc) == JXL_ENC_ERR_OOM ? EBitmapError(failure_cause::out_of_memory, "out of memory")
                                                      : EBitmapError(failure_cause::unexpected, "cannot encode JPEG XL");
  rgb = std::vector<uint8_t>();
  JxlEncoderCloseInput(e.enc);
  write_output(e.enc, out);
}

bool encode_jxl_from_jpeg(const uint8_t* jpeg, size_t size, FILE* out) {
  Encoder e;
  if (!e.enc) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  e.runner = make_runner();
  if (e.runner) JxlEncoderSetParallelRunner(e.enc, JxlThreadParallelRunner, e.runner);
  if (JxlEncoderUseContainer(e.enc, JXL_TRUE) != JXL_ENC_SUCCESS ||
      JxlEncoderStoreJPEGMetadata(e.enc, JXL_TRUE) != JXL_ENC_SUCCESS)
    return false;
  JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(e.enc, nullptr);
  if (!frame) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  // A JPEG the recompression cannot carry (arithmetic coding, a damaged stream, …) is
  // refused here, before anything is written; the caller then codes the pixels instead.
  if (JxlEncoderAddJPEGFrame(frame, jpeg, size) != JXL_ENC_SUCCESS) return false;
  JxlEncoderCloseInput(e.enc);
  write_output(e.enc, out);
  return true;
}
