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
// there red = cyan × black / 255 on the raw values. A CMYK file that embeds its ICC
// profile goes through that profile to sRGB instead.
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
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <jpeglib.h>
#include <jerror.h>

#include "base/workers.h"
#include "image/colour_profile.h"
#include "image/exif_block.h"
#include "image/exif_orientation.h"
#include "image/jpeg_metadata.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"
#include "image/picture_reading.h"

failure_cause jpeg_failure_cause(int libjpeg_code) {
  switch (libjpeg_code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:  // what libjpeg does when its memory runs out
    case JERR_TFILE_CREATE:
    case JERR_TFILE_READ:
    case JERR_TFILE_SEEK:
    case JERR_TFILE_WRITE: return failure_cause::out_of_memory;
    case JERR_FILE_WRITE: return failure_cause::write_failed;
    default: return failure_cause::damaged;
  }
}

namespace {

constexpr int max_scans = 100;

struct ErrorJump {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  failure_cause cause;
  bool ran_out;  // the data ended before an end marker
};

void on_error(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  e->cause = jpeg_failure_cause(cinfo->err->msg_code);
  std::longjmp(e->jump, 1);
}

// Stops the decoding with our own reason for it.
[[noreturn]] void stop_decoding(j_common_ptr cinfo, const char* why) {
  auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
  std::snprintf(e->message, sizeof e->message, "%s", why);
  e->cause = failure_cause::damaged;
  std::longjmp(e->jump, 1);
}

// The failure libjpeg stopped at, for a file being written to `out` when there is one.
EBitmapError failure_of(const ErrorJump& e, FILE* out = nullptr) {
  if (e.cause == failure_cause::write_failed && out) return EBitmapError(picture_io::write_failure_cause(out), e.message);
  return EBitmapError(e.cause, e.message);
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

// Called by libjpeg as it reads (each call for rows, each row of blocks a progressive
// file takes in): stops a file with more scans than any real one, and a reading cancelled.
void on_progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > max_scans) stop_decoding(cinfo, "too many scans");
  if (reading_is_cancelled()) stop_decoding(cinfo, "reading cancelled");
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
  e.cause = failure_cause::damaged;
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
// as it arrives; CMYK rows pass through `cmyk`, and through `profile` when it is not empty.
// `ahead` is finished before the rows it covers are written.
bool decode_rows(Decoder* d, uint8_t** rows, size_t padding, uint8_t* cmyk, const cmyk_conversion* profile,
                 PagesAhead* ahead) {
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
    if (!profile->empty()) {
      profile->convert_row(cmyk, out, int(w));
      std::memset(out + 3 * size_t(w), 0, padding);
      continue;
    }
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
    d->err.cause = failure_cause::damaged;
    return false;
  }
  jpeg_finish_decompress(c);
  return true;
}

}  // namespace

void decode_jpeg(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, picture_info* info) {
  if (size == 0) throw EBitmapError("empty file");
  Decoder d;
  init_errors(d.err);
  d.cinfo.err = &d.err.pub;
  if (!start_decoding(&d, data, size)) throw failure_of(d.err);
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
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  const size_t padding = size_t(decoded.RowBytes()) - 3 * size_t(decoded.Width());
  const cmyk_conversion profile(c.out_color_space == JCS_CMYK ? jpeg_icc_profile(data, size) : std::vector<uint8_t>(),
                                c.saw_Adobe_marker);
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
  base::on_workers(two ? 2 : 1, [&](int k) {
    if (k == 0) {
      ok = decode_rows(&d, rows.data(), padding, cmyk.data(), &profile, &ahead);
      ahead.finish();
    } else {
      ahead.bring_in(low, low_size);
    }
  });
  if (!ok) {
    if (reading_is_cancelled()) throw reading_cancelled();
    throw failure_of(d.err);
  }
  // Cameras store a picture as the sensor saw it and record how to turn it upright.
  picture_metadata metadata;
  try {
    apply_exif_orientation(decoded, jpeg_exif_orientation(data, size));
    if (info) {
      metadata = read_jpeg_metadata(data, size);
      // The picture is upright now: its EXIF says so, as any file it is saved to will.
      exif::set_upright_in_place(metadata.exif);
      // CMYK that went through the file's profile is sRGB now, and says so.
      if (!profile.empty()) metadata.icc = srgb_profile();
    }
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  if (info) {
    info->kind = PictureKind::jpeg;
    info->has_alpha = false;
    info->frames = info->pages = 1;
    info->bits_per_sample = 8;
    info->lossless = false;
  }
  bitmap.Swap(decoded);
  if (info) {
    info->metadata = std::move(metadata);
  }
}

// ---------------------------------------------------------------- writing
//
// A large picture is coded in horizontal strips at once, on the kept workers. libjpeg's
// colour conversion, 4:2:0 averaging and DCT only ever look at the pixels of one 16-row
// group, so a strip of whole groups compressed as a picture of its own (same width and
// settings; only the last strip meets the bottom edge) quantises every block exactly as
// the whole picture would. What ties the strips together is the Huffman stream, which we
// code ourselves from the blocks each strip's libjpeg hands over: a strip is coded from
// its second MCU on, with the DC predictors of its first; that first MCU waits until the
// strip before is joined and its last DC values are known. Joined, the strips make the
// file one libjpeg call writes (standard tables, no restart markers), byte for byte,
// whatever the number of strips or threads. The bytes reach the file on the calling
// thread only, so that a failed write leaves its cause where the caller looks for it.

namespace {

// libjpeg's entropy coder as its internal header (jpegint.h) declares it: that header is
// not installed with the libraries we build for Windows. Three function pointers,
// unchanged since libjpeg 6b; the tests comparing our files with cjpeg's would see any
// difference.
struct EntropyCoder {
  void (*start_pass)(j_compress_ptr, boolean);
  boolean (*encode_mcu)(j_compress_ptr, JBLOCKROW*);
  void (*finish_pass)(j_compress_ptr);
};

// Zigzag position -> position in a block stored row by row.
constexpr uint8_t zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A Huffman table as codes and lengths by symbol.
struct CodeTable {
  uint32_t entry[256];  // code << 8 | length
  uint32_t code(int symbol) const { return entry[symbol] >> 8; }
  int size(int symbol) const { return int(entry[symbol] & 0xFF); }
};

// Codes are handed out in order of length, as the JPEG format defines them from the
// counts per length. False for a table that cannot be one.
bool make_code_table(const JHUFF_TBL* t, CodeTable& out) {
  std::memset(out.entry, 0, sizeof out.entry);
  if (!t) return false;
  unsigned code = 0;
  int p = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < t->bits[length]; ++i, ++p) {
      if (p >= 256 || code >= (1u << length)) return false;
      out.entry[t->huffval[p]] = code++ << 8 | unsigned(length);
    }
    code <<= 1;
  }
  return true;
}

// The picture's MCU: which component each block belongs to and its tables.
struct McuLayout {
  int blocks = 0;
  int component[C_MAX_BLOCKS_IN_MCU];
  const CodeTable* dc[C_MAX_BLOCKS_IN_MCU];
  const CodeTable* ac[C_MAX_BLOCKS_IN_MCU];
  CodeTable dc_tables[NUM_HUFF_TBLS], ac_tables[NUM_HUFF_TBLS];
};

bool make_layout(const jpeg_compress_struct* c, McuLayout& l) {
  if (c->blocks_in_MCU > C_MAX_BLOCKS_IN_MCU || c->comps_in_scan > MAX_COMPS_IN_SCAN) return false;
  for (int n = 0; n < NUM_HUFF_TBLS; ++n) {
    if (c->dc_huff_tbl_ptrs[n] && !make_code_table(c->dc_huff_tbl_ptrs[n], l.dc_tables[n])) return false;
    if (c->ac_huff_tbl_ptrs[n] && !make_code_table(c->ac_huff_tbl_ptrs[n], l.ac_tables[n])) return false;
  }
  l.blocks = c->blocks_in_MCU;
  for (int b = 0; b < l.blocks; ++b) {
    const int ci = c->MCU_membership[b];
    if (ci < 0 || ci >= c->comps_in_scan) return false;
    const jpeg_component_info* comp = c->cur_comp_info[ci];
    if (comp->dc_tbl_no < 0 || comp->dc_tbl_no >= NUM_HUFF_TBLS || !c->dc_huff_tbl_ptrs[comp->dc_tbl_no] ||
        comp->ac_tbl_no < 0 || comp->ac_tbl_no >= NUM_HUFF_TBLS || !c->ac_huff_tbl_ptrs[comp->ac_tbl_no])
      return false;
    l.component[b] = ci;
    l.dc[b] = &l.dc_tables[comp->dc_tbl_no];
    l.ac[b] = &l.ac_tables[comp->ac_tbl_no];
  }
  return true;
}

inline void store_big_endian(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}
inline uint64_t load_big_endian(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Memory for bytes, grown by hand: a vector would fill what it adds before we write it.
struct Storage {
  std::unique_ptr<uint8_t[]> data;
  size_t capacity = 0;
  // At least `wanted` bytes, keeping the first `used`. Throws bad_alloc.
  void grow(size_t used, size_t wanted) {
    if (wanted <= capacity) return;
    wanted = std::max(wanted, capacity * 2);
    std::unique_ptr<uint8_t[]> more(new uint8_t[wanted]);
    if (used) std::memcpy(more.get(), data.get(), used);
    data = std::move(more);
    capacity = wanted;
  }
};

// Coded bits, first bit highest: whole bytes, then the 0 to 7 bits of an unfinished one.
// Each code is put without a branch: the bits waiting in a 64-bit register are stored
// whole and the pointer moves past the bytes they filled, whose bits then leave the
// register (a branch taken every few codes would be mispredicted half the time).
class BitBuffer {
 public:
  // At most this many bytes for one MCU: a block codes to 64 codes of at most 27 bits;
  // and the 8 that each store writes.
  static constexpr size_t mcu_bytes = C_MAX_BLOCKS_IN_MCU * 64 * 27 / 8 + 8;

  // Room for one more MCU; false when memory ran out.
  bool make_room() noexcept {
    const size_t used = size();
    if (store_.capacity - used >= mcu_bytes) return true;
    try {
      store_.grow(used, used + 8 * mcu_bytes);
    } catch (const std::bad_alloc&) {
      return false;
    }
    end_ = store_.data.get() + used;
    return true;
  }
  // Memory to start with, while empty.
  void use(Storage&& s) {
    store_ = std::move(s);
    end_ = store_.data.get();
  }
  // The memory, for the next buffer; this one is left empty.
  Storage give_back() {
    end_ = nullptr;
    acc_ = 0;
    filled_ = 0;
    return std::move(store_);
  }
  // Codes are put through a copy of the state held in registers (the stores through a
  // byte pointer would otherwise make the compiler read the state back after each one).
  struct Writer {
    uint8_t* end;
    uint64_t acc;
    int filled;
    // `n` bits (1 to 32) of `bits`, whose higher bits are clear.
    void put(uint32_t bits, int n) {
      filled += n;
      acc |= uint64_t(bits) << (64 - filled);
      store_big_endian(end, acc);
      const int whole = filled & ~7;
      end += whole >> 3;
      acc <<= whole;
      filled &= 7;
    }
  };
  Writer writer() const { return {end_, acc_, filled_}; }
  void keep(const Writer& w) {
    end_ = w.end;
    acc_ = w.acc;
    filled_ = w.filled;
  }
  size_t size() const { return size_t(end_ - store_.data.get()); }
  const uint8_t* bytes() const { return store_.data.get(); }
  int tail_bits() const { return filled_; }
  uint32_t tail() const { return filled_ ? uint32_t(acc_ >> (64 - filled_)) : 0; }

 private:
  Storage store_;
  uint8_t* end_ = nullptr;
  uint64_t acc_ = 0;  // from the highest bit: `filled_` bits of the unfinished byte
  int filled_ = 0;
};

inline int bit_length(unsigned v) { return v ? 32 - __builtin_clz(v) : 0; }

// A value's size category and its bits as JPEG codes them (a negative one as its
// magnitude's complement).
inline uint32_t value_bits(int v, int size) { return uint32_t(v < 0 ? v - 1 : v) & ((1u << size) - 1); }

// Which coefficients of a block are not zero, in zigzag order: bit k for the k-th
// coefficient. Found eight at a time in the block's own order, each byte of that mask
// then moved to its zigzag places through a table.
struct ZigzagBits {
  uint64_t from_byte[8][256];
};
constexpr ZigzagBits make_zigzag_bits() {
  ZigzagBits z{};
  int place[64] = {};
  for (int k = 0; k < 64; ++k) place[zigzag[k]] = k;
  for (int j = 0; j < 8; ++j)
    for (int byte = 0; byte < 256; ++byte)
      for (int i = 0; i < 8; ++i)
        if (byte >> i & 1) z.from_byte[j][byte] |= uint64_t(1) << place[8 * j + i];
  return z;
}
constexpr ZigzagBits zigzag_bits = make_zigzag_bits();

inline uint64_t nonzero_in_zigzag(const JCOEF* block) {
  uint64_t natural = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
    const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    natural |= uint64_t(uint16_t(~_mm_movemask_epi8(zeros))) << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) natural |= uint64_t(block[i] != 0) << i;
#endif
  uint64_t z = 0;
  for (int j = 0; j < 8; ++j) z |= zigzag_bits.from_byte[j][(natural >> (8 * j)) & 0xFF];
  return z;
}

// One block: the DC difference from `last_dc`, then the AC coefficients in zigzag order
// as runs of zeros and sizes (ZRL for each 16 zeros before a coefficient, EOB after the
// last one unless it ends the block).
inline void code_block(BitBuffer::Writer& out, const JCOEF* block, int& last_dc, const CodeTable& dc, const CodeTable& ac) {
  const int diff = block[0] - last_dc;
  last_dc = block[0];
  int size = bit_length(unsigned(diff < 0 ? -diff : diff));
  out.put((dc.code(size) << size) | value_bits(diff, size), dc.size(size) + size);
  uint64_t nonzero = nonzero_in_zigzag(block) & ~uint64_t(1);
  int last = 0;
  while (nonzero) {
    const int k = __builtin_ctzll(nonzero);
    nonzero &= nonzero - 1;
    int run = k - last - 1;
    for (; run > 15; run -= 16) out.put(ac.code(0xF0), ac.size(0xF0));
    const int v = block[zigzag[k]];
    size = bit_length(unsigned(v < 0 ? -v : v));
    const int symbol = (run << 4) | size;
    out.put((ac.code(symbol) << size) | value_bits(v, size), ac.size(symbol) + size);
    last = k;
  }
  if (last != 63) out.put(ac.code(0), ac.size(0));
}

inline void code_mcu(BitBuffer& out, const McuLayout& l, const JCOEF* const* blocks, int* last_dc) {
  BitBuffer::Writer w = out.writer();
  for (int b = 0; b < l.blocks; ++b) code_block(w, blocks[b], last_dc[l.component[b]], *l.dc[b], *l.ac[b]);
  out.keep(w);
}

// What one strip leaves for the joining.
struct Strip {
  JBLOCK first[C_MAX_BLOCKS_IN_MCU];  // the first MCU, coded when joined
  bool has_first = false;
  int last_dc[MAX_COMPS_IN_SCAN] = {};  // after the strip's last MCU
  BitBuffer bits;                       // the MCUs after the first
};

// Reached by libjpeg's callbacks through client_data.
struct StripCoding {
  const McuLayout* layout;
  Strip* strip;
};

// Stops the coding with our own reason for it.
[[noreturn]] void stop_coding(j_common_ptr cinfo, const char* why, failure_cause cause = failure_cause::write_failed) {
  auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
  std::snprintf(e->message, sizeof e->message, "%s", why);
  e->cause = cause;
  std::longjmp(e->jump, 1);
}

boolean code_strip_mcu(j_compress_ptr c, JBLOCKROW* blocks) {
  auto* coding = static_cast<StripCoding*>(c->client_data);
  const McuLayout& l = *coding->layout;
  Strip& s = *coding->strip;
  const JCOEF* mcu[C_MAX_BLOCKS_IN_MCU];
  for (int b = 0; b < l.blocks; ++b) mcu[b] = blocks[b][0];
  if (!s.has_first) {
    for (int b = 0; b < l.blocks; ++b) {
      std::memcpy(s.first[b], mcu[b], sizeof(JBLOCK));
      s.last_dc[l.component[b]] = mcu[b][0];
    }
    s.has_first = true;
    return TRUE;
  }
  if (!s.bits.make_room()) stop_coding(reinterpret_cast<j_common_ptr>(c), "out of memory", failure_cause::out_of_memory);
  code_mcu(s.bits, l, mcu, s.last_dc);
  return TRUE;
}

boolean skip_mcu(j_compress_ptr, JBLOCKROW*) { return TRUE; }
void no_finish(j_compress_ptr) {}

// Where libjpeg's own output goes: the headers, kept in `bytes`, or (`discard`) nowhere.
struct HeaderDestination {
  jpeg_destination_mgr pub;
  JOCTET bytes[4096];
  bool discard;
  size_t size() const { return size_t(pub.next_output_byte - bytes); }
};

void start_header(j_compress_ptr c) {
  auto* d = reinterpret_cast<HeaderDestination*>(c->dest);
  d->pub.next_output_byte = d->bytes;
  d->pub.free_in_buffer = sizeof d->bytes;
}
boolean header_full(j_compress_ptr c) {
  auto* d = reinterpret_cast<HeaderDestination*>(c->dest);
  if (!d->discard) stop_coding(reinterpret_cast<j_common_ptr>(c), "headers too long");
  start_header(c);
  return TRUE;
}
void end_header(j_compress_ptr) {}

struct Encoder {
  jpeg_compress_struct cinfo;
  ErrorJump err;
  HeaderDestination dest;
  bool created = false;
  Encoder() {
    init_errors(err);
    cinfo.err = &err.pub;
  }
  ~Encoder() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

// The settings of every file we write, for `height` rows of the picture.
void set_up(jpeg_compress_struct* c, const TBitmap* bitmap, int height) {
  const TPixelFormat f = bitmap->PixelFormat();
  c->image_width = JDIMENSION(bitmap->Width());
  c->image_height = JDIMENSION(height);
  c->input_components = f == pf32bit ? 4 : 3;
  c->in_color_space = f == pf32bit ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, 90, TRUE);
}

void use_destination(Encoder* e, bool discard) {
  e->dest.pub.init_destination = start_header;
  e->dest.pub.empty_output_buffer = header_full;
  e->dest.pub.term_destination = end_header;
  e->dest.discard = discard;
  e->cinfo.dest = &e->dest.pub;
}

// The picture's rows as the coder takes them: 24- and 32-bit pictures as they are,
// others converted into a buffer of 3 × width bytes.
struct SourceRows {
  const TBitmap* bitmap;
  const uint8_t* top;
  ptrdiff_t stride;
  bool direct;
  explicit SourceRows(const TBitmap& b) : bitmap(&b) {
    const TPixelFormat f = b.PixelFormat();
    direct = f == pf24bit || f == pfDevice || f == pf32bit;
    top = b.ScanLine(0);
    stride = b.Height() > 1 ? b.ScanLine(1) - top : 0;
  }
  // Up to `wanted` rows from `y` into `out`; how many.
  int get(int y, int wanted, uint8_t* row, JSAMPROW* out) const {
    if (!direct) {
      bitmap_row_to_bgr(*bitmap, y, row);
      out[0] = row;
      return 1;
    }
    for (int i = 0; i < wanted; ++i) out[i] = const_cast<JSAMPROW>(top + ptrdiff_t(y + i) * stride);
    return wanted;
  }
};

void feed_rows(jpeg_compress_struct* c, const SourceRows& rows, int first_row, uint8_t* row) {
  while (c->next_scanline < c->image_height) {
    JSAMPROW batch[16];
    const int n = rows.get(first_row + int(c->next_scanline), int(std::min<JDIMENSION>(16, c->image_height - c->next_scanline)), row, batch);
    jpeg_write_scanlines(c, batch, JDIMENSION(n));
  }
}

// The metadata segments, written after the file's first header (JFIF).
void write_segments(jpeg_compress_struct* c, const std::vector<jpeg_segment>* segments) {
  for (const jpeg_segment& s : *segments) jpeg_write_marker(c, s.marker, s.payload.data(), unsigned(s.payload.size()));
}

// The whole picture in one libjpeg call.
bool encode_rows(Encoder* e, const TBitmap* bitmap, const SourceRows* rows, FILE* out, uint8_t* row,
                 const std::vector<jpeg_segment>* segments) {
  if (setjmp(e->err.jump)) return false;
  jpeg_compress_struct* c = &e->cinfo;
  jpeg_create_compress(c);
  e->created = true;
  jpeg_stdio_dest(c, out);
  set_up(c, bitmap, bitmap->Height());
  jpeg_start_compress(c, TRUE);
  write_segments(c, segments);
  feed_rows(c, *rows, 0, row);
  jpeg_finish_compress(c);
  return true;
}

// The file's headers, as one libjpeg call writes them before the picture data, into
// e->dest; and the MCU layout with its tables. `file_header` is where the metadata
// segments go (after JFIF), which the caller writes itself: they may be far larger than
// the header buffer.
bool write_headers(Encoder* e, const TBitmap* bitmap, const SourceRows* rows, uint8_t* row, McuLayout* layout,
                   size_t* file_header) {
  if (setjmp(e->err.jump)) return false;
  jpeg_compress_struct* c = &e->cinfo;
  jpeg_create_compress(c);
  e->created = true;
  use_destination(e, false);
  set_up(c, bitmap, bitmap->Height());
  jpeg_start_compress(c, TRUE);
  *file_header = e->dest.size();
  if (!make_layout(c, *layout)) stop_coding(reinterpret_cast<j_common_ptr>(c), "unexpected JPEG layout");
  reinterpret_cast<EntropyCoder*>(c->entropy)->encode_mcu = skip_mcu;
  reinterpret_cast<EntropyCoder*>(c->entropy)->finish_pass = no_finish;
  // The frame and scan headers go out with the first row.
  JSAMPROW first;
  rows->get(0, 1, row, &first);
  jpeg_write_scanlines(c, &first, 1);
  return true;
}

// Rows [y0, y1) as a picture of their own, into `coding->strip`.
bool code_strip(Encoder* e, const TBitmap* bitmap, const SourceRows* rows, int y0, int y1, uint8_t* row,
                StripCoding* coding) {
  if (setjmp(e->err.jump)) return false;
  jpeg_compress_struct* c = &e->cinfo;
  jpeg_create_compress(c);
  e->created = true;
  use_destination(e, true);
  set_up(c, bitmap, y1 - y0);
  jpeg_start_compress(c, TRUE);
  if (c->blocks_in_MCU != coding->layout->blocks) stop_coding(reinterpret_cast<j_common_ptr>(c), "unexpected JPEG layout");
  auto* coder = reinterpret_cast<EntropyCoder*>(c->entropy);
  coder->encode_mcu = code_strip_mcu;
  coder->finish_pass = no_finish;
  c->client_data = coding;
  feed_rows(c, *rows, y0, row);
  return true;
}

// The strips' bits laid end to end as the file's bytes, a zero byte after each 0xFF.
class Joiner {
 public:
  Storage bytes;  // joined, not yet written
  size_t size = 0;

  // A strip, its first MCU coded with the predictors the strip before left; the strip's
  // memory is given back. Throws bad_alloc.
  Storage add(Strip& s, const McuLayout& l) {
    BitBuffer first;
    if (!first.make_room()) throw std::bad_alloc();
    const JCOEF* mcu[C_MAX_BLOCKS_IN_MCU];
    for (int b = 0; b < l.blocks; ++b) mcu[b] = s.first[b];
    code_mcu(first, l, mcu, last_dc_);
    // Every byte may gain a zero after it.
    bytes.grow(size, size + 2 * (first.size() + s.bits.size()) + 32);
    append(first);
    append(s.bits);
    std::memcpy(last_dc_, s.last_dc, sizeof last_dc_);
    return s.bits.give_back();
  }
  // The last byte filled with 1 bits, then the end marker.
  void finish() {
    bytes.grow(size, size + 4);
    if (pending_) put((1u << (8 - pending_)) - 1, 8 - pending_);
    bytes.data[size++] = 0xFF;
    bytes.data[size++] = 0xD9;
  }

 private:
  void append(const BitBuffer& b) {
    const uint8_t* in = b.bytes();
    const size_t n = b.size(), whole = n / 8 * 8;
    uint8_t* p = bytes.data.get() + size;
    for (size_t i = 0; i < whole; i += 8) {
      const uint64_t w = load_big_endian(in + i);
      uint64_t v = w;
      if (pending_) {
        v = (acc_ << (64 - pending_)) | (w >> pending_);
        acc_ = w & ((uint64_t(1) << pending_) - 1);
      }
      p = emit8(p, v);
    }
    size = size_t(p - bytes.data.get());
    for (size_t i = whole; i < n; ++i) put(in[i], 8);
    if (b.tail_bits()) put(b.tail(), b.tail_bits());
  }
  // Up to 32 bits.
  void put(uint32_t bits, int n) {
    acc_ = (acc_ << n) | bits;
    pending_ += n;
    while (pending_ >= 8) {
      pending_ -= 8;
      const uint8_t byte = uint8_t(acc_ >> pending_);
      bytes.data[size++] = byte;
      if (byte == 0xFF) bytes.data[size++] = 0;
    }
    acc_ &= (uint64_t(1) << pending_) - 1;
  }
  static uint8_t* emit8(uint8_t* p, uint64_t v) {
    const uint64_t x = ~v;  // a byte of v is 0xFF where a byte of x is zero
    if (((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) == 0) {
      store_big_endian(p, v);
      return p + 8;
    }
    for (int i = 0; i < 8; ++i) {
      const uint8_t byte = uint8_t(v >> (56 - 8 * i));
      *p++ = byte;
      if (byte == 0xFF) *p++ = 0;
    }
    return p;
  }

  uint64_t acc_ = 0;  // the lowest `pending_` bits wait for a whole byte
  int pending_ = 0;
  int last_dc_[MAX_COMPS_IN_SCAN] = {};
};

void write_bytes(FILE* out, const void* data, size_t size) {
  if (size && std::fwrite(data, 1, size, out) != size)
    throw EBitmapError(picture_io::write_failure_cause(out), "cannot write file");
}

// Pictures below this many bytes are coded in one call: threads would cost more than
// they save.
constexpr int64_t strip_threshold = int64_t(1) << 21;

// Strips of about this many bytes of pixels (48 rows of a 6000-pixel picture): a thread
// the system holds back leaves little undone for the others to wait on, and each strip's
// libjpeg set-up is still lost in its work (strips of 16 rows cost no more in all).
constexpr int64_t strip_bytes = int64_t(1) << 20;

void write_segment(FILE* out, const jpeg_segment& s) {
  const size_t length = s.payload.size() + 2;
  const uint8_t head[4] = {0xFF, s.marker, uint8_t(length >> 8), uint8_t(length)};
  write_bytes(out, head, sizeof head);
  write_bytes(out, s.payload.data(), s.payload.size());
}

void encode_in_strips(const TBitmap& bitmap, FILE* out, int strip_rows, int threads,
                      const std::vector<jpeg_segment>& segments) {
  const SourceRows rows(bitmap);
  const int height = bitmap.Height();
  const int count = (height + strip_rows - 1) / strip_rows;
  std::vector<uint8_t> row(size_t(bitmap.Width()) * 3);
  auto layout = std::make_unique<McuLayout>();
  Encoder head;
  size_t file_header = 0;
  if (!write_headers(&head, &bitmap, &rows, row.data(), layout.get(), &file_header))
    throw failure_of(head.err);
  write_bytes(out, head.dest.bytes, file_header);
  for (const jpeg_segment& s : segments) write_segment(out, s);
  write_bytes(out, head.dest.bytes + file_header, head.dest.size() - file_header);

  std::vector<Strip> strips(static_cast<size_t>(count));
  std::vector<char> coded(static_cast<size_t>(count), 0);
  Joiner joiner;
  std::vector<Storage> spare;  // strips' memory once joined, for the strips to come
  std::mutex m;
  int next_to_join = 0;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  EBitmapError failure("");  // the first failure
  auto fail = [&](const EBitmapError& why) {
    std::lock_guard<std::mutex> l(m);
    if (!failed) failure = why;
    failed = true;
  };
  // k = 0 runs on the calling thread (see run_on_workers): it alone writes to the file.
  base::on_workers(std::min(threads, count), [&](int k) {
    try {
      std::vector<uint8_t> own_row(row.size());
      Storage ready;
      size_t ready_size = 0;
      for (int s; !failed && (s = next.fetch_add(1)) < count;) {
        Strip& strip = strips[size_t(s)];
        {
          std::lock_guard<std::mutex> l(m);
          if (!spare.empty()) {
            strip.bits.use(std::move(spare.back()));
            spare.pop_back();
          }
        }
        Encoder e;
        StripCoding coding{layout.get(), &strip};
        if (!code_strip(&e, &bitmap, &rows, s * strip_rows, std::min(height, (s + 1) * strip_rows), own_row.data(),
                        &coding)) {
          fail(failure_of(e.err));
          return;
        }
        {
          std::lock_guard<std::mutex> l(m);
          coded[size_t(s)] = 1;
          for (; next_to_join < count && coded[size_t(next_to_join)]; ++next_to_join)
            spare.push_back(joiner.add(strips[size_t(next_to_join)], *layout));
          if (k == 0) {
            std::swap(ready, joiner.bytes);
            ready_size = joiner.size;
            joiner.size = 0;
          }
        }
        if (k == 0) write_bytes(out, ready.data.get(), ready_size);
      }
    } catch (const EBitmapError& e) {
      fail(e);
    } catch (const std::bad_alloc&) {
      fail(EBitmapError(failure_cause::out_of_memory, "out of memory"));
    } catch (...) {
      fail(EBitmapError(failure_cause::unexpected, "cannot code the picture"));
    }
  });
  if (failed) throw failure;
  try {
    joiner.finish();
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  write_bytes(out, joiner.bytes.data.get(), joiner.size);
}

}  // namespace

void encode_jpeg_as(const TBitmap& bitmap, FILE* out, int strip_rows, const picture_metadata* metadata) {
  if (bitmap.Width() > JPEG_MAX_DIMENSION || bitmap.Height() > JPEG_MAX_DIMENSION)
    throw EBitmapError(failure_cause::too_large_for_format, "picture too large for a JPEG file");
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) throw EBitmapError(failure_cause::write_failed, "empty picture");
  std::vector<jpeg_segment> segments;
  if (metadata) segments = jpeg_metadata_segments(*metadata, bitmap.Width(), bitmap.Height());
  if (strip_rows > 0) {
    // Whole 16-row groups, and the threads the machine has.
    strip_rows = std::min((strip_rows + 15) / 16 * 16, (bitmap.Height() + 15) / 16 * 16);
    encode_in_strips(bitmap, out, strip_rows, base::worker_count(INT64_MAX), segments);
    return;
  }
  const SourceRows rows(bitmap);
  std::vector<uint8_t> row(size_t(bitmap.Width()) * 3);
  Encoder e;
  if (!encode_rows(&e, &bitmap, &rows, out, row.data(), &segments)) throw failure_of(e.err, out);
}

void encode_jpeg(const TBitmap& bitmap, FILE* out, const picture_metadata* metadata) {
  const int64_t bytes = int64_t(bitmap.Width()) * bitmap.Height() * 3;
  const int threads = base::worker_count(bytes);
  if (bytes < strip_threshold || threads < 2) {
    encode_jpeg_as(bitmap, out, 0, metadata);
    return;
  }
  const int64_t row_bytes = std::max<int64_t>(1, int64_t(bitmap.Width()) * 3);
  encode_jpeg_as(bitmap, out, int(std::clamp<int64_t>(strip_bytes / row_bytes / 16 * 16, 16, 1 << 16)), metadata);
}
