// Animated GIF and WebP files: every frame laid on the file's canvas as a viewer shows
// it (disposal, transparency, offsets), each with its delay, and the loop count; then
// what the image view needs to play them, and the save that writes an unchanged
// animation back whole. Portable.
//
// The frames are kept composited, 24 bits on white (as opening flattens transparency),
// so playing, pausing and stepping back cost one copy each. Their memory is known before
// any frame is made (frames x canvas x 3 bytes) and is held to animation_memory_budget:
// a longer or larger animation is not played and opens as its first picture, as before.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/TBitmap.h"
#include "image/picture_info.h"

// What the composited frames of one animation may take.
constexpr uint64_t animation_memory_budget = uint64_t(256) << 20;

struct animation {
  PictureKind kind = PictureKind::none;  // gif or webp
  int width = 0, height = 0;             // the canvas
  // Each frame's canvas, top row first, blue-green-red, width x 3 bytes a row.
  std::vector<std::vector<uint8_t>> frames;
  std::vector<unsigned> delays_ms;  // how long each frame stays
  unsigned plays = 1;               // how many times it plays through; 0 for ever
  std::vector<uint8_t> file;        // the file's own bytes, written again by a save of it unchanged
};

// How long a frame with that stored delay stays. Browsers show a delay under 11 ms (a
// GIF's 0 or 1 centisecond) for 100 ms, since such files were made for that; so do we.
unsigned shown_delay_ms(unsigned stored_ms);

// Decode every frame of an animated GIF or WebP (the kind read from the bytes; the
// bytes are kept in `out.file`). Throws EBitmapError when the file is neither, is damaged,
// has a single frame, or would need more than `max_bytes` of frames; the canvas is held
// to `max_pixels` as any picture. `out` changes only on success.
void decode_animation(const uint8_t* data, size_t size, animation& out, uint64_t max_pixels = max_picture_pixels,
                      uint64_t max_bytes = animation_memory_budget);

// The animation in a GIF or WebP file of several frames; none when the file is not one,
// cannot be read, or is beyond the limits (it then opens as its first picture alone).
std::shared_ptr<const animation> read_animation_file(const std::string& utf8_path);

// `picture` := frame `index` (24 bits, the canvas size; its memory reused when it has
// that size already).
void show_animation_frame(const animation& a, size_t index, TBitmap& picture);

// Playing: which frame is shown, how many plays are over, whether it is paused or
// has ended (on the last frame of its last play).
struct animation_player {
  size_t frame = 0;
  unsigned plays_done = 0;
  bool paused = false;
  bool ended = false;
};
// The frame after the shown one's delay: the next one, the first again after the last
// while plays are left; at the end of the last play the player stays on the last frame,
// ended, and false is returned.
bool advance_animation(const animation& a, animation_player& p);
// One frame forward (+1) or back (-1), round from the last to the first and back.
size_t stepped_frame(const animation& a, size_t frame, int direction);

// The animation the document shows, while the picture is one of its frames. The image
// view puts the frames into the picture; any other command that changes the picture
// moves picture_generation on, which ends the animation: the frame shown is then the
// picture, and a save writes that picture alone.
struct document_animation {
  std::shared_ptr<const animation> frames;
  animation_player player;
  uint64_t generation = 0;  // picture_generation when a frame was last put in the picture
};
extern document_animation shown_animation;
// Whether the picture is still the animation's frame, untouched since.
bool animation_shown();
// Whether `picture` is, pixel for pixel, the frame the shown animation is on: what a save
// checks before it writes the animation's file in its place, whatever changed the
// picture and however.
bool picture_is_shown_frame(const TBitmap& picture);
// Forgets the animation (opening another file, or a change seen).
void drop_animation();
// Starts showing `a`: its first frame goes into the picture (as opening put it there).
void start_animation(std::shared_ptr<const animation> a, TBitmap& picture);
// Puts the player's frame into the picture, as a frame of the animation and not as a
// change of the document.
void put_animation_frame(TBitmap& picture);

// Writes the animation's own file bytes to `utf8_path` as save_picture writes a picture
// (beside it first, then put in place): the file's frames, delays and loop count as they
// were, nothing coded again.
void save_animation_file(const std::string& utf8_path, const animation& a, const TBitmap& picture);
