// GIF, WebP and TIFF through their libraries: files made at test time by other coders
// (ImageMagick, the libraries' own tools) decode to the pixels a second decoder gives,
// saved files are what the program promises and read back, and damaged files fail
// without touching the destination.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include <gif_lib.h>
#include <lcms2.h>
#include <tiffio.h>

#include "image/animation.h"
#include "image/colour_reduction.h"
#include "image/jpeg_transform.h"
#include "image/picture_file.h"
#include "support/picture_test_support.h"

using namespace picture_test;

namespace {

// Writes a PAM with an alpha channel: colours from the varied picture, alpha fully
// transparent on the left, opaque on the right and everything between in the middle.
void write_rgba_pam(const std::string& path, int width, int height) {
  RgbImage rgb = varied_picture(width, height);
  std::string head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                     "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::vector<uint8_t> d(head.begin(), head.end());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgb.rgb[(size_t(y) * width + x) * 3];
      d.insert(d.end(), p, p + 3);
      d.push_back(uint8_t(x < 3 ? 0 : x > width - 4 ? 255 : (x * 41 + y * 13) % 256));
    }
  write_bytes(path, d);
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

bool contains(const std::vector<uint8_t>& d, const char* text) {
  return std::search(d.begin(), d.end(), text, text + std::strlen(text)) != d.end();
}

// A picture of exactly `n` colours, in blocks of four pixels so no two neighbours agree
// by chance.
RgbImage picture_of_colours(int width, int height, int n) {
  RgbImage img{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int k = ((y / 2) * ((width + 1) / 2) + x / 2) % n;
      uint8_t* p = &img.rgb[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(k * 37 % 256);
      p[1] = uint8_t(k * 101 % 256);
      p[2] = uint8_t(k / 2);
    }
  return img;
}

// The mean of each channel over every `cell` × `cell` square: what the eye sees of a
// dithered picture from a little way back.
std::vector<double> local_means(const RgbImage& img, int cell) {
  std::vector<double> out;
  for (int y0 = 0; y0 + cell <= img.height; y0 += cell)
    for (int x0 = 0; x0 + cell <= img.width; x0 += cell)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int y = y0; y < y0 + cell; ++y)
          for (int x = x0; x < x0 + cell; ++x) sum += img.rgb[(size_t(y) * img.width + x) * 3 + size_t(c)];
        out.push_back(sum / (cell * cell));
      }
  return out;
}

// A smooth photograph-like picture with far more than 256 colours.
RgbImage smooth_picture(int width, int height) {
  RgbImage img{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &img.rgb[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(255.0 * x / (width - 1));
      p[1] = uint8_t(127.5 + 127.5 * std::sin(x * 0.05 + y * 0.03));
      p[2] = uint8_t(255.0 * y / (height - 1));
    }
  return img;
}

// A GIF written through giflib with what ImageMagick does not make: no global table, a
// local one, the picture smaller than the screen and placed off the corner, interlaced,
// one transparent index.
void write_placed_gif(const std::string& path) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(8, nullptr);
  for (int i = 0; i < 8; ++i) map->Colors[i] = GifColorType{uint8_t(i * 30), uint8_t(200 - i * 20), uint8_t(i * 7)};
  ASSERT_EQ(EGifPutScreenDesc(gif, 23, 19, 3, 0, nullptr), GIF_OK);
  GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, 5};
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), GIF_OK);
  ASSERT_EQ(EGifPutImageDesc(gif, 4, 3, 13, 11, true, map), GIF_OK);
  // Interlaced rows go in the file's order: every 8th from 0, every 8th from 4, every
  // 4th from 2, then the odd ones.
  const int first[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  GifPixelType line[13];
  for (int pass = 0; pass < 4; ++pass)
    for (int y = first[pass]; y < 11; y += step[pass]) {
      for (int x = 0; x < 13; ++x) line[x] = GifPixelType((x * 3 + y * 5) % 8);
      ASSERT_EQ(EGifPutLine(gif, line, 13), GIF_OK);
    }
  GifFreeMapObject(map);
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

// A 5 x 4 screen whose first picture, of `width` x `height` at (1, 1), runs far past it,
// followed by a second small picture.
void write_overflowing_gif(const std::string& path, int width, int height, bool interlaced) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(8, nullptr);
  for (int i = 0; i < 8; ++i) map->Colors[i] = GifColorType{uint8_t(i * 30), uint8_t(200 - i * 20), uint8_t(i * 7)};
  ASSERT_EQ(EGifPutScreenDesc(gif, 5, 4, 3, 0, map), GIF_OK);
  ASSERT_EQ(EGifPutImageDesc(gif, 1, 1, width, height, interlaced, nullptr), GIF_OK);
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {  // the order of the rows does not matter here
    for (int x = 0; x < width; ++x) line[size_t(x)] = GifPixelType((x * 3 + y * 5) % 8);
    ASSERT_EQ(EGifPutLine(gif, line.data(), width), GIF_OK);
  }
  ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, 2, 2, false, nullptr), GIF_OK);
  for (int y = 0; y < 2; ++y) ASSERT_EQ(EGifPutLine(gif, line.data(), 2), GIF_OK);
  GifFreeMapObject(map);
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

// A GIF of one picture coded here, so that its minimum code size and its tables can be
// what giflib will not write. `global`/`local`: red-green-blue triples, empty for none.
// `compress`: strings of the dictionary, as coders write; otherwise every index is its own
// code, with a clear code before the width would grow.
struct hand_gif {
  int width = 0, height = 0, min_bits = 8;
  std::vector<uint16_t> indices;  // rows top first, in the file's order when interlaced
  std::vector<uint8_t> global, local;
  bool interlaced = false, compress = true;
};

std::vector<uint8_t> lzw_blocks(const hand_gif& g) {
  const int clear = 1 << g.min_bits;
  int bits = g.min_bits + 1, next = clear + 2;
  std::vector<uint8_t> packed;
  uint32_t buffer = 0;
  int held = 0;
  auto emit = [&](int code) {
    buffer |= uint32_t(code) << held;
    held += bits;
    for (; held >= 8; held -= 8, buffer >>= 8) packed.push_back(uint8_t(buffer));
  };
  auto restart = [&] {
    bits = g.min_bits + 1;
    next = clear + 2;
  };
  emit(clear);
  std::map<std::pair<int, int>, int> strings;
  int w = g.indices[0];
  for (size_t k = 1; k < g.indices.size(); ++k) {
    const int c = g.indices[k];
    if (g.compress) {
      if (auto found = strings.find({w, c}); found != strings.end()) {
        w = found->second;
        continue;
      }
    }
    emit(w);
    // The decoder's dictionary is one code behind this one: it grows the width when it
    // has defined the last code of the current width.
    if (next < 4096 && (g.compress || next + 1 < (1 << bits))) {
      if (g.compress) strings[{w, c}] = next;
      if (++next > (1 << bits) && bits < 12) ++bits;
    } else {
      emit(clear);
      strings.clear();
      restart();
    }
    w = c;
  }
  emit(w);
  emit(clear + 1);
  if (held > 0) packed.push_back(uint8_t(buffer));
  std::vector<uint8_t> out{uint8_t(g.min_bits)};
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - at);
    out.push_back(uint8_t(n));
    out.insert(out.end(), packed.begin() + long(at), packed.begin() + long(at + n));
  }
  out.push_back(0);
  return out;
}

// The table's size field: 2^(field+1) entries.
uint8_t table_field(const std::vector<uint8_t>& table) {
  uint8_t f = 0;
  while ((size_t(2) << f) * 3 < table.size()) ++f;
  return f;
}

// The table as the file holds it: padded with black to its power of two.
std::vector<uint8_t> padded_table(std::vector<uint8_t> table) {
  table.resize((size_t(2) << table_field(table)) * 3, 0);
  return table;
}

// A file of the pictures, on the first one's screen and with its global table; with more
// than one, each picture follows a control block of 10 centiseconds.
std::vector<uint8_t> hand_gif_bytes(const std::vector<hand_gif>& pictures) {
  const hand_gif& f = pictures.front();
  std::vector<uint8_t> d = {'G', 'I', 'F', '8', '9', 'a', uint8_t(f.width), uint8_t(f.width >> 8),
                            uint8_t(f.height), uint8_t(f.height >> 8)};
  d.push_back(f.global.empty() ? 0 : uint8_t(0x80 | table_field(f.global)));
  d.push_back(0);
  d.push_back(0);
  if (!f.global.empty()) {
    const std::vector<uint8_t> t = padded_table(f.global);
    d.insert(d.end(), t.begin(), t.end());
  }
  for (const hand_gif& g : pictures) {
    if (pictures.size() > 1) d.insert(d.end(), {0x21, 0xF9, 4, 0, 10, 0, 0, 0});
    d.insert(d.end(), {',', 0, 0, 0, 0, uint8_t(g.width), uint8_t(g.width >> 8), uint8_t(g.height), uint8_t(g.height >> 8)});
    d.push_back(uint8_t((g.local.empty() ? 0 : 0x80 | table_field(g.local)) | (g.interlaced ? 0x40 : 0)));
    if (!g.local.empty()) {
      const std::vector<uint8_t> t = padded_table(g.local);
      d.insert(d.end(), t.begin(), t.end());
    }
    const std::vector<uint8_t> codes = lzw_blocks(g);
    d.insert(d.end(), codes.begin(), codes.end());
  }
  d.push_back(';');
  return d;
}
std::vector<uint8_t> hand_gif_bytes(const hand_gif& g) { return hand_gif_bytes(std::vector<hand_gif>{g}); }

std::vector<uint8_t> colour_table(int n) {
  std::vector<uint8_t> t;
  for (int i = 0; i < n; ++i) {
    t.push_back(uint8_t(i * 37));
    t.push_back(uint8_t(255 - i * 11));
    t.push_back(uint8_t(i * 101));
  }
  return t;
}

// Indices in runs and repeats, so that the dictionary's strings are used, below `n`.
std::vector<uint16_t> runs_of_indices(int width, int height, int n) {
  std::vector<uint16_t> v;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) v.push_back(uint16_t(((x / 3) * 7 + (y / 2) * 5 + (x * y) % 3) % n));
  return v;
}

}  // namespace

// ---------------------------------------------------------------- GIF

TEST(GifFile, FirstPictureDecodesAsImageMagickFlattensIt) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(61, 47));
  write_rgba_pam(dir.file("alpha.pam"), 61, 47);
  ASSERT_TRUE(run(std::string(convert_tool) + " -size 61x47 gradient:red-blue " + dir.file("second.ppm")));
  write_placed_gif(dir.file("placed.gif"));
  struct Case {
    const char* name;
    std::string make;  // convert's arguments up to the output, or empty for placed.gif
  } cases[] = {
      {"global palette", dir.file("base.ppm") + " -colors 200"},
      {"two colours", dir.file("base.ppm") + " -colors 2"},
      {"grey", dir.file("base.ppm") + " -colorspace Gray -colors 40"},
      {"interlaced", dir.file("base.ppm") + " -colors 100 -interlace GIF"},
      {"transparent index", dir.file("alpha.pam") + " -channel A -threshold 50% +channel -colors 60"},
      {"animation: its first picture", dir.file("base.ppm") + " -colors 50 " + dir.file("second.ppm") + " -colors 50"},
      {"local table, placed on a larger screen, interlaced, transparent", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir.file("placed.gif");
    if (!c.make.empty()) {
      file = dir.file("in.gif");
      ASSERT_TRUE(run(std::string(convert_tool) + " " + c.make + " GIF:" + file));
    }
    TBitmap b;
    load_picture(file, b, PictureKind::gif);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(max_difference(bitmap_rgb(b), reference_decode(file + "[0]", "-background white -flatten")), 0);
  }
}

// A first picture running far past its screen: what the screen shows is decoded and the
// rows below it are passed over (the picture after it is still counted); the same picture
// interlaced, whose rows past the screen come in every pass, is refused, as is one beyond
// the picture limit, before anything is decoded.
TEST(GifFile, PictureFarLargerThanItsScreenIsClippedOrRefused) {
  ScratchDir dir;
  write_overflowing_gif(dir.file("long.gif"), 300, 4000, false);
  TBitmap b;
  picture_info info;
  load_picture(dir.file("long.gif"), b, PictureKind::gif, &info);
  EXPECT_EQ(max_difference(bitmap_rgb(b), reference_decode(dir.file("long.gif") + "[0]", "-background white -flatten")), 0);
  EXPECT_EQ(b.Width(), 5);
  EXPECT_EQ(info.frames, 2);

  write_overflowing_gif(dir.file("interlaced.gif"), 300, 4000, true);
  expect_refused_and_untouched(decode_gif, read_bytes(dir.file("interlaced.gif")));
  // 65535 x 65535 announced on a 1 x 1 screen, with one block of data.
  std::vector<uint8_t> huge = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                               ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x04, 0x00, 0, ';'};
  expect_refused_and_untouched(decode_gif, huge);
}

TEST(GifFile, CodesOfNineToElevenBitsAndMissingTablesOpenWhereSafe) {
  ScratchDir dir;
  // Wide codes: compared with ImageMagick, which reads them (giflib refuses them).
  struct Wide {
    const char* name;
    int min_bits, colours;
    bool local, interlaced, compress;
  } wide[] = {
      {"11 bits, dictionary strings, global table of 256", 11, 256, false, false, true},
      {"11 bits, every index its own code, table of 4", 11, 4, false, false, false},
      {"11 bits, local table, interlaced", 11, 16, true, true, true},
      {"9 bits", 9, 200, false, false, true},
      {"10 bits, local table", 10, 64, true, false, true},
      {"8 bits, through giflib: the coder here is right", 8, 256, false, false, true},
  };
  for (const Wide& c : wide) {
    SCOPED_TRACE(c.name);
    hand_gif g;
    g.width = 45;
    g.height = 31;
    g.min_bits = c.min_bits;
    g.interlaced = c.interlaced;
    g.compress = c.compress;
    g.indices = runs_of_indices(g.width, g.height, c.colours);
    (c.local ? g.local : g.global) = colour_table(c.colours);
    const std::string file = dir.file("wide.gif");
    write_bytes(file, hand_gif_bytes(g));
    TBitmap b;
    load_picture(file, b, PictureKind::gif);
    EXPECT_EQ(max_difference(bitmap_rgb(b), reference_decode(file, "-background white -flatten")), 0);
  }
  {
    // Indices past the table read as black, as with narrower codes.
    hand_gif g;
    g.width = 3;
    g.height = 1;
    g.min_bits = 11;
    g.indices = {1, 300, 2047};
    g.global = colour_table(4);
    const std::vector<uint8_t> bytes = hand_gif_bytes(g);
    TBitmap b;
    decode_gif(bytes.data(), bytes.size(), b);
    EXPECT_EQ(bitmap_rgb(b).rgb, (std::vector<uint8_t>{37, 244, 101, 0, 0, 0, 0, 0, 0}));
  }
  // No table at all: a grey ramp from black to white over the indices the codes can hold.
  struct Bare {
    const char* name;
    int min_bits;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> greys;
  } bare[] = {
      {"2 bits: four greys", 2, {0, 1, 2, 3}, {0, 85, 170, 255}},
      {"8 bits: each index its own grey", 8, {0, 1, 128, 255}, {0, 1, 128, 255}},
      {"11 bits", 11, {0, 1, 1024, 2047}, {0, 0, 128, 255}},
  };
  for (const Bare& c : bare) {
    SCOPED_TRACE(c.name);
    hand_gif g;
    g.width = int(c.indices.size());
    g.height = 1;
    g.min_bits = c.min_bits;
    g.indices = c.indices;
    const std::vector<uint8_t> bytes = hand_gif_bytes(g);
    TBitmap b;
    decode_gif(bytes.data(), bytes.size(), b);
    std::vector<uint8_t> want;
    for (uint8_t grey : c.greys) want.insert(want.end(), {grey, grey, grey});
    EXPECT_EQ(bitmap_rgb(b).rgb, want);
  }
}

// The frames of an animation are read by the same code as the picture opening shows:
// wide codes and missing tables give each frame what that picture alone opens as.
TEST(GifFile, AnimationFramesOfWideCodesOrWithoutTablesAreThePicturesAsOpened) {
  auto picture = [](int min_bits, int colours, bool local, bool interlaced, int shift) {
    hand_gif g;
    g.width = 23;
    g.height = 17;
    g.min_bits = min_bits;
    g.interlaced = interlaced;
    g.indices = runs_of_indices(g.width, g.height, colours);
    for (uint16_t& i : g.indices) i = uint16_t((i + shift) % colours);
    if (local) g.local = colour_table(colours);
    return g;
  };
  auto with_global = [](hand_gif g, int colours) {
    g.global = colour_table(colours);
    return g;
  };
  struct Case {
    const char* name;
    std::vector<hand_gif> pictures;
  } cases[] = {
      {"no table, 2 bits", {picture(2, 4, false, false, 0), picture(2, 4, false, false, 1)}},
      {"no table, 11 bits", {picture(11, 2048, false, false, 0), picture(11, 2048, false, true, 700)}},
      {"11 bits, the file's table", {with_global(picture(11, 256, false, false, 0), 256), picture(11, 256, false, false, 9)}},
      {"9 and 10 bits, own tables, interlaced",
       {picture(9, 200, true, true, 0), picture(10, 64, true, false, 3), picture(9, 256, true, true, 5)}},
      {"8 bits then 11", {with_global(picture(8, 256, false, false, 0), 256), picture(11, 256, false, false, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = hand_gif_bytes(c.pictures);
    TBitmap first;
    picture_info info;
    decode_gif(bytes.data(), bytes.size(), first, max_picture_pixels, &info);
    EXPECT_EQ(info.frames, int(c.pictures.size()));
    animation a;
    decode_animation(bytes.data(), bytes.size(), a);
    ASSERT_EQ(a.frames.size(), c.pictures.size());
    for (size_t k = 0; k < c.pictures.size(); ++k) {
      SCOPED_TRACE(k);
      hand_gif alone = c.pictures[k];
      alone.global = c.pictures.front().global;
      const std::vector<uint8_t> one = hand_gif_bytes(alone);
      TBitmap opened, frame;
      decode_gif(one.data(), one.size(), opened);
      show_animation_frame(a, k, frame);
      EXPECT_EQ(bitmap_rgb(frame), bitmap_rgb(opened));
    }
  }
}

TEST(GifFile, FewColoursAreSavedExactly) {
  ScratchDir dir;
  for (int n : {1, 2, 3, 17, 256}) {
    SCOPED_TRACE(n);
    const RgbImage picture = picture_of_colours(45, 31, n);
    TBitmap b;
    set_bitmap_rgb(b, picture);
    const std::string file = dir.file("out.gif");
    save_picture(file, b, PictureKind::gif);
    const std::vector<uint8_t> d = read_bytes(file);
    ASSERT_GE(d.size(), 13u);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 6), "GIF89a");
    // The global table holds the smallest power of two that fits (two at least).
    int bits = 1;
    while ((1 << bits) < n) ++bits;
    EXPECT_EQ((d[10] & 7) + 1, bits);
    EXPECT_EQ(reference_decode(file), picture);
    TBitmap again;
    load_picture(file, again, PictureKind::gif);
    EXPECT_EQ(bitmap_rgb(again), picture);
  }
  // Every pixel format is saved as its colours.
  TBitmap eight;
  set_bitmap_rgb(eight, varied_picture(40, 30));
  eight.SetPixelFormat(pf8bit);
  TBitmap copy;
  copy.Assign(eight);
  copy.SetPixelFormat(pf24bit);
  save_picture(dir.file("eight.gif"), eight, PictureKind::gif);
  EXPECT_EQ(reference_decode(dir.file("eight.gif")), bitmap_rgb(copy));
}

// The picture's data is coded by our own dictionary coder: the file must be the very one
// giflib writes for the same colour table and indices, where the code widths grow, where
// the dictionary starts again and how the sub-blocks are cut.
TEST(GifFile, SavedFileIsTheOneGiflibWritesForTheSameIndices) {
  ScratchDir dir;
  struct Case {
    const char* what;
    int width, height, colours;
    uint32_t (*index)(int x, int y, uint32_t noise);
  } cases[] = {
      {"one pixel", 1, 1, 1, [](int, int, uint32_t) { return 0u; }},
      {"one long run", 2000, 9, 1, [](int, int, uint32_t) { return 0u; }},
      {"two colours in stripes", 301, 7, 2, [](int x, int, uint32_t) { return uint32_t(x / 5 % 2); }},
      {"seventeen colours", 45, 31, 17, [](int x, int y, uint32_t) { return uint32_t((x + 3 * y) % 17); }},
      {"noise of 256 colours", 700, 500, 256, [](int, int, uint32_t n) { return n >> 24; }},
      {"noise of 5 colours", 1000, 300, 5, [](int, int, uint32_t n) { return (n >> 16) % 5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Indices numbered in order of first appearance, as the saved table lists the colours.
    std::vector<uint8_t> indices(size_t(c.width) * size_t(c.height));
    std::vector<int> renumbered(256, -1);
    int next = 0;
    uint32_t noise = 12345;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        noise = noise * 1664525u + 1013904223u;
        int& n = renumbered[c.index(x, y, noise) % uint32_t(c.colours)];
        if (n < 0) n = next++;
        indices[size_t(y) * size_t(c.width) + size_t(x)] = uint8_t(n);
      }
    int bits = 1;
    while ((1 << bits) < next) ++bits;
    auto colour = [](int i) { return GifColorType{uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13)}; };
    RgbImage picture{c.width, c.height, {}};
    for (uint8_t i : indices) {
      const GifColorType k = colour(i);
      picture.rgb.insert(picture.rgb.end(), {k.Red, k.Green, k.Blue});
    }
    TBitmap b;
    set_bitmap_rgb(b, picture);
    save_picture(dir.file("ours.gif"), b, PictureKind::gif);

    int error = 0;
    GifFileType* gif = EGifOpenFileName(dir.file("giflib.gif").c_str(), false, &error);
    ASSERT_NE(gif, nullptr);
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    for (int i = 0; i < (1 << bits); ++i) map->Colors[i] = i < next ? colour(i) : GifColorType{0, 0, 0};
    ASSERT_EQ(EGifPutScreenDesc(gif, c.width, c.height, bits, 0, map), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, c.width, c.height, false, nullptr), GIF_OK);
    for (int y = 0; y < c.height; ++y)
      ASSERT_EQ(EGifPutLine(gif, &indices[size_t(y) * size_t(c.width)], c.width), GIF_OK);
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);

    EXPECT_TRUE(read_bytes(dir.file("ours.gif")) == read_bytes(dir.file("giflib.gif")));
  }
}

TEST(GifFile, ManyColoursAreDitheredToAPaletteThatKeepsTheLocalColour) {
  ScratchDir dir;
  const RgbImage picture = smooth_picture(160, 120);
  TBitmap b;
  set_bitmap_rgb(b, picture);
  const std::string file = dir.file("out.gif");
  save_picture(file, b, PictureKind::gif);
  const RgbImage saved = reference_decode(file);
  TBitmap again;
  load_picture(file, again, PictureKind::gif);
  EXPECT_EQ(bitmap_rgb(again), saved);
  std::vector<uint32_t> colours;
  EXPECT_FALSE(distinct_colours(b, 256, colours));
  EXPECT_TRUE(distinct_colours(again, 256, colours));
  // Error diffusion keeps the mean of every small square close to the original's, far
  // closer than the spacing of 256 colours spread over the whole cube (about 40 levels).
  const std::vector<double> want = local_means(picture, 4), got = local_means(saved, 4);
  double worst = 0, total = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    worst = std::max(worst, std::fabs(want[i] - got[i]));
    total += std::fabs(want[i] - got[i]);
  }
  EXPECT_LT(total / double(want.size()), 2.0);
  EXPECT_LT(worst, 20.0);
}

TEST(GifFile, ReducedPaletteFindsTheClustersOfAPicture) {
  // Eight tight clusters of colours: eight entries must land on their means.
  RgbImage img{64, 64, std::vector<uint8_t>(64 * 64 * 3)};
  const uint8_t centres[8][3] = {{20, 20, 20}, {230, 30, 30}, {30, 230, 30}, {30, 30, 230},
                                 {230, 230, 30}, {30, 230, 230}, {230, 30, 230}, {220, 220, 220}};
  for (int i = 0; i < 64 * 64; ++i)
    for (int c = 0; c < 3; ++c) img.rgb[size_t(i) * 3 + size_t(c)] = uint8_t(centres[i % 8][c] + (i / 8) % 5 - 2);
  TBitmap b;
  set_bitmap_rgb(b, img);
  const std::vector<uint32_t> palette = reduced_palette(b, 8);
  ASSERT_EQ(palette.size(), 8u);
  for (const auto& centre : centres) {
    bool found = false;
    for (uint32_t p : palette)
      found = found || (std::abs(int(p >> 16) - centre[0]) <= 1 && std::abs(int(p >> 8 & 255) - centre[1]) <= 1 &&
                        std::abs(int(p & 255) - centre[2]) <= 1);
    EXPECT_TRUE(found) << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
  }
}

TEST(GifFile, DamagedFilesFailAndLeaveTheBitmapAlone) {
  ScratchDir dir;
  TBitmap picture;
  set_bitmap_rgb(picture, varied_picture(61, 47));
  picture.SetPixelFormat(pf8bit);
  save_picture(dir.file("ok.gif"), picture, PictureKind::gif);
  const std::vector<uint8_t> ok = read_bytes(dir.file("ok.gif"));
  auto with_screen = [&](unsigned w, unsigned h) {
    std::vector<uint8_t> d = ok;
    d[6] = uint8_t(w);
    d[7] = uint8_t(w >> 8);
    d[8] = uint8_t(h);
    d[9] = uint8_t(h >> 8);
    return d;
  };
  // Header, screen descriptor, 256-entry table, then the picture's descriptor.
  const size_t descriptor = 13 + 3 * 256;
  ASSERT_EQ(ok[descriptor], ',');
  auto without_table = ok;
  without_table[10] &= 0x7F;
  hand_gif wide;
  wide.width = 20;
  wide.height = 10;
  wide.min_bits = 11;
  wide.global = colour_table(4);
  wide.indices = runs_of_indices(wide.width, wide.height, 4);
  const std::vector<uint8_t> eleven_bits = hand_gif_bytes(wide);
  wide.min_bits = 12;
  const std::vector<uint8_t> twelve_bits = hand_gif_bytes(wide);
  // Clear (2048), then 2060 where only the 2048 single indices exist so far, then the end.
  std::vector<uint8_t> eleven_bits_undefined(eleven_bits.begin(), eleven_bits.begin() + 13 + 12 + 10);
  eleven_bits_undefined.insert(eleven_bits_undefined.end(), {11, 5, 0x00, 0xC8, 0x80, 0x01, 0x08, 0, ';'});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"signature only", std::vector<uint8_t>(ok.begin(), ok.begin() + 6)},
      {"not a GIF", {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0}},
      {"cut in the table", std::vector<uint8_t>(ok.begin(), ok.begin() + 200)},
      {"cut in the data", std::vector<uint8_t>(ok.begin(), ok.begin() + long(ok.size() / 2))},
      {"no picture before the end", [&] {
         std::vector<uint8_t> d(ok.begin(), ok.begin() + long(descriptor));
         d.push_back(';');
         return d;
       }()},
      {"a screen without a table, then nothing", std::vector<uint8_t>(without_table.begin(), without_table.begin() + 13)},
      {"codes of 12 bits at the start: no room for the picture's own", twelve_bits},
      {"11-bit codes cut short", std::vector<uint8_t>(eleven_bits.begin(), eleven_bits.end() - 12)},
      {"11-bit codes naming a string not yet made", eleven_bits_undefined},
      {"65535 x 65535 screen", with_screen(65535, 65535)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused_and_untouched(decode_gif, c.bytes);
  }
}

// ---------------------------------------------------------------- WebP

TEST(WebpFile, LossyLosslessAlphaAndAnimationDecodeAsDwebpGivesThemOnWhite) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(61, 47));
  write_rgba_pam(dir.file("alpha.pam"), 61, 47);
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " " + dir.file("base.png")));
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("alpha.pam") + " " + dir.file("alpha.png")));
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " -colors 50 -size 61x47 gradient:red-blue -colors 50 " +
                  dir.file("anim.gif")));
  struct Case {
    const char* name;
    std::string make;
    const char* chunk;
  } cases[] = {
      {"lossy", "cwebp -quiet -q 80 " + dir.file("base.png"), "VP8 "},
      {"lossless", "cwebp -quiet -lossless " + dir.file("base.png"), "VP8L"},
      {"lossy with alpha", "cwebp -quiet -q 70 " + dir.file("alpha.png"), "ALPH"},
      {"lossless with alpha", "cwebp -quiet -lossless -exact " + dir.file("alpha.png"), "VP8L"},
      {"animation: its first frame", "gif2webp -quiet " + dir.file("anim.gif"), "ANMF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file("in.webp");
    ASSERT_TRUE(run(c.make + " -o " + file));
    EXPECT_TRUE(contains(read_bytes(file), c.chunk));
    TBitmap b;
    load_picture(file, b, PictureKind::webp);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    // dwebp decodes an animation's first frame only when it is alone: the animated case
    // compares with the GIF it was made from (gif2webp is lossless).
    RgbImage expected;
    if (std::string(c.chunk) == "ANMF") {
      expected = reference_decode(dir.file("anim.gif") + "[0]", "-background white -flatten");
    } else {
      ASSERT_TRUE(run("dwebp -quiet -pam " + file + " -o " + dir.file("ref.pam")));
      expected = reference_decode(dir.file("ref.pam"), "-background white -flatten");
    }
    EXPECT_EQ(max_difference(bitmap_rgb(b), expected), 0);
  }
}

TEST(WebpFile, FewColoursAreSavedLosslessOthersLossyAtQuality90) {
  ScratchDir dir;
  struct Case {
    const char* name;
    RgbImage picture;
    bool lossless;
  } cases[] = {
      {"256 colours", picture_of_colours(45, 31, 256), true},
      {"257 colours", picture_of_colours(45, 31, 257), false},
      {"a smooth picture", smooth_picture(96, 64), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    set_bitmap_rgb(b, c.picture);
    EXPECT_EQ(webp_saves_lossless(b), c.lossless);
    const std::string file = dir.file("out.webp");
    save_picture(file, b, PictureKind::webp);
    const std::vector<uint8_t> d = read_bytes(file);
    EXPECT_EQ(contains(d, "VP8L"), c.lossless);
    EXPECT_EQ(contains(d, "VP8 "), !c.lossless);
    ASSERT_TRUE(run("dwebp -quiet -ppm " + file + " -o " + dir.file("ref.ppm")));
    const RgbImage theirs = read_ppm(dir.file("ref.ppm"));
    TBitmap again;
    load_picture(file, again, PictureKind::webp);
    EXPECT_EQ(bitmap_rgb(again), theirs);
    if (c.lossless) {
      EXPECT_EQ(theirs, c.picture);
    }
  }
  // Quality 90: the same picture through cwebp at 90 gives the very same bytes of
  // picture data (cwebp's other settings are the library's defaults, as ours are).
  TBitmap smooth;
  set_bitmap_rgb(smooth, smooth_picture(96, 64));
  save_picture(dir.file("ours.webp"), smooth, PictureKind::webp);
  write_ppm(dir.file("smooth.ppm"), smooth_picture(96, 64));
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("smooth.ppm") + " " + dir.file("smooth.png")));
  ASSERT_TRUE(run("cwebp -quiet -q 90 " + dir.file("smooth.png") + " -o " + dir.file("theirs.webp")));
  EXPECT_EQ(read_bytes(dir.file("ours.webp")), read_bytes(dir.file("theirs.webp")));
}

TEST(WebpFile, DamagedFilesFailAndLeaveTheBitmapAlone) {
  ScratchDir dir;
  TBitmap picture;
  set_bitmap_rgb(picture, varied_picture(61, 47));
  save_picture(dir.file("lossy.webp"), picture, PictureKind::webp);
  picture.SetPixelFormat(pf8bit);
  save_picture(dir.file("lossless.webp"), picture, PictureKind::webp);
  const std::vector<uint8_t> lossy = read_bytes(dir.file("lossy.webp")), lossless = read_bytes(dir.file("lossless.webp"));
  // A lossless header: 14 bits each of width − 1 and height − 1 after the signature byte.
  auto huge = lossless;
  ASSERT_EQ(huge[20], 0x2F);
  huge[21] = 0xFF;
  huge[22] = 0xFF;
  huge[23] = 0xFF;
  huge[24] = uint8_t((huge[24] & 0xF0) | 0x0F);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"RIFF header only", std::vector<uint8_t>(lossy.begin(), lossy.begin() + 12)},
      {"not a WebP", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"lossy cut in the data", std::vector<uint8_t>(lossy.begin(), lossy.begin() + long(lossy.size() / 2))},
      {"lossless cut in the data", std::vector<uint8_t>(lossless.begin(), lossless.begin() + long(lossless.size() / 2))},
      {"16384 x 16384 claimed", huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused_and_untouched(decode_webp, c.bytes);
  }
  // Too large for the format: refused while saving, nothing written.
  TBitmap wide;
  wide.SetSize(16384, 1);
  EXPECT_THROW(save_picture(dir.file("wide.webp"), wide, PictureKind::webp), EBitmapError);
  EXPECT_FALSE(file_exists(dir.file("wide.webp")));
}

// A photograph of thousands of colours opened from a lossless WebP and saved as WebP stays
// lossless and exact; opened from a lossy one (or from another format) it is coded lossy.
TEST(WebpFile, APictureFromALosslessFileIsSavedLossless) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(61, 47));
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " " + dir.file("base.png")));
  ASSERT_TRUE(run("cwebp -quiet -lossless " + dir.file("base.png") + " -o " + dir.file("lossless.webp")));
  ASSERT_TRUE(run("cwebp -quiet -q 90 " + dir.file("base.png") + " -o " + dir.file("lossy.webp")));
  struct Case {
    const char* source;
    bool lossless;
  } cases[] = {{"lossless.webp", true}, {"lossy.webp", false}, {"base.png", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TBitmap b;
    picture_info source;
    load_picture(dir.file(c.source), b, &source);
    const std::string out = dir.file("saved.webp");
    save_document_picture(out, b, PictureKind::webp, source);
    EXPECT_EQ(capture("webpinfo " + out + " 2>&1").find("Format: Lossless") != std::string::npos, c.lossless);
    TBitmap again;
    load_picture(out, again, PictureKind::webp);
    if (c.lossless) {
      EXPECT_EQ(bitmap_rgb(again), bitmap_rgb(b));
    }
  }
}

// ---------------------------------------------------------------- TIFF

TEST(TiffFile, EveryKindAndCompressionDecodesAsImageMagickFlattensIt) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(61, 47));
  write_rgba_pam(dir.file("alpha.pam"), 61, 47);
  const std::string base = dir.file("base.ppm"), alpha = dir.file("alpha.pam");
  struct Case {
    const char* name;
    std::string options;
    const char* scheme;  // as tiffinfo names it
    int tolerance;       // JPEG's colour conversion and alpha rounding differ by one at most
  } cases[] = {
      {"rgb, none", base + " -compress None", "None", 0},
      {"rgb, LZW", base + " -compress LZW", "LZW", 0},
      {"rgb, Deflate", base + " -compress Zip", "AdobeDeflate", 0},
      {"rgb, PackBits", base + " -compress RLE", "PackBits", 0},
      {"rgb, JPEG", base + " -compress JPEG -quality 90", "JPEG", 1},
      {"rgb, tiles", base + " -compress LZW -define tiff:tile-geometry=16x16", "LZW", 0},
      {"rgb, several strips", base + " -compress None -define tiff:rows-per-strip=5", "None", 0},
      {"rgba", alpha + " -compress LZW", "LZW", 1},
      {"rgba, tiles", alpha + " -compress Zip -define tiff:tile-geometry=16x16", "AdobeDeflate", 1},
      {"grey", base + " -colorspace Gray -compress LZW", "LZW", 0},
      {"grey, JPEG", base + " -colorspace Gray -compress JPEG", "JPEG", 1},
      {"palette", base + " -colors 100 -type Palette -compress LZW", "LZW", 0},
      {"palette, PackBits", base + " -colors 16 -type Palette -compress RLE", "PackBits", 0},
      {"two pages: the first", base + " -compress LZW " + dir.file("alpha.pam"), "LZW", 0},
      {"rgb, 16 bits", base + " -depth 16 -compress Zip", "AdobeDeflate", 0},
      {"rgba, 16 bits in planes", alpha + " -depth 16 -interlace plane -compress LZW", "LZW", 1},
      {"rgba in planes, tiles", alpha + " -interlace plane -compress LZW -define tiff:tile-geometry=16x16", "LZW", 1},
      {"grey, 4 bits", base + " -colorspace Gray -depth 4 -compress None", "None", 0},
      {"grey, 16 bits", base + " -colorspace Gray -depth 16 -compress LZW", "LZW", 0},
      {"cmyk", base + " -colorspace CMYK -compress LZW", "LZW", 0},
      {"cmyk, 16 bits", base + " -colorspace CMYK -depth 16 -compress LZW", "LZW", 1},
      {"cmyk, 12 bits", base + " -colorspace CMYK -depth 12 -compress LZW", "LZW", 1},
      {"rgba, 12 bits", alpha + " -depth 12 -compress Zip", "AdobeDeflate", 1},
      {"float, 32 bits", base + " -define quantum:format=floating-point -depth 32 -compress Zip", "AdobeDeflate", 0},
      {"float, 64 bits", base + " -define quantum:format=floating-point -depth 64 -compress LZW", "LZW", 0},
      {"YCbCr, through the library's RGBA reader", base + " -colorspace YCbCr -compress None", "None", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file("in.tif");
    ASSERT_TRUE(run(std::string(convert_tool) + " " + c.options + " TIFF:" + file + " 2>/dev/null"));
    EXPECT_NE(capture("tiffinfo " + file + " 2>/dev/null").find(std::string("Compression Scheme: ") + c.scheme),
              std::string::npos);
    TBitmap b;
    load_picture(file, b, PictureKind::tiff);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_LE(max_difference(bitmap_rgb(b), reference_decode(file + "[0]", "-background white -flatten")), c.tolerance);
  }
}

// Every Orientation value turns the stored rows upright, as ImageMagick's -auto-orient
// turns the same file.
TEST(TiffFile, EveryOrientationComesOutUprightAsImageMagickTurnsIt) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(29, 17));  // not square: the transposes show
  const char* names[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                         "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(names[orientation - 1]);
    const std::string file = dir.file("o.tif");
    ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " -orient " + names[orientation - 1] +
                    " -compress LZW -define tiff:rows-per-strip=5 TIFF:" + file));
    EXPECT_EQ(capture(std::string(identify_tool) + " -format %[orientation] " + file), names[orientation - 1]);
    TBitmap b;
    load_picture(file, b, PictureKind::tiff);
    const RgbImage expected = reference_decode(file, "-auto-orient");
    EXPECT_EQ(b.Width(), orientation >= 5 ? 17 : 29);
    EXPECT_EQ(max_difference(bitmap_rgb(b), expected), 0);
  }
}

// A page stored bottom-up (or turned any other way) in one, two or three strips: every
// row lands where its orientation puts it, wherever its strip starts, in strips read
// row by row as in tiles and in planes.
TEST(TiffFile, PagesInOneTwoOrThreeStripsComeOutUprightInEveryOrientation) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(13, 9));
  const char* names[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                         "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  struct Layout {
    const char* name;
    const char* options;
  } layouts[] = {
      {"1 strip", "-define tiff:rows-per-strip=9"},
      {"2 strips", "-define tiff:rows-per-strip=5"},
      {"3 strips", "-define tiff:rows-per-strip=3"},
      {"3 strips in planes", "-define tiff:rows-per-strip=3 -interlace plane"},
      {"2 rows of tiles", "-define tiff:tile-geometry=16x16 -resize 13x20!"},
  };
  for (const Layout& layout : layouts)
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::string(layout.name) + ", " + names[orientation - 1]);
      const std::string file = dir.file("o.tif");
      ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " " + layout.options + " -orient " +
                      names[orientation - 1] + " -compress LZW TIFF:" + file));
      TBitmap b;
      load_picture(file, b, PictureKind::tiff);
      EXPECT_EQ(max_difference(bitmap_rgb(b), reference_decode(file, "-auto-orient")), 0);
    }
}

// A page whose one tile is far larger than the page is refused before the tile is
// decoded; a tile a little larger than a small page (a common writer's habit) is read.
TEST(TiffFile, TileFarLargerThanItsPageIsRefused) {
  // Little-endian, one directory: 1 × 1 RGB, 8 bits, uncompressed, one tile of side
  // `tile` whose bytes follow the directory (all white, as many as the file holds).
  auto page = [](uint32_t tile, size_t tile_bytes) {
    std::vector<uint8_t> d = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const uint16_t count = 10;
    const uint32_t data_at = 8 + 2 + count * 12 + 4 + 6;
    auto put16 = [&](uint32_t v) { d.push_back(uint8_t(v)), d.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t n, uint32_t value) {
      put16(tag), put16(type), put32(n);
      if (type == 3 && n == 1) put16(value), put16(0);
      else put32(value);
    };
    put16(count);
    entry(256, 4, 1, 1);                     // width
    entry(257, 4, 1, 1);                     // length
    entry(258, 3, 3, data_at - 6);           // bits per sample: 8, 8, 8 (just before the tile)
    entry(259, 3, 1, 1);                     // no compression
    entry(262, 3, 1, 2);                     // RGB
    entry(277, 3, 1, 3);                     // three samples
    entry(322, 4, 1, tile);                  // tile width
    entry(323, 4, 1, tile);                  // tile length
    entry(324, 4, 1, data_at);               // tile offset
    entry(325, 4, 1, uint32_t(tile) * tile * 3);  // tile bytes
    put32(0);
    for (int i = 0; i < 3; ++i) put16(8);
    d.resize(d.size() + tile_bytes, 0xFF);
    return d;
  };
  TBitmap b;
  const std::vector<uint8_t> small = page(32, 32 * 32 * 3);
  decode_tiff(small.data(), small.size(), b);
  EXPECT_EQ(bitmap_rgb(b).rgb, std::vector<uint8_t>({255, 255, 255}));
  expect_refused_and_untouched(decode_tiff, page(16384, 4096));
}

TEST(TiffFile, SavedFileIsLzwRgbAndReadsBack) {
  ScratchDir dir;
  TBitmap b;
  set_bitmap_rgb(b, varied_picture(61, 47));
  b.SetPixelFormat(pf16bit);  // any pixel format is saved as its colours
  TBitmap copy;
  copy.Assign(b);
  copy.SetPixelFormat(pf24bit);
  const std::string file = dir.file("out.tiff");
  save_picture(file, b, PictureKind::tiff);
  const std::string info = capture("tiffinfo " + file + " 2>&1");
  for (const char* line : {"Image Width: 61 Image Length: 47", "Bits/Sample: 8", "Compression Scheme: LZW",
                           "Photometric Interpretation: RGB color", "Samples/Pixel: 3"})
    EXPECT_NE(info.find(line), std::string::npos) << line << " in\n" << info;
  EXPECT_EQ(reference_decode(file), bitmap_rgb(copy));
  TBitmap again;
  load_picture(file, again, PictureKind::tiff);
  EXPECT_EQ(bitmap_rgb(again), bitmap_rgb(copy));
}

// A page of L*a*b* samples written with libtiff: every L from 0 to 100 in 16 steps
// against a and b from -128 to 112 in steps of 16 (4096 pixels, 64 a row), as the
// encoding stores them (`bits` 8 or 16; `photometric` CIELab with signed a and b, or
// ICCLab with them offset by half the range). With `l_only`, one sample: L alone; with
// `white`, a WhitePoint tag of that chromaticity.
void write_lab_tiff(const std::string& path, uint16_t photometric, int bits, bool l_only = false,
                    const float* white = nullptr) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  const int samples = l_only ? 1 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 64);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  if (white) TIFFSetField(tif, TIFFTAG_WHITEPOINT, white);
  const bool offset = photometric == PHOTOMETRIC_ICCLAB;
  std::vector<uint8_t> row(64 * samples * bits / 8);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int i = y * 64 + x, l8 = (i / 256) * 17, a = (i / 16 % 16) * 16 - 128, b = (i % 16) * 16 - 128;
      const int v[3] = {bits == 8 ? l8 : l8 * 257, (offset ? a + 128 : a & 0xFF) << (bits - 8),
                        (offset ? b + 128 : b & 0xFF) << (bits - 8)};
      for (int s = 0; s < samples; ++s) {
        if (bits == 8) row[size_t(x * samples + s)] = uint8_t(v[s]);
        else reinterpret_cast<uint16_t*>(row.data())[x * samples + s] = uint16_t(v[s]);
      }
    }
    ASSERT_GE(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 0);
  }
  TIFFClose(tif);
}

// L*a*b* pages taken from D50 (what writers mean when they give no other white, as ICC
// profiles do) to sRGB through the Bradford adaptation, checked against lcms2's own TIFF
// converter (tificc), which follows the same definition (and ignores a WhitePoint tag). ImageMagick is no reference
// here: it takes the values as relative to D65 and moves a and b by half a unit, so its
// white is 254,255,254 and its saturated blues land up to 148 levels away; libtiff's
// RGBA reader skips the adaptation (white 255,252,222). tificc keeps 16-bit samples to
// about 8-bit precision, so the fixture's values are whole units of a and b; it refuses
// ICCLab pages, which must come out as the CIELab page of the same values.
TEST(TiffFile, LabPagesComeOutAsLittleCmsConvertsThemFromD50) {
  ScratchDir dir;
  const std::string reference_in = dir.file("cielab8.tif"), reference_out = dir.file("reference.tif");
  write_lab_tiff(reference_in, PHOTOMETRIC_CIELAB, 8);
  ASSERT_TRUE(run("tificc -t1 -c0 -w8 '-i*Lab2' " + reference_in + " " + reference_out + " >/dev/null 2>&1"));
  const RgbImage want = reference_decode(reference_out);
  struct Case {
    const char* name;
    uint16_t photometric;
    int bits;
  } cases[] = {{"CIELab, 8 bits", PHOTOMETRIC_CIELAB, 8},
               {"CIELab, 16 bits", PHOTOMETRIC_CIELAB, 16},
               {"ICCLab, 8 bits", PHOTOMETRIC_ICCLAB, 8},
               {"ICCLab, 16 bits", PHOTOMETRIC_ICCLAB, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file("lab.tif");
    write_lab_tiff(file, c.photometric, c.bits);
    if (c.photometric == PHOTOMETRIC_CIELAB && c.bits == 16) {
      ASSERT_TRUE(run("tificc -t1 -c0 -w8 '-i*Lab2' " + file + " " + reference_out + " >/dev/null 2>&1"));
      EXPECT_EQ(reference_decode(reference_out), want) << "tificc reads the 16-bit page as the 8-bit one";
    }
    TBitmap b;
    load_picture(file, b, PictureKind::tiff);
    const RgbImage got = bitmap_rgb(b);
    EXPECT_LE(max_difference(got, want), 1);
    // a = b = 0 is grey at every L, white at L 100; a page of L alone gives the same greys.
    TBitmap l_only;
    write_lab_tiff(file, c.photometric, c.bits, true);
    load_picture(file, l_only, PictureKind::tiff);
    const RgbImage greys = bitmap_rgb(l_only);
    for (int l = 0; l < 16; ++l) {
      SCOPED_TRACE("L step " + std::to_string(l));
      const size_t at = size_t(l * 256 + 8 * 16 + 8) * 3;
      const uint8_t* p = &got.rgb[at];
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
      if (l == 15) {
        EXPECT_EQ(p[0], 255);
      }
      for (int k = 0; k < 3; ++k) EXPECT_EQ(greys.rgb[at + size_t(k)], p[0]);
    }
  }
  // A page that names its white (ImageMagick writes D65) is taken from that white: lcms2
  // turns each value into XYZ of that white, adapts it to D50 (Bradford) and converts it
  // to sRGB. Values outside sRGB are left out: most at low L and high chroma are no colour
  // at all, and lcms2's XYZ input clips them its own way. (ImageMagick itself is no
  // reference here either: it moves a and b by half a unit, up to 15 levels away.)
  const float d65[2] = {0.3127f, 0.329f};
  const std::string tagged = dir.file("d65.tif");
  write_lab_tiff(tagged, PHOTOMETRIC_CIELAB, 16, false, d65);
  const cmsCIExyY white_xyY{d65[0], d65[1], 1.0};
  cmsCIEXYZ white;
  cmsxyY2XYZ(&white, &white_xyY);
  cmsHPROFILE xyz = cmsCreateXYZProfile(), srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(xyz, TYPE_XYZ_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(t, nullptr);
  TBitmap b;
  load_picture(tagged, b, PictureKind::tiff);
  RgbImage got = bitmap_rgb(b), expected = got;
  int compared = 0;
  for (int i = 0; i < 64 * 64; ++i) {
    const cmsCIELab v{(i / 256) * 17 * 100.0 / 255, (i / 16 % 16) * 16 - 128.0, (i % 16) * 16 - 128.0};
    cmsCIEXYZ relative, adapted;
    cmsLab2XYZ(&white, &relative, &v);
    cmsAdaptToIlluminant(&adapted, &white, cmsD50_XYZ(), &relative);
    uint8_t rgb[3];
    cmsDoTransform(t, &adapted, rgb, 1);
    if (std::min({rgb[0], rgb[1], rgb[2]}) == 0 || std::max({rgb[0], rgb[1], rgb[2]}) == 255) continue;
    std::copy(rgb, rgb + 3, &expected.rgb[size_t(i) * 3]);
    ++compared;
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(xyz);
  cmsCloseProfile(srgb);
  EXPECT_GT(compared, 400);  // the grid is mostly outside sRGB
  EXPECT_LE(max_difference(got, expected), 1);
  EXPECT_GT(max_difference(bitmap_rgb(b), want), 20) << "the white named makes a difference";
}

TEST(TiffFile, DamagedFilesFailAndLeaveTheBitmapAlone) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(61, 47));
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " -compress LZW TIFF:" + dir.file("lzw.tif")));
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " -compress JPEG TIFF:" + dir.file("jpeg.tif")));
  const std::vector<uint8_t> lzw = read_bytes(dir.file("lzw.tif")), jpeg = read_bytes(dir.file("jpeg.tif"));
  // ImageMagick puts the pixels first and the directory after them.
  auto directory_of = [](const std::vector<uint8_t>& d) { return d[4] | d[5] << 8 | d[6] << 16 | size_t(d[7]) << 24; };
  auto pixels_cut = [&](const std::vector<uint8_t>& d) {
    std::vector<uint8_t> cut = d;
    for (size_t i = 8; i < directory_of(d) && i < cut.size(); ++i) cut[i] = 0;
    return cut;
  };
  // A directory of one entry: a width of 2^30 by 2^30 lines (a classic TIFF, little-endian).
  std::vector<uint8_t> huge = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0,
                               0, 1, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0x40,
                               1, 1, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0x40,
                               0, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(lzw.begin(), lzw.begin() + 8)},
      {"not a TIFF", {'I', 'I', 43, 0, 8, 0, 0, 0}},
      {"LZW data zeroed", pixels_cut(lzw)},
      {"JPEG data zeroed", pixels_cut(jpeg)},
      {"directory cut off", std::vector<uint8_t>(lzw.begin(), lzw.begin() + long(directory_of(lzw) + 2 + 12 * 3))},
      {"2^30 x 2^30 claimed", huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused_and_untouched(decode_tiff, c.bytes);
  }
}
