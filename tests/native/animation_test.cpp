// Animated GIF and WebP: every frame composited as the reference tools compose it
// (ImageMagick's -coalesce for GIF, the frames handed to img2webp and gif2webp for WebP),
// the delays and loop counts as viewers read them, the player's walk through the
// frames, the limits, and the unchanged file written back whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <gif_lib.h>

#include "image/animation.h"
#include "image/document.h"
#include "image/picture_file.h"
#include "support/picture_test_support.h"

using namespace picture_test;

namespace {

// One picture of a test GIF: where it lies, how it is coded and what comes after it.
struct GifFrame {
  int left, top, width, height;
  int disposal;     // DISPOSAL_UNSPECIFIED .. DISPOSE_PREVIOUS
  int transparent;  // index, or -1
  int delay_cs;
  bool interlaced;
};

// Pixel index of a frame at (x, y): a pattern of the frame's own, with the transparent
// index on a diagonal band so that what lies under it shows through.
int gif_index(int f, int x, int y, int transparent) {
  if (transparent >= 0 && (x + y) % 3 == 0) return transparent;
  int i = (x * 3 + y * 5 + f * 7) % 15 + 1;
  if (i == transparent) i = (i % 15) + 1;
  return i;
}

// A GIF with a 16-colour table and these pictures; `loops` < 0 leaves out the loop
// extension.
void write_animated_gif(const std::string& path, int width, int height, const std::vector<GifFrame>& frames,
                        int loops) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(16, nullptr);
  for (int i = 0; i < 16; ++i)
    map->Colors[i] = GifColorType{uint8_t(i * 16), uint8_t(250 - i * 13), uint8_t((i * 71) % 256)};
  ASSERT_EQ(EGifPutScreenDesc(gif, width, height, 4, 0, map), GIF_OK);
  if (loops >= 0) {
    ASSERT_EQ(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), GIF_OK);
    ASSERT_EQ(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"), GIF_OK);
    const unsigned char count[3] = {1, uint8_t(loops & 255), uint8_t(loops >> 8)};
    ASSERT_EQ(EGifPutExtensionBlock(gif, 3, count), GIF_OK);
    ASSERT_EQ(EGifPutExtensionTrailer(gif), GIF_OK);
  }
  for (size_t f = 0; f < frames.size(); ++f) {
    const GifFrame& g = frames[f];
    GraphicsControlBlock gcb{g.disposal, false, g.delay_cs, g.transparent};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(gif, g.left, g.top, g.width, g.height, g.interlaced, nullptr), GIF_OK);
    // An interlaced picture's rows go in the order of its four passes.
    std::vector<int> rows;
    if (g.interlaced) {
      static const int first[4] = {0, 4, 2, 1}, stride[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = first[p]; y < g.height; y += stride[p]) rows.push_back(y);
    } else {
      for (int y = 0; y < g.height; ++y) rows.push_back(y);
    }
    std::vector<GifPixelType> line(size_t(g.width));
    for (int y : rows) {
      for (int x = 0; x < g.width; ++x) line[size_t(x)] = GifPixelType(gif_index(int(f), x, y, g.transparent));
      ASSERT_EQ(EGifPutLine(gif, line.data(), g.width), GIF_OK);
    }
  }
  GifFreeMapObject(map);
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

// Every disposal after pictures that cover part of the canvas, transparency over what
// came before, an interlaced picture and delays of 0, 1 and more centiseconds.
const std::vector<GifFrame> mixed_frames = {
    {0, 0, 20, 16, DISPOSE_DO_NOT, -1, 0, false},    // the whole canvas
    {3, 2, 9, 7, DISPOSE_BACKGROUND, 4, 1, false},   // cleared again after showing
    {6, 5, 10, 9, DISPOSE_PREVIOUS, 2, 5, true},     // what was under it comes back
    {1, 9, 12, 6, DISPOSAL_UNSPECIFIED, 7, 20, false},
    {0, 0, 5, 4, DISPOSE_DO_NOT, -1, 3, false},
};

RgbImage frame_rgb(const animation& a, size_t i) {
  RgbImage img{a.width, a.height, std::vector<uint8_t>(a.frames[i].size())};
  for (size_t p = 0; p < a.frames[i].size(); p += 3) {
    img.rgb[p] = a.frames[i][p + 2];
    img.rgb[p + 1] = a.frames[i][p + 1];
    img.rgb[p + 2] = a.frames[i][p];
  }
  return img;
}

animation decode_file(const std::string& path, uint64_t max_bytes = animation_memory_budget) {
  const std::vector<uint8_t> bytes = read_bytes(path);
  animation a;
  decode_animation(bytes.data(), bytes.size(), a, max_picture_pixels, max_bytes);
  return a;
}

std::string capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

TEST(animation, gif_frames_are_composited_as_the_reference_coalesces_them) {
  ScratchDir dir;
  const std::string gif = dir.file("mixed.gif");
  write_animated_gif(gif, 20, 16, mixed_frames, 3);
  const animation a = decode_file(gif);
  ASSERT_EQ(a.frames.size(), mixed_frames.size());
  EXPECT_EQ(a.kind, PictureKind::gif);
  EXPECT_EQ(a.width, 20);
  EXPECT_EQ(a.height, 16);
  // 0 and 1 centisecond are shown for 100 ms, as browsers do.
  EXPECT_EQ(a.delays_ms, (std::vector<unsigned>{100, 100, 50, 200, 30}));
  EXPECT_EQ(a.plays, 4u);  // the loop extension counts the plays after the first
  ASSERT_TRUE(run(std::string(convert_tool) + " " + gif + " -coalesce -background white -alpha remove -alpha off " +
                  dir.file("ref-%d.ppm")));
  for (size_t i = 0; i < a.frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(max_difference(frame_rgb(a, i), read_ppm(dir.file("ref-" + std::to_string(i) + ".ppm"))), 0);
  }
  // The first frame is the picture opening shows.
  TBitmap opened;
  const std::vector<uint8_t> bytes = read_bytes(gif);
  decode_gif(bytes.data(), bytes.size(), opened);
  EXPECT_EQ(bitmap_rgb(opened), frame_rgb(a, 0));
}

TEST(animation, gif_loop_extension_gives_the_plays) {
  const struct {
    int loops;  // -1: no extension
    unsigned plays;
  } cases[] = {{-1, 1}, {0, 0}, {1, 2}, {65535, 65536}};
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loops);
    write_animated_gif(dir.file("l.gif"), 20, 16, {mixed_frames[0], mixed_frames[1]}, c.loops);
    EXPECT_EQ(decode_file(dir.file("l.gif")).plays, c.plays);
  }
}

TEST(animation, webp_frames_are_the_frames_given_to_the_reference_encoders) {
  ScratchDir dir;
  // img2webp, lossless: each frame must come back as the picture it was made from, with
  // its own delay and the loop count.
  std::string frames;
  for (int f = 0; f < 3; ++f) {
    RgbImage img = varied_picture(33, 21);
    for (size_t p = 0; p < img.rgb.size(); p += 3) img.rgb[p + size_t(f)] = uint8_t(img.rgb[p + size_t(f)] ^ 0x5A);
    if (f == 2) img = varied_picture(33, 21);  // unchanged from the start: blending must not leave the first frame's
    write_ppm(dir.file("f" + std::to_string(f) + ".ppm"), img);
    frames += " -d " + std::to_string(f == 0 ? 5 : 40 * f) + " " + dir.file("f" + std::to_string(f) + ".ppm");
  }
  const std::string webp = dir.file("made.webp");
  ASSERT_TRUE(run("img2webp -lossless -loop 2" + frames + " -o " + webp + " >/dev/null 2>&1"));
  const animation a = decode_file(webp);
  ASSERT_EQ(a.frames.size(), 3u);
  EXPECT_EQ(a.kind, PictureKind::webp);
  EXPECT_EQ(a.plays, 2u);
  EXPECT_EQ(a.delays_ms, (std::vector<unsigned>{100, 40, 80}));  // 5 ms is shown for 100
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frame_rgb(a, i), read_ppm(dir.file("f" + std::to_string(i) + ".ppm")));
  }

  // gif2webp carries the GIF's disposal and transparency into the WebP's own blending and
  // disposal: the frames must be the GIF's frames.
  write_animated_gif(dir.file("mixed.gif"), 20, 16, mixed_frames, 0);
  ASSERT_TRUE(run("gif2webp -quiet " + dir.file("mixed.gif") + " -o " + dir.file("mixed.webp")));
  const animation from_gif = decode_file(dir.file("mixed.gif"));
  const animation converted = decode_file(dir.file("mixed.webp"));
  ASSERT_EQ(converted.frames.size(), from_gif.frames.size());
  EXPECT_EQ(converted.plays, 0u);
  for (size_t i = 0; i < converted.frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frame_rgb(converted, i), frame_rgb(from_gif, i));
  }
}

TEST(animation, what_is_not_a_playable_animation_is_refused) {
  ScratchDir dir;
  write_animated_gif(dir.file("one.gif"), 20, 16, {mixed_frames[0]}, 0);
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("one.gif") + " " + dir.file("one.webp")));
  write_animated_gif(dir.file("anim.gif"), 20, 16, mixed_frames, 0);
  ASSERT_TRUE(run("gif2webp -quiet " + dir.file("anim.gif") + " -o " + dir.file("anim.webp")));
  const std::vector<uint8_t> gif = read_bytes(dir.file("anim.gif")), webp = read_bytes(dir.file("anim.webp"));
  // A GIF whose screen claims 65535 x 65535 pixels: beyond the picture limit.
  std::vector<uint8_t> giant = gif;
  giant[6] = giant[7] = giant[8] = giant[9] = 0xFF;
  const uint64_t two_frames = 2 * 20 * 16 * 3;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t max_bytes;
  } cases[] = {
      {"a still GIF", read_bytes(dir.file("one.gif")), animation_memory_budget},
      {"a still WebP", read_bytes(dir.file("one.webp")), animation_memory_budget},
      {"a PNG", std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, animation_memory_budget},
      {"a GIF cut in its first picture", std::vector<uint8_t>(gif.begin(), gif.begin() + 60), animation_memory_budget},
      {"a WebP cut short", std::vector<uint8_t>(webp.begin(), webp.begin() + long(webp.size() / 3)), animation_memory_budget},
      {"a GIF claiming a giant screen", giant, animation_memory_budget},
      {"GIF frames beyond the budget", gif, two_frames * 2},
      {"WebP frames beyond the budget", webp, two_frames * 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    animation a;
    a.width = 7;
    EXPECT_THROW(decode_animation(c.bytes.data(), c.bytes.size(), a, max_picture_pixels, c.max_bytes), EBitmapError);
    EXPECT_EQ(a.width, 7);  // untouched
  }
  // Within the budget by one frame's bytes: taken.
  animation a;
  decode_animation(gif.data(), gif.size(), a, max_picture_pixels, two_frames / 2 * mixed_frames.size());
  EXPECT_EQ(a.frames.size(), mixed_frames.size());
}

TEST(animation, the_player_goes_round_as_many_times_as_the_file_says) {
  animation a;
  a.frames.resize(3);
  const struct {
    unsigned plays;
    int ticks;
    size_t frame;
    bool ended;
  } cases[] = {
      {1, 1, 1, false}, {1, 2, 2, false}, {1, 3, 2, true},    // once: stays on the last frame
      {2, 3, 0, false}, {2, 5, 2, false}, {2, 6, 2, true},    // twice
      {0, 300, 0, false}, {0, 301, 1, false},                 // for ever
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.plays << " plays, " << c.ticks << " ticks");
    a.plays = c.plays;
    animation_player p;
    bool moved = true;
    for (int t = 0; t < c.ticks; ++t) moved = advance_animation(a, p);
    EXPECT_EQ(p.frame, c.frame);
    EXPECT_EQ(p.ended, c.ended);
    EXPECT_EQ(moved, !c.ended);
  }
  EXPECT_EQ(stepped_frame(a, 0, -1), 2u);
  EXPECT_EQ(stepped_frame(a, 2, +1), 0u);
  EXPECT_EQ(stepped_frame(a, 1, -1), 0u);
  EXPECT_EQ(stepped_frame(a, 1, +1), 2u);
}

TEST(animation, any_change_of_the_picture_ends_the_shown_animation) {
  ScratchDir dir;
  write_animated_gif(dir.file("a.gif"), 20, 16, mixed_frames, 0);
  auto a = std::make_shared<animation>(decode_file(dir.file("a.gif")));
  TBitmap picture;
  start_animation(a, picture);
  EXPECT_TRUE(animation_shown());
  EXPECT_EQ(bitmap_rgb(picture), frame_rgb(*a, 0));
  shown_animation.player.frame = 3;
  put_animation_frame(picture);
  EXPECT_TRUE(animation_shown());  // a frame put by the player is not a change
  EXPECT_EQ(bitmap_rgb(picture), frame_rgb(*a, 3));
  EXPECT_TRUE(picture_is_shown_frame(picture));
  // Pixels changed without the generation (code that forgot it) are seen all the same.
  picture.ScanLine(7)[11] ^= 1;
  EXPECT_TRUE(animation_shown());
  EXPECT_FALSE(picture_is_shown_frame(picture));
  picture.ScanLine(7)[11] ^= 1;
  note_picture_changed();  // what an effect, undo, a new or pasted picture do
  EXPECT_FALSE(animation_shown());
  EXPECT_FALSE(picture_is_shown_frame(picture));
  drop_animation();
  EXPECT_FALSE(animation_shown());
}

TEST(animation, an_unchanged_animation_is_saved_as_its_own_file) {
  ScratchDir dir;
  write_animated_gif(dir.file("a.gif"), 20, 16, mixed_frames, 0);
  ASSERT_TRUE(run("gif2webp -quiet " + dir.file("a.gif") + " -o " + dir.file("a.webp")));
  for (const char* name : {"a.gif", "a.webp"}) {
    SCOPED_TRACE(name);
    const animation a = decode_file(dir.file(name));
    TBitmap picture;
    show_animation_frame(a, 2, picture);
    const std::string out = dir.file(std::string("saved-") + name);
    save_animation_file(out, a, picture);
    EXPECT_EQ(read_bytes(out), read_bytes(dir.file(name)));
  }
  // The reference tools count every frame in what was written.
  EXPECT_EQ(std::stoi(capture("giftext " + dir.file("saved-a.gif") + " | grep -c 'Image #'")), int(mixed_frames.size()));
  EXPECT_NE(capture("webpmux -info " + dir.file("saved-a.webp")).find("Number of frames: " +
                                                                      std::to_string(mixed_frames.size())),
            std::string::npos);
}
