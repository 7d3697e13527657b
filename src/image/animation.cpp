/*
 * Decodes animated GIF and WebP bytes into fully composited frames, each flattened onto white as 3
 * bytes a pixel, with a delay per frame and a play count, and then drives their playback in the
 * document. GIF frames are drawn by hand onto a BGRA Canvas, and disposal to the previous state
 * uses a second canvas. WebP frames arrive already composited from libwebp's animation decoder.
 * Both decoders pass every frame through keep_frame, which checks the byte budget before copying.
 * The global shown_animation records the picture_generation at which a frame was last put into the
 * picture, so any other change to the picture makes animation_shown false.
 */
#include "image/animation.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <gif_lib.h>
#include <webp/demux.h>

#include "image/document.h"
#include "image/gif_pictures.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"
#include "image/picture_file_io.h"
#include "image/picture_reading.h"

// Stored delays of 0 to 10 ms become 100 ms. For example, a GIF delay of 1 cs (10 ms) shows for
// 100 ms, while 2 cs (20 ms) stays 20 ms.
unsigned shown_delay_ms(unsigned stored_ms) { return stored_ms < 11 ? 100 : stored_ms; }

namespace {

// The canvas as it is drawn on: blue, green, red and whether the pixel is covered.
struct Canvas {
  int width = 0, height = 0;
  std::vector<uint8_t> bgra;
  // The offset is computed in size_t, 4 bytes a pixel, so that y * width cannot overflow int on a
  // large canvas.
  uint8_t* at(int x, int y) { return bgra.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// Blends one channel onto white with rounding: a = 255 gives c, and a = 0 gives 255. For c = 200
// and a = 128, (25600 + 32385 + 127) / 255 = 227.
inline uint8_t flatten(unsigned c, unsigned a) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); }

// Checks the room for one more frame, then adds the canvas flattened on white.
void keep_frame(const uint8_t* bgra, int width, int height, animation& a, uint64_t max_bytes) {
  const uint64_t frame_bytes = uint64_t(width) * uint64_t(height) * 3;
  // The check counts the frame about to be added, so the stored frames never exceed max_bytes.
  // With a 100 x 100 canvas (30000 bytes a frame) and max_bytes 100000, the fourth frame throws.
  if ((uint64_t(a.frames.size()) + 1) * frame_bytes > max_bytes) throw EBitmapError(failure_cause::too_large, "animation too large");
  std::vector<uint8_t> frame(static_cast<size_t>(frame_bytes));
  uint8_t* out = frame.data();
  const size_t n = size_t(width) * size_t(height);
  // The alpha byte is read only to flatten the pixel and is not kept.
  for (size_t i = 0; i < n; ++i, bgra += 4, out += 3) {
    const unsigned alpha = bgra[3];
    out[0] = flatten(bgra[0], alpha);
    out[1] = flatten(bgra[1], alpha);
    out[2] = flatten(bgra[2], alpha);
  }
  a.frames.push_back(std::move(frame));
}

// ---------------------------------------------------------------- GIF

struct GifReader {
  GifFileType* gif = nullptr;
  // Closes the GIF on every way out of decode_gif_animation, the thrown errors included.
  ~GifReader() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

[[noreturn]] void damaged_gif() { throw EBitmapError("damaged GIF file"); }

// The rectangle a frame covers, cut to the canvas (empty when it lies outside).
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Each edge is clamped to the canvas, and the sums are taken in 64 bits. On a canvas 100 wide, a
// frame at left 90 and 30 wide gives left 90, right 100; a frame at left 120 gives left = right =
// 100, which is empty.
Rect on_canvas(const gif_picture& d, const Canvas& c) {
  Rect r;
  r.left = std::min(d.left, c.width);
  r.top = std::min(d.top, c.height);
  r.right = int(std::min<int64_t>(int64_t(d.left) + d.width, c.width));
  r.bottom = int(std::min<int64_t>(int64_t(d.top) + d.height, c.height));
  return r;
}

void clear_rect(Canvas& c, const Rect& r) {
  for (int y = r.top; y < r.bottom; ++y) std::memset(c.at(r.left, y), 0, size_t(r.right - r.left) * 4);
}

void copy_rect(Canvas& to, const Canvas& from, const Rect& r) {
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(to.at(r.left, y), from.bgra.data() + (size_t(y) * size_t(from.width) + size_t(r.left)) * 4,
                size_t(r.right - r.left) * 4);
}

void decode_gif_animation(const uint8_t* data, size_t size, animation& a, uint64_t max_pixels, uint64_t max_bytes) {
  // The same m is later given to every gif_picture built on this file.
  gif_memory m{data, size, 0};
  GifReader reader;
  int error = 0;
  reader.gif = DGifOpen(&m, read_gif_memory, &error);
  if (!reader.gif) damaged_gif();
  GifFileType* gif = reader.gif;

  // before keeps the pixels under a frame whose disposal is DISPOSE_PREVIOUS, so that they can be
  // copied back once that frame has been shown.
  Canvas canvas, before;
  bool sized = false;
  // What the last control block said, for the next picture only.
  int transparent = NO_TRANSPARENT_COLOR, disposal = DISPOSAL_UNSPECIFIED;
  unsigned delay_cs = 0;
  // What the shown frame asks to be done before the next one is drawn.
  int pending_disposal = DISPOSAL_UNSPECIFIED;
  Rect pending_rect;
  bool loop_seen = false;
  unsigned loop_count = 0;
  std::vector<uint16_t> line;

  for (;;) {
    stop_if_reading_cancelled();
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      // Once at least two frames have been kept, a read error ends the animation rather than
      // failing it.
      if (a.frames.size() >= 2) break;  // the frames before a damaged tail play, as the first one opens
      damaged_gif();
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) damaged_gif();
      bool netscape = false;
      // block[0] is the sub-block's length, and a graphics control block needs 4 bytes.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
          transparent = gcb.TransparentColor;
          disposal = gcb.DisposalMode;
          delay_cs = unsigned(gcb.DelayTime < 0 ? 0 : gcb.DelayTime);
        }
      } else if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11 &&
                 (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0)) {
        netscape = true;
      }
      for (;;) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) damaged_gif();
        if (!block) break;
        // The loop sub-block: 1, then the count (little-endian); 0 plays for ever.
        if (netscape && block[0] >= 3 && block[1] == 1 && !loop_seen) {
          loop_seen = true;
          loop_count = unsigned(block[2]) | unsigned(block[3]) << 8;
        }
      }
      // An extension yields no frame, and its control values wait for the next image record.
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) damaged_gif();
    gif_picture desc(gif, m);
    if (!sized) {
      // A screen of no size (some writers leave it so) takes the first picture's extent,
      // as opening does.
      const uint64_t w = gif->SWidth > 0 ? uint64_t(gif->SWidth) : uint64_t(desc.left) + uint64_t(desc.width);
      const uint64_t h = gif->SHeight > 0 ? uint64_t(gif->SHeight) : uint64_t(desc.top) + uint64_t(desc.height);
      check_picture_size(w, h, pf24bit, max_pixels);
      // Two frames are the least any animation keeps, so a canvas that cannot fit two within the
      // budget is refused before anything is allocated.
      if (2 * w * h * 3 > max_bytes) throw EBitmapError(failure_cause::too_large, "animation too large");
      canvas.width = before.width = int(w);
      canvas.height = before.height = int(h);
      try {
        // Zero alpha means uncovered, so pixels that no frame draws flatten to white.
        canvas.bgra.assign(size_t(w * h * 4), 0);
        line.resize(size_t(desc.width));
      } catch (const std::bad_alloc&) {
        throw EBitmapError(failure_cause::out_of_memory, "out of memory");
      }
      sized = true;
    }
    const std::vector<GifColorType>& colours = desc.colours;

    // What the previous frame asked for once shown.
    if (pending_disposal == DISPOSE_BACKGROUND) {
      clear_rect(canvas, pending_rect);
    } else if (pending_disposal == DISPOSE_PREVIOUS) {
      copy_rect(canvas, before, pending_rect);
    }
    const Rect rect = on_canvas(desc, canvas);
    // Only this frame's rectangle is saved. before is given the canvas size on first use, because
    // its pixels are never allocated when it is sized.
    if (disposal == DISPOSE_PREVIOUS) {
      if (before.bgra.size() != canvas.bgra.size()) before.bgra.resize(canvas.bgra.size());
      copy_rect(before, canvas, rect);
    }
    // The row buffer only ever grows, to fit the widest picture seen so far.
    if (line.size() < size_t(desc.width)) line.resize(size_t(desc.width));

    // Rows in the order the file holds them: four passes when interlaced. Rows below the
    // canvas are only skipped through, not decoded, once nothing after them is drawn.
    static const int first[4] = {0, 4, 2, 1}, stride[4] = {8, 8, 4, 2};
    const int passes = desc.interlaced ? 4 : 1;
    // These are the rows from the frame's top to the canvas bottom. On a canvas 100 high, a frame
    // at top 80 that is 40 high needs 20 rows; the other 20 are left to skip_rest. Interlaced
    // frames read every row, because later passes reach back up the canvas.
    const int rows_needed = std::max(0, rect.bottom - desc.top);
    bool all_read = true;
    for (int pass = 0; pass < passes && all_read; ++pass) {
      const int y0 = desc.interlaced ? first[pass] : 0, dy = desc.interlaced ? stride[pass] : 1;
      for (int y = y0; y < desc.height; y += dy) {
        if (!desc.interlaced && y >= rows_needed) {
          all_read = false;
          break;
        }
        desc.read_row(line.data());
        const int64_t row = int64_t(desc.top) + y;
        if (row >= canvas.height) continue;
        uint8_t* out = canvas.at(0, int(row));
        // x runs over the clipped rectangle, counted from the frame's left edge.
        for (int x = rect.left - desc.left; x < rect.right - desc.left; ++x) {
          const int i = line[size_t(x)];
          // A transparent index leaves whatever is already on the canvas.
          if (i == transparent) continue;
          uint8_t* p = out + 4 * (size_t(desc.left) + size_t(x));
          // An index past the colour table draws black.
          if (size_t(i) < colours.size()) {
            p[0] = colours[size_t(i)].Blue;
            p[1] = colours[size_t(i)].Green;
            p[2] = colours[size_t(i)].Red;
          } else {
            p[0] = p[1] = p[2] = 0;
          }
          p[3] = 255;
        }
      }
    }
    // skip_rest must get through the rest of the picture's data, the rows left unread above
    // included; otherwise the file is damaged.
    if (!desc.skip_rest()) damaged_gif();
    try {
      keep_frame(canvas.bgra.data(), canvas.width, canvas.height, a, max_bytes);
    } catch (const std::bad_alloc&) {
      throw EBitmapError(failure_cause::out_of_memory, "out of memory");
    }
    // GIF delays are in centiseconds, so 5 cs becomes 50 ms.
    a.delays_ms.push_back(shown_delay_ms(delay_cs * 10));
    // This frame's disposal is kept for the next image, and the control values are reset so that
    // they apply to one picture only.
    pending_disposal = disposal;
    pending_rect = rect;
    transparent = NO_TRANSPARENT_COLOR;
    disposal = DISPOSAL_UNSPECIFIED;
    delay_cs = 0;
  }
  if (a.frames.size() < 2) throw EBitmapError("not an animation");
  a.width = canvas.width;
  a.height = canvas.height;
  // The loop extension counts the plays after the first; without one it plays once.
  a.plays = !loop_seen ? 1 : loop_count == 0 ? 0 : loop_count + 1;
  a.kind = PictureKind::gif;
}

// ---------------------------------------------------------------- WebP

struct Demux {
  WebPDemuxer* demux = nullptr;
  ~Demux() {
    if (demux) WebPDemuxDelete(demux);
  }
};

struct AnimDecoder {
  WebPAnimDecoder* decoder = nullptr;
  ~AnimDecoder() {
    if (decoder) WebPAnimDecoderDelete(decoder);
  }
};

void decode_webp_animation(const uint8_t* data, size_t size, animation& a, uint64_t max_pixels, uint64_t max_bytes) {
  const WebPData whole{data, size};
  uint32_t w = 0, h = 0, count = 0, loops = 0;
  {
    // The sizes first, so that nothing is made for a file that claims too much.
    Demux d;
    // The demuxer lives only inside this block and is freed before the decoder is made.
    d.demux = WebPDemux(&whole);
    if (!d.demux) throw EBitmapError("damaged WebP file");
    w = WebPDemuxGetI(d.demux, WEBP_FF_CANVAS_WIDTH);
    h = WebPDemuxGetI(d.demux, WEBP_FF_CANVAS_HEIGHT);
    count = WebPDemuxGetI(d.demux, WEBP_FF_FRAME_COUNT);
    loops = WebPDemuxGetI(d.demux, WEBP_FF_LOOP_COUNT);
  }
  if (count < 2) throw EBitmapError("not an animation");
  check_picture_size(w, h, pf24bit, max_pixels);
  // The whole animation is checked against the budget from the declared frame count and canvas
  // before any frame is decoded.
  if (uint64_t(count) * w * h * 3 > max_bytes) throw EBitmapError(failure_cause::too_large, "animation too large");

  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) throw EBitmapError(failure_cause::unexpected, "WebP library mismatch");
  options.color_mode = MODE_BGRA;  // not premultiplied: flattened on white as opening does
  options.use_threads = 0;
  AnimDecoder d;
  d.decoder = WebPAnimDecoderNew(&whole, &options);
  if (!d.decoder) throw EBitmapError("damaged WebP file");
  WebPAnimInfo info;
  // The decoder's canvas must match the sizes that were checked above, or the limits would not
  // hold.
  if (!WebPAnimDecoderGetInfo(d.decoder, &info) || info.canvas_width != w || info.canvas_height != h)
    throw EBitmapError("damaged WebP file");
  int last = 0;
  while (WebPAnimDecoderHasMoreFrames(d.decoder)) {
    stop_if_reading_cancelled();
    uint8_t* bgra = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(d.decoder, &bgra, &timestamp)) {
      if (a.frames.size() >= 2) break;
      throw EBitmapError("damaged WebP file");
    }
    try {
      keep_frame(bgra, int(w), int(h), a, max_bytes);
    } catch (const std::bad_alloc&) {
      throw EBitmapError(failure_cause::out_of_memory, "out of memory");
    }
    // Timestamps accumulate, so a delay is the difference from the last one: timestamps 100 and
    // 250 give 100 ms and 150 ms. A timestamp that goes backwards gives 0, which shows for 100 ms.
    a.delays_ms.push_back(shown_delay_ms(unsigned(std::max(0, timestamp - last))));
    last = timestamp;
  }
  if (a.frames.size() < 2) throw EBitmapError("not an animation");
  a.width = int(w);
  a.height = int(h);
  a.plays = loops;  // 0 for ever, else the plays in all
  a.kind = PictureKind::webp;
}

}  // namespace

void decode_animation(const uint8_t* data, size_t size, animation& out, uint64_t max_pixels, uint64_t max_bytes) {
  // Decoding goes into a local, so out is left untouched when anything throws.
  animation a;
  const PictureKind kind = picture_kind_of_content(data, size);
  if (kind == PictureKind::gif)
    decode_gif_animation(data, size, a, max_pixels, max_bytes);
  else if (kind == PictureKind::webp)
    decode_webp_animation(data, size, a, max_pixels, max_bytes);
  else
    throw EBitmapError("not an animation");
  try {
    // The original bytes are kept so that an unchanged animation can be saved back as it was.
    a.file.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  out = std::move(a);
}

std::shared_ptr<const animation> read_animation_file(const std::string& utf8_path) {
  try {
    picture_io::FileBytes bytes;
    std::string reason;
    // The file read is limited to animation_memory_budget bytes. Any failure, thrown or returned,
    // gives nullptr, and the caller then opens the file as a single picture.
    if (!picture_io::read_whole_file(utf8_path, size_t(animation_memory_budget), bytes, reason)) return nullptr;
    auto a = std::make_shared<animation>();
    decode_animation(bytes.data, bytes.size, *a);
    return a;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void show_animation_frame(const animation& a, size_t index, TBitmap& picture) {
  if (index >= a.frames.size()) return;
  // The bitmap is reallocated only when its size or format differs from the canvas, so stepping
  // through frames reuses its memory.
  if (picture.Width() != a.width || picture.Height() != a.height || picture.PixelFormat() != pf24bit)
    picture.SetSizeUnfilled(a.width, a.height, pf24bit);
  const uint8_t* from = a.frames[index].data();
  const size_t row = size_t(a.width) * 3;
  // The bitmap's rows may be longer than a frame row, and the padding is zeroed.
  const size_t pad = size_t(picture.RowBytes()) - row;
  for (int y = 0; y < a.height; ++y, from += row) {
    std::memcpy(picture.ScanLine(y), from, row);
    if (pad) std::memset(picture.ScanLine(y) + row, 0, pad);
  }
}

// For 3 frames and 2 plays, the player goes 0, 1, 2, 0, 1, 2. At the second end, plays_done
// reaches 2, ended is set and the player stays on frame 2. With plays 0 it never ends.
bool advance_animation(const animation& a, animation_player& p) {
  if (p.ended || a.frames.empty()) return false;
  if (p.frame + 1 < a.frames.size()) {
    ++p.frame;
    return true;
  }
  ++p.plays_done;
  if (a.plays != 0 && p.plays_done >= a.plays) {
    p.ended = true;
    return false;
  }
  p.frame = 0;
  return true;
}

// With 4 frames, stepping back from frame 0 gives 3, and stepping forward from 3 gives 0. With no
// frames it returns 0.
size_t stepped_frame(const animation& a, size_t frame, int direction) {
  const size_t n = a.frames.size();
  if (n == 0) return 0;
  if (direction < 0) return frame == 0 ? n - 1 : frame - 1;
  return frame + 1 >= n ? 0 : frame + 1;
}

document_animation shown_animation;

// The picture counts as the animation's frame only while no other change has moved
// picture_generation on since the last put_animation_frame.
bool animation_shown() { return shown_animation.frames && shown_animation.generation == picture_generation; }

bool picture_is_shown_frame(const TBitmap& picture) {
  if (!animation_shown()) return false;
  const animation& a = *shown_animation.frames;
  // A size or format mismatch, or a frame index past the end, means the picture is not this frame.
  if (picture.Width() != a.width || picture.Height() != a.height || picture.PixelFormat() != pf24bit ||
      shown_animation.player.frame >= a.frames.size())
    return false;
  const uint8_t* frame = a.frames[shown_animation.player.frame].data();
  const size_t row = size_t(a.width) * 3;
  for (int y = 0; y < a.height; ++y, frame += row)
    if (std::memcmp(picture.ScanLine(y), frame, row) != 0) return false;
  return true;
}

void drop_animation() { shown_animation = document_animation{}; }

void start_animation(std::shared_ptr<const animation> a, TBitmap& picture) {
  // The player restarts at frame 0 with its play count and ended flag cleared.
  shown_animation = document_animation{};
  shown_animation.frames = std::move(a);
  put_animation_frame(picture);
}

void put_animation_frame(TBitmap& picture) {
  if (!shown_animation.frames) return;
  show_animation_frame(*shown_animation.frames, shown_animation.player.frame, picture);
  note_picture_changed();  // what is made from the picture is made again; nothing else changes
  // The generation is stamped after note_picture_changed, so it matches the value that call leaves
  // behind.
  shown_animation.generation = picture_generation;
}

void save_animation_file(const std::string& utf8_path, const animation& a, const TBitmap& picture) {
  write_picture_file(utf8_path, picture, [&](FILE* out) {
    // The animation's kept file bytes are written as they are, not the picture's pixels.
    if (std::fwrite(a.file.data(), 1, a.file.size(), out) != a.file.size())
      throw EBitmapError(picture_io::write_failure_cause(out), "cannot write file");
  });
}
