// JPEG files through libjpeg: decoding to 24 bits at full size, encoding baseline colour
// at quality 90 (4:2:0, the library's defaults otherwise).
//
// libjpeg reports errors by a jump out of its own frames. Each function below that arms
// the jump (setjmp) holds only plain data, so nothing that needs a destructor is skipped;
// allocation and the C++ objects live in the callers between two such steps.
//
// Colour spaces: greyscale becomes three equal channels; CMYK and YCCK come out as CMYK
// and are turned into RGB as red = (1 - cyan) × (1 - black), and so on. Files written
// with an Adobe marker (Photoshop and most others) store those channels inverted, so
// there red = cyan × black / 255 on the raw values.
// A file whose picture data stops short is refused (libjpeg would fill the rest with
// grey), whether it simply ends or the cut is followed by an end marker: the decoder then
// runs into a marker while it still needs data. A file that lacks only its end marker,
// as cameras and downloads cut short often leave them, decodes whole and is opened; a
// progressive one only when its scans brought every coefficient to full precision.
// A file whose coded data is damaged (bad codes, a lost restart marker, a scan that
// repeats or contradicts an earlier one) is refused too: libjpeg would carry on with
// made-up coefficients, and a file of thousands of repeated scans would keep it busy for
// minutes. Warnings about the headers (an unknown Adobe transform, a newer JFIF version,
// a bad ICC profile) and stray bytes between segments are tolerated. A progressive
// picture may have at most `max_scans` scans: real ones have a few dozen at most, and
// each scan costs a pass over the whole picture.
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "effects/effect_support.h"
#include "image/exif_orientation.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"

namespace {

constexpr int max_scans = 100;

struct ErrorJump {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool ran_out;  // the data ended before an end marker
};

void on_error(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// Stops the decoding with our own reason for it.
[[noreturn]] void stop_decoding(j_common_ptr cinfo, const char* why) {
  auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
  std::snprintf(e->message, sizeof e->message, "%s", why);
  std::longjmp(e->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // traces, not warnings
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF: {
      // The data ended without its end marker: fine if nothing else is missing. The
      // Huffman decoder notices a cut itself (it hits the stand-in end marker while it
      // still needs bits), but the arithmetic one reads zeros past the end without a
      // word: an end before the last row of a scan is a cut, and the rows after it
      // would only be made up.
      auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
      if (!cinfo->is_decompressor) break;
      if (d->arith_code && d->total_iMCU_rows > 0 && d->input_iMCU_row + 1 < d->total_iMCU_rows)
        stop_decoding(cinfo, "picture data cut short");
      reinterpret_cast<ErrorJump*>(cinfo->err)->ran_out = true;
      break;
    }
    case JWRN_HIT_MARKER:  // picture data that stops before the picture does
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
      on_error(cinfo);
      break;
    default:
      break;
  }
}

// Called by libjpeg as it reads: stops a file with more scans than any real one.
void on_progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > max_scans) stop_decoding(cinfo, "too many scans");
}

// Whether every coefficient of every component reached full precision (progressive
// files keep the precision each has reached; -1 means none was sent).
bool all_coefficients_complete(const jpeg_decompress_struct* c) {
  if (!c->progressive_mode || !c->coef_bits) return true;
  for (int ci = 0; ci < c->num_components; ++ci)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (c->coef_bits[ci][k] != 0) return false;
  return true;
}

void init_errors(ErrorJump& e) {
  jpeg_std_error(&e.pub);
  e.pub.error_exit = on_error;
  e.pub.emit_message = on_message;
  e.message[0] = 0;
  e.ran_out = false;
}

struct Decoder {
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  jpeg_progress_mgr progress;
  bool created = false;
  ~Decoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// Reads the header and starts decompression. Plain data only (see above).
bool start_decoding(Decoder* d, const uint8_t* data, size_t size) {
  if (setjmp(d->err.jump)) return false;
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  d->progress.progress_monitor = on_progress;
  d->cinfo.progress = &d->progress;
  jpeg_mem_src(&d->cinfo, data, (unsigned long)size);
  jpeg_read_header(&d->cinfo, TRUE);
  switch (d->cinfo.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK: d->cinfo.out_color_space = JCS_CMYK; break;
    default: d->cinfo.out_color_space = JCS_EXT_BGR; break;  // grey, YCbCr, RGB
  }
  // The library's defaults are the best-quality ones: accurate integer DCT, smooth
  // upsampling, full size.
  jpeg_calc_output_dimensions(&d->cinfo);
  return true;
}

// The bitmap's lower rows, whose pages a second thread brings in while the upper ones
// are decoded. States: 0 not started, 1 bringing in, 2 asked to stop, 3 done (or never to
// start). The decoder asks it to stop before it writes a row from `first_row` on and waits
// for it only if it started: one thread alone runs the decoding first and skips the rest.
struct PagesAhead {
  std::atomic<int> state{0};
  JDIMENSION first_row = 0;

  void bring_in(uint8_t* low, size_t size) {
    int idle = 0;
    if (!state.compare_exchange_strong(idle, 1)) return;
    for (size_t at = 0; at < size; at += 4096) {
      if (state.load(std::memory_order_relaxed) != 1) break;
      low[at] = 0;
    }
    state.store(3, std::memory_order_release);
  }
  // The rows from first_row on are the decoder's alone once this returns.
  void finish() {
    int s = 0;
    if (state.compare_exchange_strong(s, 3)) return;
    s = 1;
    state.compare_exchange_strong(s, 2);
    while (state.load(std::memory_order_acquire) != 3) std::this_thread::yield();
  }
};

// Decodes every row into `rows` (top row first), clearing the `padding` bytes after each
// as it arrives; CMYK rows pass through `cmyk`. `ahead` is finished before the rows it
// covers are written.
bool decode_rows(Decoder* d, uint8_t** rows, size_t padding, uint8_t* cmyk, PagesAhead* ahead) {
  if (setjmp(d->err.jump)) return false;
  jpeg_decompress_struct* c = &d->cinfo;
  jpeg_start_decompress(c);
  const bool is_cmyk = c->out_color_space == JCS_CMYK;
  const bool inverted = c->saw_Adobe_marker;
  const JDIMENSION w = c->output_width;
  while (c->output_scanline < c->output_height) {
    JDIMENSION y = c->output_scanline;
    if (y >= ahead->first_row) ahead->finish();
    if (!is_cmyk) {
      const JDIMENSION end = y < ahead->first_row ? ahead->first_row : c->output_height;
      jpeg_read_scanlines(c, rows + y, end - y);
      for (; y < c->output_scanline; ++y) std::memset(rows[y] + 3 * size_t(w), 0, padding);
      continue;
    }
    jpeg_read_scanlines(c, &cmyk, 1);
    uint8_t* out = rows[y];
    for (JDIMENSION x = 0; x < w; ++x) {
      unsigned k = cmyk[4 * x + 3];
      if (!inverted) k = 255 - k;
      for (int ch = 0; ch < 3; ++ch) {  // cyan -> red (byte 2), magenta -> green, yellow -> blue (byte 0)
        unsigned v = cmyk[4 * x + ch];
        if (!inverted) v = 255 - v;
        out[3 * x + 2 - ch] = uint8_t((v * k + 127) / 255);
      }
    }
    std::memset(out + 3 * size_t(w), 0, padding);
  }
  // A progressive file that ended between two scans decodes without a complaint, from
  // the scans it has.
  if (d->err.ran_out && !all_coefficients_complete(c)) {
    std::strcpy(d->err.message, "picture data cut short");
    return false;
  }
  jpeg_finish_decompress(c);
  return true;
}

}  // namespace

void decode_jpeg(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels) {
  if (size == 0) throw EBitmapError("empty file");
  Decoder d;
  init_errors(d.err);
  d.cinfo.err = &d.err.pub;
  if (!start_decoding(&d, data, size)) throw EBitmapError(d.err.message);
  const jpeg_decompress_struct& c = d.cinfo;
  check_picture_size(c.output_width, c.output_height, pf24bit, max_pixels);
  TBitmap decoded;
  std::vector<uint8_t*> rows;
  std::vector<uint8_t> cmyk;
  try {
    // Pages are taken as rows arrive: a file that claims a huge picture and ends early
    // costs next to nothing.
    decoded.SetSizeUnfilled(int(c.output_width), int(c.output_height), pf24bit);
    rows.resize(c.output_height);
    for (int y = 0; y < decoded.Height(); ++y) rows[size_t(y)] = decoded.ScanLine(y);
    if (c.out_color_space == JCS_CMYK) cmyk.resize(size_t(c.output_width) * 4);
  } catch (const std::bad_alloc&) {
    throw EBitmapError("out of memory");
  }
  const size_t padding = size_t(decoded.RowBytes()) - 3 * size_t(decoded.Width());
  // The first write to each page of a new bitmap costs, under wine, more than decoding
  // into it: a kept worker brings the lower half's pages in while the upper half is
  // decoded. Only when the data is large enough to be likely to fill them (a photograph
  // compresses to a tenth or a thirtieth): a file that claims a huge picture and holds
  // little still costs little. In a bottom-up bitmap the lower half is the first memory.
  PagesAhead ahead;
  const size_t bytes = size_t(decoded.RowBytes()) * size_t(decoded.Height());
  const bool two = uint64_t(size) * 256 >= bytes && decoded.Height() >= 64;
  ahead.first_row = two ? JDIMENSION(decoded.Height() / 2) : JDIMENSION(decoded.Height());
  uint8_t* const low = decoded.Height() > 1 && decoded.ScanLine(1) < decoded.ScanLine(0)
                           ? decoded.ScanLine(decoded.Height() - 1)
                           : decoded.ScanLine(int(ahead.first_row) < decoded.Height() ? int(ahead.first_row) : 0);
  const size_t low_size = size_t(decoded.RowBytes()) * (size_t(decoded.Height()) - ahead.first_row);
  bool ok = false;
  effects::on_workers(two ? 2 : 1, [&](int k) {
    if (k == 0) {
      ok = decode_rows(&d, rows.data(), padding, cmyk.data(), &ahead);
      ahead.finish();
    } else {
      ahead.bring_in(low, low_size);
    }
  });
  if (!ok) throw EBitmapError(d.err.message);
  // Cameras store a picture as the sensor saw it and record how to turn it upright.
  try {
    apply_exif_orientation(decoded, jpeg_exif_orientation(data, size));
  } catch (const std::bad_alloc&) {
    throw EBitmapError("out of memory");
  }
  bitmap.Swap(decoded);
}

// ---------------------------------------------------------------- writing

namespace {

struct Encoder {
  jpeg_compress_struct cinfo;
  ErrorJump err;
  bool created = false;
  ~Encoder() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

// 24- and 32-bit pictures go to the coder as they are; others through `row`, a buffer
// of 3 × width bytes.
bool encode_rows(Encoder* e, const TBitmap* bitmap, FILE* out, uint8_t* row) {
  if (setjmp(e->err.jump)) return false;
  jpeg_compress_struct* c = &e->cinfo;
  jpeg_create_compress(c);
  e->created = true;
  jpeg_stdio_dest(c, out);
  const TPixelFormat f = bitmap->PixelFormat();
  c->image_width = JDIMENSION(bitmap->Width());
  c->image_height = JDIMENSION(bitmap->Height());
  c->input_components = f == pf32bit ? 4 : 3;
  c->in_color_space = f == pf32bit ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, 90, TRUE);
  jpeg_start_compress(c, TRUE);
  const bool direct = f == pf24bit || f == pfDevice || f == pf32bit;
  while (c->next_scanline < c->image_height) {
    const int y = int(c->next_scanline);
    JSAMPROW r = row;
    if (direct) r = const_cast<JSAMPROW>(bitmap->ScanLine(y));
    else bitmap_row_to_bgr(*bitmap, y, row);
    jpeg_write_scanlines(c, &r, 1);
  }
  jpeg_finish_compress(c);
  return true;
}

}  // namespace

void encode_jpeg(const TBitmap& bitmap, FILE* out) {
  if (bitmap.Width() > JPEG_MAX_DIMENSION || bitmap.Height() > JPEG_MAX_DIMENSION)
    throw EBitmapError("picture too large for a JPEG file");
  std::vector<uint8_t> row(size_t(bitmap.Width()) * 3);
  Encoder e;
  init_errors(e.err);
  e.cinfo.err = &e.err.pub;
  if (!encode_rows(&e, &bitmap, out, row.data())) throw EBitmapError(e.err.message);
}
