// libjpeg reports errors by a jump out of its own frames: the functions below that arm the
// jump (setjmp) hold only plain data, as in jpeg_file.cpp.
#include "image/jpeg_transform.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
extern "C" {
#include <transupp.h>
}

#include "image/exif_orientation.h"
#include "image/picture_codecs.h"
#include "image/picture_file_io.h"

namespace {

// A turn as the matrix that takes a pixel's place in the result to its place in the
// source, in coordinates centred on the picture: source = M · result.
struct Matrix {
  int a, b, c, d;
};
constexpr Matrix matrices[] = {
    {1, 0, 0, 1},    // none
    {-1, 0, 0, 1},   // mirror left-right: x -> W-1-x
    {1, 0, 0, -1},   // mirror top-bottom: y -> H-1-y
    {-1, 0, 0, -1},  // half turn
    {0, 1, 1, 0},    // transpose: (x, y) from (y, x)
    {0, 1, -1, 0},   // quarter turn clockwise: (x, y) from (y, H-1-x)
    {0, -1, 1, 0},   // quarter turn counter-clockwise: (x, y) from (W-1-y, x)
    {0, -1, -1, 0},  // transverse: (x, y) from (W-1-y, H-1-x)
};

Matrix matrix_of(jpeg_turn t) { return matrices[int(t)]; }

jpeg_turn turn_of(const Matrix& m) {
  for (int i = 0; i < 8; ++i)
    if (matrices[i].a == m.a && matrices[i].b == m.b && matrices[i].c == m.c && matrices[i].d == m.d)
      return jpeg_turn(i);
  return jpeg_turn::none;
}

JXFORM_CODE code_of(jpeg_turn t) {
  switch (t) {
    case jpeg_turn::none: return JXFORM_NONE;
    case jpeg_turn::mirror_left_right: return JXFORM_FLIP_H;
    case jpeg_turn::mirror_top_bottom: return JXFORM_FLIP_V;
    case jpeg_turn::half: return JXFORM_ROT_180;
    case jpeg_turn::transpose: return JXFORM_TRANSPOSE;
    case jpeg_turn::right: return JXFORM_ROT_90;
    case jpeg_turn::left: return JXFORM_ROT_270;
    case jpeg_turn::transverse: return JXFORM_TRANSVERSE;
  }
  return JXFORM_NONE;
}

bool same_as_turned(const TBitmap& source, const TBitmap& current, jpeg_turn t) {
  const Matrix m = matrix_of(t);
  const int W = source.Width(), H = source.Height();
  const int w = current.Width(), h = current.Height();
  const bool swaps = m.a == 0;
  if ((swaps ? H : W) != w || (swaps ? W : H) != h) return false;
  if (h == 0 || w == 0) return true;
  const ptrdiff_t stride = H > 1 ? source.ScanLine(1) - source.ScanLine(0) : 0;
  // In doubled centred coordinates: result (u, v) = (2x-(w-1), 2y-(h-1)); source
  // (u', v') = M (u, v), so a step of one pixel along a result row moves the source by
  // (a, c) pixels.
  const ptrdiff_t step = ptrdiff_t(m.a) * 3 + ptrdiff_t(m.c) * stride;
  auto source_at = [&](int x, int y) {
    const int u = 2 * x - (w - 1), v = 2 * y - (h - 1);
    const int sx = (m.a * u + m.b * v + (W - 1)) / 2, sy = (m.c * u + m.d * v + (H - 1)) / 2;
    return source.ScanLine(sy) + 3 * ptrdiff_t(sx);
  };
  if (step == 3) {
    for (int y = 0; y < h; ++y)
      if (std::memcmp(source_at(0, y), current.ScanLine(y), size_t(w) * 3) != 0) return false;
    return true;
  }
  // Square tiles keep the source rows a walk down its columns touches in cache.
  constexpr int tile = 64;
  for (int ty = 0; ty < h; ty += tile)
    for (int tx = 0; tx < w; tx += tile)
      for (int y = ty; y < std::min(h, ty + tile); ++y) {
        const uint8_t* s = source_at(tx, y);
        const uint8_t* p = current.ScanLine(y) + 3 * ptrdiff_t(tx);
        for (int k = 0, n = std::min(w, tx + tile) - tx; k < n; ++k, s += step, p += 3)
          if (s[0] != p[0] || s[1] != p[1] || s[2] != p[2]) return false;
      }
  return true;
}

struct ErrorJump {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  failure_cause cause = failure_cause::damaged;
};

void on_error(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  e->cause = jpeg_failure_cause(cinfo->err->msg_code);
  std::longjmp(e->jump, 1);
}
void no_message(j_common_ptr, int) {}

struct Transcoder {
  jpeg_decompress_struct src;
  jpeg_compress_struct dst;
  ErrorJump err;
  jpeg_transform_info transform;
  bool src_made = false, dst_made = false;
  Transcoder() {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error;
    err.pub.emit_message = no_message;
    err.message[0] = 0;
    src.err = &err.pub;
    dst.err = &err.pub;
    std::memset(&transform, 0, sizeof transform);
  }
  ~Transcoder() {
    if (dst_made) jpeg_destroy_compress(&dst);
    if (src_made) jpeg_destroy_decompress(&src);
  }
};

bool starts_with(const jpeg_saved_marker_ptr m, const char* text, size_t n) {
  return m->data_length >= n && std::memcmp(m->data, text, n) == 0;
}

// The file's own segments the result carries again: not the metadata blocks (the
// document's replace them) nor the JFIF and Adobe headers the library writes itself.
bool copied(const jpeg_compress_struct* dst, const jpeg_saved_marker_ptr m) {
  switch (m->marker) {
    case JPEG_APP0: return !(dst->write_JFIF_header && starts_with(m, "JFIF\0", 5));
    case JPEG_APP0 + 1: return !starts_with(m, "Exif\0", 5) && !starts_with(m, "http://ns.adobe.com/xap/1.0/", 29);
    case JPEG_APP0 + 2: return !starts_with(m, "ICC_PROFILE", 12);
    case JPEG_APP0 + 13: return !starts_with(m, "Photoshop 3.0", 14);
    case JPEG_APP0 + 14: return !(dst->write_Adobe_marker && starts_with(m, "Adobe", 5));
    default: return true;
  }
}

// Reads the header and asks for the transform's workspace; false in *exact when the turn
// cannot be exact.
bool read_and_plan(Transcoder* t, const uint8_t* data, size_t size, JXFORM_CODE code, bool keep_markers,
                   bool* exact) {
  if (setjmp(t->err.jump)) return false;
  jpeg_create_decompress(&t->src);
  t->src_made = true;
  jpeg_mem_src(&t->src, data, (unsigned long)size);
  if (keep_markers) {
    jpeg_save_markers(&t->src, JPEG_COM, 0xFFFF);
    for (int k = 0; k < 16; ++k) jpeg_save_markers(&t->src, JPEG_APP0 + k, 0xFFFF);
  }
  jpeg_read_header(&t->src, TRUE);
  t->transform.transform = code;
  t->transform.perfect = TRUE;
  t->transform.trim = FALSE;
  t->transform.force_grayscale = FALSE;
  t->transform.crop = FALSE;
  *exact = jtransform_request_workspace(&t->src, &t->transform) != 0;
  return true;
}

bool transcode(Transcoder* t, FILE* out, const std::vector<jpeg_segment>* segments, bool copy_others) {
  if (setjmp(t->err.jump)) return false;
  jpeg_create_compress(&t->dst);
  t->dst_made = true;
  jvirt_barray_ptr* src_coefficients = jpeg_read_coefficients(&t->src);
  jpeg_copy_critical_parameters(&t->src, &t->dst);
  jvirt_barray_ptr* dst_coefficients =
      jtransform_adjust_parameters(&t->src, &t->dst, src_coefficients, &t->transform);
  // The file keeps its own way of coding.
  if (t->src.progressive_mode) jpeg_simple_progression(&t->dst);
  t->dst.arith_code = t->src.arith_code;
  jpeg_stdio_dest(&t->dst, out);
  jpeg_write_coefficients(&t->dst, dst_coefficients);
  for (const jpeg_segment& s : *segments)
    jpeg_write_marker(&t->dst, s.marker, s.payload.data(), unsigned(s.payload.size()));
  if (copy_others)
    for (jpeg_saved_marker_ptr m = t->src.marker_list; m; m = m->next)
      if (copied(&t->dst, m)) jpeg_write_marker(&t->dst, m->marker, m->data, m->data_length);
  jtransform_execute_transform(&t->src, &t->dst, src_coefficients, &t->transform);
  jpeg_finish_compress(&t->dst);
  jpeg_finish_decompress(&t->src);
  return true;
}

}  // namespace

jpeg_turn turn_for_orientation(int orientation) {
  switch (orientation) {
    case 2: return jpeg_turn::mirror_left_right;
    case 3: return jpeg_turn::half;
    case 4: return jpeg_turn::mirror_top_bottom;
    case 5: return jpeg_turn::transpose;
    case 6: return jpeg_turn::right;
    case 7: return jpeg_turn::transverse;
    case 8: return jpeg_turn::left;
    default: return jpeg_turn::none;
  }
}

jpeg_turn combine(jpeg_turn first, jpeg_turn then) {
  // result(p) = middle(T p) = stored(F T p): the matrices multiply first-then.
  const Matrix f = matrix_of(first), t = matrix_of(then);
  return turn_of(Matrix{f.a * t.a + f.b * t.c, f.a * t.b + f.b * t.d, f.c * t.a + f.d * t.c, f.c * t.b + f.d * t.d});
}

bool find_turn(const TBitmap& source, const TBitmap& current, jpeg_turn& found) {
  if (source.PixelFormat() != pf24bit || current.PixelFormat() != pf24bit) return false;
  for (int i = 0; i < 8; ++i)
    if (same_as_turned(source, current, jpeg_turn(i))) {
      found = jpeg_turn(i);
      return true;
    }
  return false;
}

bool jpeg_turn_is_exact(const uint8_t* data, size_t size, jpeg_turn turn) {
  Transcoder t;
  bool exact = false;
  return read_and_plan(&t, data, size, code_of(turn), false, &exact) && exact;
}

void write_turned_jpeg(const uint8_t* data, size_t size, jpeg_turn turn, const std::vector<jpeg_segment>& segments,
                       bool copy_others, FILE* out) {
  Transcoder t;
  bool exact = false;
  if (!read_and_plan(&t, data, size, code_of(turn), copy_others, &exact)) throw EBitmapError(t.err.cause, t.err.message);
  if (!exact) throw EBitmapError(failure_cause::unexpected, "the turn is not exact for this picture's size");
  if (!transcode(&t, out, &segments, copy_others)) {
    const failure_cause cause = t.err.cause == failure_cause::write_failed ? picture_io::write_failure_cause(out) : t.err.cause;
    throw EBitmapError(cause, t.err.message);
  }
}

namespace {

// ---------------------------------------------------------------- a first look
//
// Deciding exactly takes a whole decoding of the file. Most pictures saved have changed
// otherwise (a filter, a blur), so a first look settles those: the file's first rows of
// blocks are decoded at an eighth of the size (each pixel the block's mean, from its DC
// coefficient; the rest of the file is never decoded), and a picture that is the file's
// own, turned, has 8 × 8 block means within a few levels of them where that strip lands
// (chroma upsampling and rounding differ). Only a picture that passes is decoded whole
// and compared exactly.

constexpr int look_rows = 8;  // rows of blocks looked at

struct Eighth {
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  bool made = false;
  Eighth() {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error;
    err.pub.emit_message = no_message;
    cinfo.err = &err.pub;
  }
  ~Eighth() {
    if (made) jpeg_destroy_decompress(&cinfo);
  }
};

bool start_eighth(Eighth* e, const uint8_t* data, size_t size) {
  if (setjmp(e->err.jump)) return false;
  jpeg_create_decompress(&e->cinfo);
  e->made = true;
  jpeg_mem_src(&e->cinfo, data, (unsigned long)size);
  jpeg_read_header(&e->cinfo, TRUE);
  if (e->cinfo.jpeg_color_space == JCS_CMYK || e->cinfo.jpeg_color_space == JCS_YCCK) return false;
  e->cinfo.out_color_space = JCS_EXT_BGR;
  e->cinfo.scale_num = 1;
  e->cinfo.scale_denom = 8;
  jpeg_start_decompress(&e->cinfo);
  return true;
}

bool read_eighth(Eighth* e, uint8_t** rows, JDIMENSION count) {
  if (setjmp(e->err.jump)) return false;
  while (e->cinfo.output_scanline < count)
    jpeg_read_scanlines(&e->cinfo, rows + e->cinfo.output_scanline, count - e->cinfo.output_scanline);
  return true;
}

// False only when no turn of the file can give the picture; true also when the look
// itself fails (the exact comparison decides then).
bool may_be_turned(const uint8_t* data, size_t size, int orientation, const TBitmap& current) {
  Eighth e;
  if (!start_eighth(&e, data, size)) return true;
  const int bw = int(e.cinfo.output_width), bh = int(e.cinfo.output_height);  // the stored picture's blocks
  const int rows_seen = std::min(bh, look_rows);
  std::vector<uint8_t> strip(size_t(bw) * 3 * size_t(rows_seen));
  std::vector<uint8_t*> rows(static_cast<size_t>(rows_seen));
  for (int y = 0; y < rows_seen; ++y) rows[size_t(y)] = strip.data() + size_t(y) * size_t(bw) * 3;
  if (!read_eighth(&e, rows.data(), JDIMENSION(rows_seen))) return true;
  const int w = current.Width(), h = current.Height();
  const int cw = (w + 7) / 8, ch = (h + 7) / 8;  // the picture's blocks
  for (int i = 0; i < 8; ++i) {
    // From the stored blocks to the picture's, as the whole turn would go.
    const Matrix m = matrix_of(combine(turn_for_orientation(orientation), jpeg_turn(i)));
    const bool swaps = m.a == 0;
    if ((swaps ? bh : bw) != cw || (swaps ? bw : bh) != ch) continue;
    uint64_t difference = 0, samples = 0;
    for (int by = 0; by < ch; ++by)
      for (int bx = 0; bx < cw; ++bx) {
        // In doubled centred coordinates, as in same_as_turned, on the grid of blocks.
        const int u = 2 * bx - (cw - 1), v = 2 * by - (ch - 1);
        const int sx = (m.a * u + m.b * v + (bw - 1)) / 2, sy = (m.c * u + m.d * v + (bh - 1)) / 2;
        if (sy >= rows_seen) continue;
        const uint8_t* q = rows[size_t(sy)] + 3 * size_t(sx);
        uint32_t sum[3] = {0, 0, 0};
        const int x1 = std::min(w, 8 * bx + 8), y1 = std::min(h, 8 * by + 8);
        for (int y = 8 * by; y < y1; ++y) {
          const uint8_t* p = current.ScanLine(y) + 3 * size_t(8 * bx);
          for (int x = 8 * bx; x < x1; ++x, p += 3) sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
        }
        const uint32_t n = uint32_t((x1 - 8 * bx) * (y1 - 8 * by));
        for (int c = 0; c < 3; ++c) difference += uint64_t(std::abs(int((sum[c] + n / 2) / n) - int(q[c])));
        samples += 3;
      }
    if (samples && difference <= samples * 8) return true;  // within 8 levels on average
  }
  return false;
}

// The picture's file read again and decoded, and the turn that gives the picture from it;
// false when there is none (the file changed or is gone, the picture changed otherwise).
bool turn_from_source(const picture_info& source, const TBitmap& bitmap, picture_io::FileBytes& bytes,
                      jpeg_turn& total) {
  if (source.kind != PictureKind::jpeg || source.file.empty() || bitmap.PixelFormat() != pf24bit) return false;
  std::string reason;
  if (!picture_io::read_whole_file(source.file, size_t(1) << 30, bytes, reason)) return false;
  const int orientation = jpeg_exif_orientation(bytes.data, bytes.size);
  if (!may_be_turned(bytes.data, bytes.size, orientation, bitmap)) return false;
  jpeg_turn since_opening;
  {
    TBitmap decoded;
    decode_jpeg(bytes.data, bytes.size, decoded);
    if (!find_turn(decoded, bitmap, since_opening)) return false;
  }
  // Opening turned the stored pixels upright first.
  total = combine(turn_for_orientation(orientation), since_opening);
  return jpeg_turn_is_exact(bytes.data, bytes.size, total);
}

}  // namespace

bool save_document_picture(const std::string& utf8_path, const TBitmap& bitmap, PictureKind kind,
                           const picture_info& source, bool keep_metadata) {
  picture_metadata profile_only;
  const picture_metadata* metadata = &source.metadata;
  if (!keep_metadata) {
    profile_only.icc = source.metadata.icc;
    metadata = &profile_only;
  }
  if (kind == PictureKind::jpeg) {
    picture_io::FileBytes bytes;
    jpeg_turn total = jpeg_turn::none;
    bool lossless = false;
    // Anything that keeps the file from being turned as it is only means coding it again.
    try {
      lossless = turn_from_source(source, bitmap, bytes, total);
    } catch (const std::exception&) {
      lossless = false;
    }
    if (lossless) {
      const std::vector<jpeg_segment> segments = jpeg_metadata_segments(*metadata, bitmap.Width(), bitmap.Height());
      write_picture_file(utf8_path, bitmap, [&](FILE* out) {
        write_turned_jpeg(bytes.data, bytes.size, total, segments, keep_metadata, out);
      });
      return true;
    }
  }
  if (kind == PictureKind::webp && source.kind == PictureKind::webp && source.lossless) {
    // A lossless file stays lossless: quality 90 would lose what its coding kept.
    const picture_metadata* blocks = metadata && !metadata->empty() ? metadata : nullptr;
    write_picture_file(utf8_path, bitmap, [&](FILE* out) { encode_webp_lossless(bitmap, out, blocks); });
    return false;
  }
  // JPEG XL keeps a lossless source lossless, and carries the source JPEG's own coded data
  // when the picture is still exactly that file's (checked against the file itself).
  picture_source from;
  from.path = source.kind == PictureKind::jpeg ? source.file : std::string();
  from.lossless = source.lossless;
  from.unchanged = true;
  save_picture(utf8_path, bitmap, kind, metadata, from);
  return false;
}
