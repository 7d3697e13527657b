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
#include "image/picture_reading.h"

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
    // White where no pixel of the picture lands, zeros in the rows' padding: each page of
    // the picture is touched once, here.
    decoded.SetSizeUnfilled(int(screen_w), int(screen_h), pf24bit);
    const size_t used = size_t(decoded.Width()) * 3, padded = size_t(decoded.RowBytes());
    for (int y = 0; y < decoded.Height(); ++y) {
      std::memset(decoded.ScanLine(y), 255, used);
      std::memset(decoded.ScanLine(y) + used, 0, padded - used);
    }
    indices.resize(size_t(width));
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }

  // Rows in the order the file holds them: four passes when interlaced.
  static const int first[4] = {0, 4, 2, 1}, stride[4] = {8, 8, 4, 2};
  const int passes = interlaced ? 4 : 1;
  bool transparent_seen = false;
  unsigned rows_read = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const int y0 = interlaced ? first[pass] : 0, dy = interlaced ? stride[pass] : 1;
    for (int y = y0; y < rows_needed; y += dy) {
      if ((rows_read++ & 15) == 0) stop_if_reading_cancelled();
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

// The picture's data coded as giflib codes it, code for code and byte for byte (the same
// dictionary, the same points where codes grow a bit and where the dictionary starts again,
// the same sub-blocks), with the dictionary and the output kept inline: giflib's coder calls
// a function for every pixel and for every byte, which made it most of a save's time.
class Lzw_writer {
 public:
  Lzw_writer(FILE* out, int bits) : out_(out) {
    min_bits_ = std::max(2, bits);
    clear_ = 1 << min_bits_;
    eof_ = clear_ + 1;
    put_raw(uint8_t(min_bits_));
    start_dictionary();
    emit(clear_);
  }

  void row(const uint8_t* index, int count) {
    int i = 0;
    if (current_ < 0) current_ = index[i++];
    int current = current_;
    while (i < count) {
      const uint8_t pixel = index[i++];
      const uint32_t key = uint32_t(current) << 8 | pixel;
      uint32_t slot = slot_of(key);
      const uint32_t stamped = stamp_ | key;
      int found = -1;
      while (slots_[slot] >> key_bits == stamp_ >> key_bits) {
        if (slots_[slot] == stamped) {
          found = codes_[slot];
          break;
        }
        slot = (slot + 1) & (table_size - 1);
      }
      if (found >= 0) {
        current = found;
        continue;
      }
      emit(current);
      current = pixel;
      if (running_code_ >= last_code) {
        emit(clear_);
        start_dictionary();
      } else {
        slots_[slot] = stamped;
        codes_[slot] = uint16_t(running_code_++);
      }
    }
    current_ = current;
  }

  // After the last row: the last string, the end code, what is left of the bits, the
  // empty block that ends the data.
  void finish() {
    emit(current_);
    emit(eof_);
    while (shift_state_ > 0) {
      put_byte(uint8_t(shift_bits_ & 0xFF));
      shift_bits_ >>= 8;
      shift_state_ -= 8;
    }
    shift_state_ = 0;
    if (block_[0] != 0) put_raw(block_, size_t(block_[0]) + 1);
    put_raw(0);
    flush();
  }

 private:
  static constexpr int last_code = 4095;
  static constexpr int key_bits = 20;  // a 12-bit prefix code and an 8-bit index
  static constexpr uint32_t table_size = 1 << 14;

  static uint32_t slot_of(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - 14); }

  // A new dictionary: rather than clearing the table, entries of earlier dictionaries are
  // told apart by their stamp in the key's upper bits.
  void start_dictionary() {
    running_code_ = eof_ + 1;
    running_bits_ = min_bits_ + 1;
    max_code_ = 1 << running_bits_;
    stamp_ += uint32_t(1) << key_bits;
    if (stamp_ == 0) {
      std::fill(slots_.begin(), slots_.end(), 0u);
      stamp_ = uint32_t(1) << key_bits;
    }
  }

  void emit(int code) {
    shift_bits_ |= uint64_t(code) << shift_state_;
    shift_state_ += running_bits_;
    while (shift_state_ >= 8) {
      put_byte(uint8_t(shift_bits_ & 0xFF));
      shift_bits_ >>= 8;
      shift_state_ -= 8;
    }
    if (running_code_ >= max_code_ && code <= last_code) max_code_ = 1 << ++running_bits_;
  }

  // Into the sub-block being filled; a full one goes out only when a byte follows it.
  void put_byte(uint8_t c) {
    if (block_[0] == 255) {
      put_raw(block_, 256);
      block_[0] = 0;
    }
    block_[++block_[0]] = c;
  }

  void put_raw(uint8_t c) { put_raw(&c, 1); }
  void put_raw(const uint8_t* data, size_t size) {
    if (buffer_.size() - used_ < size) flush();
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  void flush() {
    if (used_ && std::fwrite(buffer_.data(), 1, used_, out_) != used_)
      throw EBitmapError(picture_io::write_failure_cause(out_), "cannot write file");
    used_ = 0;
  }

  FILE* out_;
  int min_bits_, clear_, eof_;
  int running_code_ = 0, running_bits_ = 0, max_code_ = 0;
  int current_ = -1;  // the string being matched, none before the first pixel
  uint64_t shift_bits_ = 0;
  int shift_state_ = 0;
  uint32_t stamp_ = 0;
  std::vector<uint32_t> slots_ = std::vector<uint32_t>(table_size, 0u);
  std::vector<uint16_t> codes_ = std::vector<uint16_t>(table_size, 0);
  uint8_t block_[256] = {0};
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(size_t(1) << 16);
  size_t used_ = 0;
};

// The image descriptor of a picture at the screen's corner, without a colour table of its
// own or interlacing, as giflib writes it.
void put_image_descriptor(FILE* out, int w, int h) {
  const uint8_t d[10] = {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0};
  if (std::fwrite(d, 1, sizeof d, out) != sizeof d)
    throw EBitmapError(picture_io::write_failure_cause(out), "cannot write file");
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
  // Up to 64 MiB of indices, the colours are found and each pixel's index kept in one pass;
  // a larger picture is looked up again row by row, so the working set stays bounded.
  const uint64_t pixels = uint64_t(w) * uint64_t(h);
  std::vector<uint8_t> plane;
  if (pixels <= (uint64_t(1) << 26)) {
    try {
      plane.resize(size_t(pixels));
    } catch (const std::bad_alloc&) {
      plane.clear();
    }
  }
  const bool exact = distinct_colours(bitmap, 256, colours, plane.empty() ? nullptr : plane.data());
  if (!exact) std::vector<uint8_t>().swap(plane);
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
  if (EGifPutScreenDesc(e.gif, w, h, bits, 0, e.map) == GIF_ERROR) fail("cannot write file", e.gif->Error, out);
  // giflib has written what it buffered through the same file: the picture goes after it.
  put_image_descriptor(out, w, h);
  Lzw_writer lzw(out, bits);

  std::vector<uint8_t> bgr(size_t(w) * 3), indices(static_cast<size_t>(w));
  if (exact && !plane.empty()) {
    for (int y = 0; y < h; ++y) lzw.row(plane.data() + size_t(y) * size_t(w), w);
  } else if (exact) {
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
      lzw.row(indices.data(), w);
    }
  } else {
    Ditherer ditherer(colours, w, uint64_t(w) * uint64_t(h) >= (uint64_t(1) << 20));
    for (int y = 0; y < h; ++y) {
      bitmap_row_to_bgr(bitmap, y, bgr.data());
      ditherer.map_row(bgr.data(), indices.data());
      lzw.row(indices.data(), w);
    }
  }
  lzw.finish();
  GifFileType* gif = e.gif;
  e.gif = nullptr;
  if (EGifCloseFile(gif, &error) == GIF_ERROR) fail("cannot write file", error, out);
}
