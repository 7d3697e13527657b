#include "image/gif_pictures.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "image/picture_file.h"

int read_gif_memory(GifFileType* gif, GifByteType* into, int length) {
  auto* m = static_cast<gif_memory*>(gif->UserData);
  const size_t n = std::min(size_t(length < 0 ? 0 : length), m->size - m->at);
  std::memcpy(into, m->data + m->at, n);
  m->at += n;
  return int(n);
}

void gif_read_failure(const char* what, int code) {
  const char* why = GifErrorString(code);
  const std::string reason = std::string(what) + (why ? std::string(": ") + why : std::string());
  if (code == D_GIF_ERR_NOT_ENOUGH_MEM) throw EBitmapError(failure_cause::out_of_memory, reason);
  throw EBitmapError(reason);
}

// The data of a picture whose minimum code size is 9 to 11, as indices, row after row:
// the GIF dictionary (codes of up to 12 bits, a clear code resets it) over the picture's
// sub-blocks. Every string is followed back through its prefixes, each of them an earlier
// code, so a walk never exceeds the 4096 codes; a code not yet defined is damage.
class gif_wide_codes {
 public:
  // `at`: the first sub-block's size byte, just after the minimum code size.
  gif_wide_codes(const uint8_t* data, size_t size, size_t at, int min_bits)
      : data_(data), size_(size), at_(at), clear_(1 << min_bits), min_bits_(min_bits) {
    reset();
  }
  // Fills `n` indices; false when the data ends or is damaged first.
  bool read(uint16_t* out, int n) {
    for (int i = 0; i < n; ++i) {
      if (pending_ == 0 && !next_string()) return false;
      out[i] = stack_[--pending_];
    }
    return true;
  }
  // Where giflib takes over: just after the picture's last sub-block; false when the data
  // ends first.
  bool end(size_t& at) {
    at_ = std::min(size_, at_ + block_left_);
    block_left_ = 0;
    while (!ended_ && at_ < size_) {
      const size_t n = data_[at_++];
      if (n == 0) ended_ = true;
      at_ = std::min(size_, at_ + n);
    }
    at = at_;
    return ended_;
  }

 private:
  static constexpr int max_codes = 4096;
  void reset() {
    next_ = clear_ + 2;
    bits_ = min_bits_ + 1;
    old_ = -1;
  }
  bool next_block() {
    if (ended_ || at_ >= size_) return false;
    block_left_ = data_[at_++];
    if (block_left_ == 0) ended_ = true;
    return !ended_;
  }
  int next_code() {
    while (held_ < bits_) {
      if (block_left_ == 0 && !next_block()) return -1;
      if (at_ >= size_) return -1;
      bit_buffer_ |= uint32_t(data_[at_++]) << held_;
      held_ += 8;
      --block_left_;
    }
    const int code = int(bit_buffer_ & ((1u << bits_) - 1));
    bit_buffer_ >>= bits_;
    held_ -= bits_;
    return code;
  }
  // Puts the next code's string on the stack, last index first.
  bool next_string() {
    for (;;) {
      const int code = next_code();
      if (code < 0 || code == clear_ + 1) return false;
      if (code == clear_) {
        reset();
        continue;
      }
      if (old_ < 0) {
        if (code >= clear_) return false;
        stack_[pending_++] = uint16_t(code);
        first_ = code;
        old_ = code;
        return true;
      }
      int walk = code;
      if (code == next_ && next_ < max_codes) {
        stack_[pending_++] = uint16_t(first_);  // the previous string and its own first index
        walk = old_;
      } else if (code >= next_) {
        return false;
      }
      while (walk >= clear_) {
        stack_[pending_++] = suffix_[walk];
        walk = prefix_[walk];
      }
      stack_[pending_++] = uint16_t(walk);
      first_ = walk;
      if (next_ < max_codes) {
        prefix_[next_] = uint16_t(old_);
        suffix_[next_] = uint16_t(first_);
        ++next_;
        if (next_ == (1 << bits_) && bits_ < 12) ++bits_;
      }
      old_ = code;
      return true;
    }
  }

  const uint8_t* data_;
  size_t size_, at_;
  const int clear_, min_bits_;
  int next_ = 0, bits_ = 0, old_ = -1, first_ = 0;
  size_t block_left_ = 0;
  bool ended_ = false;
  uint32_t bit_buffer_ = 0;
  int held_ = 0;
  uint16_t prefix_[max_codes] = {}, suffix_[max_codes] = {}, stack_[max_codes + 1] = {};
  int pending_ = 0;
};

gif_picture::gif_picture(GifFileType* gif, gif_memory& memory) : gif_(gif), memory_(memory) {
  // The picture's minimum code size, read ahead of giflib, which refuses more than 8.
  const uint8_t* data = memory.data;
  const size_t size = memory.size, descriptor = memory.at;
  int min_bits = -1;  // unknown when the descriptor is cut short: giflib then says why
  size_t codes = 0;   // the first sub-block's size byte
  if (size - descriptor >= 9) {
    const uint8_t packed = data[descriptor + 8];
    const size_t table = packed & 0x80 ? 3 * (size_t(2) << (packed & 7)) : 0;
    if (size - descriptor > 9 + table) {
      min_bits = data[descriptor + 9 + table];
      codes = descriptor + 10 + table;
    }
  }
  if (min_bits >= 12) throw EBitmapError("damaged GIF file: codes of 12 bits and more from the start");
  const bool wide = min_bits >= 9;
  if (wide) {
    auto u16 = [&](size_t at) { return int(data[descriptor + at]) | int(data[descriptor + at + 1]) << 8; };
    left = u16(0);
    top = u16(2);
    width = u16(4);
    height = u16(6);
    const uint8_t packed = data[descriptor + 8];
    interlaced = packed & 0x40;
    if (packed & 0x80) {
      const uint8_t* c = data + descriptor + 9;
      for (size_t i = 0; i < (size_t(2) << (packed & 7)); ++i, c += 3) colours.push_back(GifColorType{c[0], c[1], c[2]});
    } else if (gif->SColorMap) {
      colours.assign(gif->SColorMap->Colors, gif->SColorMap->Colors + gif->SColorMap->ColorCount);
    }
  } else {
    if (DGifGetImageDesc(gif) == GIF_ERROR) gif_read_failure("damaged GIF file", gif->Error);
    const GifImageDesc& desc = gif->Image;
    left = desc.Left;
    top = desc.Top;
    width = desc.Width;
    height = desc.Height;
    interlaced = desc.Interlace;
    if (const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap)
      colours.assign(map->Colors, map->Colors + map->ColorCount);
  }
  if (width <= 0 || height <= 0) throw EBitmapError("empty picture");
  if (colours.empty()) {
    // No table anywhere: black to white over every index the codes can hold.
    const int n = 1 << std::max(min_bits, 1);
    for (int i = 0; i < n; ++i) {
      const auto grey = uint8_t((i * 255 + (n - 1) / 2) / (n - 1));
      colours.push_back(GifColorType{grey, grey, grey});
    }
  }
  try {
    if (wide) wide_ = std::make_unique<gif_wide_codes>(data, size, codes, min_bits);
    else line_.resize(size_t(width));
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
}

gif_picture::~gif_picture() = default;

void gif_picture::read_row(uint16_t* indices) {
  if (rows_read_ >= height) throw EBitmapError("damaged GIF file");
  ++rows_read_;
  if (wide_) {
    if (!wide_->read(indices, width)) throw EBitmapError("damaged GIF file");
    return;
  }
  if (DGifGetLine(gif_, line_.data(), width) == GIF_ERROR) gif_read_failure("damaged GIF file", gif_->Error);
  std::copy(line_.begin(), line_.end(), indices);
}

bool gif_picture::skip_rest() {
  if (wide_) return wide_->end(memory_.at);  // giflib goes on after the picture's blocks
  if (rows_read_ >= height) return true;     // giflib passed the blocks with the last row
  // giflib's reader takes whole blocks, so the next byte is a block's length.
  rows_read_ = height;
  GifByteType* block = nullptr;
  do {
    if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return false;
  } while (block);
  return true;
}
