// What each decoder reports of a file beyond the 8-bit picture it gives: transparency
// really used, the frames of an animation, the pages, samples of more than 8 bits and
// whether the coding keeps every value. Files are made at test time by the reference
// tools (and giflib for the GIF details they do not control); a few are made by hand
// where the point is a detail no tool writes on demand.
#include <gtest/gtest.h>

#include <functional>
#include <zlib.h>

#include <gif_lib.h>

#include "image/picture_codecs.h"
#include "image/picture_file.h"
#include "support/picture_test_support.h"

using namespace picture_test;

namespace {

// A PAM of the varied picture with an alpha channel: every pixel opaque but one, whose
// alpha is `one_alpha`.
void write_pam(const std::string& path, int width, int height, uint8_t one_alpha) {
  const RgbImage rgb = varied_picture(width, height);
  const std::string head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::vector<uint8_t> d(head.begin(), head.end());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgb.rgb[(size_t(y) * width + x) * 3];
      d.insert(d.end(), p, p + 3);
      d.push_back(x == width / 2 && y == height - 1 ? one_alpha : 255);
    }
  write_bytes(path, d);
}

// A GIF of `frames` pictures of 8 colours, whose control blocks name `transparent` as
// the transparent index (-1: none); the pixels use that index only when `used`.
void write_gif(const std::string& path, int frames, int transparent, bool used) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(8, nullptr);
  for (int i = 0; i < 8; ++i) map->Colors[i] = GifColorType{uint8_t(i * 30), uint8_t(200 - i * 20), uint8_t(i * 7)};
  ASSERT_EQ(EGifPutScreenDesc(gif, 12, 9, 3, 0, map), GIF_OK);
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 10, transparent};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, 12, 9, false, nullptr), GIF_OK);
    GifPixelType line[12];
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 12; ++x) {
        int i = (x + y + f) % 8;
        if (i == transparent && !(used && x == 5 && y == 4)) i = (i + 1) % 8;
        if (used && x == 5 && y == 4) i = transparent;
        line[x] = GifPixelType(i);
      }
      ASSERT_EQ(EGifPutLine(gif, line, 12), GIF_OK);
    }
  }
  GifFreeMapObject(map);
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

// `png` with an animation control chunk (acTL) announcing `frames` put after its header:
// what an animated PNG looks like to a reader that shows only its first picture.
std::vector<uint8_t> with_animation_chunk(std::vector<uint8_t> png, uint32_t frames) {
  uint8_t chunk[20] = {0, 0, 0, 8, 'a', 'c', 'T', 'L'};
  for (int i = 0; i < 4; ++i) chunk[8 + i] = uint8_t(frames >> (24 - 8 * i));  // then 0 plays: for ever
  const uint32_t crc = uint32_t(crc32(0, chunk + 4, 12));
  for (int i = 0; i < 4; ++i) chunk[16 + i] = uint8_t(crc >> (24 - 8 * i));
  png.insert(png.begin() + 8 + 25, chunk, chunk + sizeof chunk);  // after the signature and IHDR
  return png;
}

struct held {
  PictureKind kind;
  bool has_alpha;
  int frames, pages, bits_per_sample;
  bool lossless;
};

std::string describe(const picture_info& i) {
  return "kind " + std::to_string(int(i.kind)) + ", alpha " + std::to_string(i.has_alpha) + ", frames " +
         std::to_string(i.frames) + ", pages " + std::to_string(i.pages) + ", bits " +
         std::to_string(i.bits_per_sample) + ", lossless " + std::to_string(i.lossless);
}

void expect_holds(const picture_info& info, const held& h) {
  EXPECT_EQ(info.kind, h.kind) << describe(info);
  EXPECT_EQ(info.has_alpha, h.has_alpha) << describe(info);
  EXPECT_EQ(info.frames, h.frames) << describe(info);
  EXPECT_EQ(info.pages, h.pages) << describe(info);
  EXPECT_EQ(info.bits_per_sample, h.bits_per_sample) << describe(info);
  EXPECT_EQ(info.lossless, h.lossless) << describe(info);
}

}  // namespace

TEST(FileContents, EachDecoderTellsWhatTheFileHoldsBeyondItsPicture) {
  ScratchDir dir;
  const std::string im = convert_tool;
  write_ppm(dir.file("base.ppm"), varied_picture(37, 23));
  write_ppm(dir.file("second.ppm"), varied_picture(37, 23));
  write_pam(dir.file("alpha.pam"), 37, 23, 254);
  write_pam(dir.file("clear.pam"), 37, 23, 0);
  write_pam(dir.file("opaque.pam"), 37, 23, 255);
  const std::string base = dir.file("base.ppm"), alpha = dir.file("alpha.pam"), opaque = dir.file("opaque.pam"),
                    clear = dir.file("clear.pam");
  const PictureKind png = PictureKind::png, gif = PictureKind::gif, webp = PictureKind::webp,
                    tiff = PictureKind::tiff, bmp = PictureKind::bmp, jpeg = PictureKind::jpeg;
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const std::string& out)> make;
    held expected;
  };
  auto tool = [&](const std::string& command) {
    return [command](const std::string& out) { ASSERT_TRUE(run(command + out)); };
  };
  const Case cases[] = {
      {"RGB PNG", "a.png", tool(im + " " + base + " PNG24:"), {png, false, 1, 1, 8, true}},
      {"RGBA PNG, one pixel not quite opaque", "a.png", tool(im + " " + alpha + " PNG32:"), {png, true, 1, 1, 8, true}},
      {"RGBA PNG, every pixel opaque", "a.png", tool(im + " " + opaque + " PNG32:"), {png, false, 1, 1, 8, true}},
      {"palette PNG with a transparent entry used", "a.png",
       tool(im + " " + clear + " -colors 60 PNG8:"), {png, true, 1, 1, 8, true}},
      {"16-bit PNG", "a.png", tool(im + " " + base + " -depth 16 PNG48:"), {png, false, 1, 1, 16, true}},
      {"16-bit RGBA PNG", "a.png", tool(im + " " + alpha + " -depth 16 PNG64:"), {png, true, 1, 1, 16, true}},
      {"animated PNG: the frames announced", "a.png",
       [&](const std::string& out) {
         ASSERT_TRUE(run(im + " " + base + " PNG24:" + dir.file("still.png")));
         write_bytes(out, with_animation_chunk(read_bytes(dir.file("still.png")), 4));
       },
       {png, false, 4, 1, 8, true}},
      {"GIF", "a.gif", [](const std::string& out) { write_gif(out, 1, -1, false); }, {gif, false, 1, 1, 8, true}},
      {"GIF whose transparent index is used", "a.gif", [](const std::string& out) { write_gif(out, 1, 3, true); },
       {gif, true, 1, 1, 8, true}},
      {"GIF whose transparent index no pixel uses", "a.gif", [](const std::string& out) { write_gif(out, 1, 3, false); },
       {gif, false, 1, 1, 8, true}},
      {"GIF of five frames", "a.gif", [](const std::string& out) { write_gif(out, 5, -1, false); },
       {gif, false, 5, 1, 8, true}},
      {"lossy WebP", "a.webp",
       [&](const std::string& out) {
         ASSERT_TRUE(run(im + " " + base + " PNG24:" + dir.file("b.png")));
         ASSERT_TRUE(run("cwebp -quiet -q 80 " + dir.file("b.png") + " -o " + out));
       },
       {webp, false, 1, 1, 8, false}},
      {"lossless WebP with transparency", "a.webp",
       [&](const std::string& out) {
         ASSERT_TRUE(run(im + " " + alpha + " PNG32:" + dir.file("t.png")));
         ASSERT_TRUE(run("cwebp -quiet -lossless -exact " + dir.file("t.png") + " -o " + out));
       },
       {webp, true, 1, 1, 8, true}},
      {"animated WebP of three frames", "a.webp",
       [&](const std::string& out) {
         write_gif(dir.file("anim.gif"), 3, -1, false);
         ASSERT_TRUE(run("gif2webp -quiet " + dir.file("anim.gif") + " -o " + out));
       },
       {webp, false, 3, 1, 8, true}},  // as its first frame is coded
      {"TIFF, LZW", "a.tif", tool(im + " " + base + " -compress LZW TIFF:"), {tiff, false, 1, 1, 8, true}},
      {"TIFF, JPEG", "a.tif", tool(im + " " + base + " -compress JPEG TIFF:"), {tiff, false, 1, 1, 8, false}},
      {"TIFF with transparency", "a.tif", tool(im + " " + alpha + " -compress LZW TIFF:"), {tiff, true, 1, 1, 8, true}},
      {"TIFF of three pages", "a.tif", tool(im + " " + base + " " + dir.file("second.ppm") + " " + base + " TIFF:"),
       {tiff, false, 1, 3, 8, true}},
      {"16-bit TIFF", "a.tif", tool(im + " " + base + " -depth 16 TIFF:"), {tiff, false, 1, 1, 16, true}},
      {"24-bit BMP", "a.bmp", tool(im + " " + base + " BMP3:"), {bmp, false, 1, 1, 8, true}},
      {"32-bit BMP with an alpha mask, one pixel not opaque", "a.bmp", tool(im + " " + alpha + " BMP:"),
       {bmp, true, 1, 1, 8, true}},
      {"JPEG", "a.jpg", [&](const std::string& out) { ASSERT_TRUE(run("cjpeg -outfile " + out + " " + base)); },
       {jpeg, false, 1, 1, 8, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.file);
    c.make(file);
    TBitmap b;
    picture_info info;
    info.frames = info.pages = 99;  // whatever was there before is replaced
    ASSERT_NO_THROW(load_picture(file, b, &info));
    expect_holds(info, c.expected);
    // PNG has two readers; both tell the same.
    if (c.expected.kind == png) {
      const std::vector<uint8_t> bytes = read_bytes(file);
      for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct reader" : "libpng");
        picture_info again;
        decode_png_as(bytes.data(), bytes.size(), b, default_max_pixels, direct, &again);
        expect_holds(again, c.expected);
      }
    }
  }
}

// A BMP whose 32-bit pixels carry an alpha mask that says nothing is transparent, and
// one whose pixels leave the mask's bits clear in one pixel: made by hand, since the
// point is the header's mask as the file states it.
TEST(FileContents, BmpAlphaCountsOnlyThroughTheFilesMask) {
  auto put32 = [](std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
  };
  auto bmp = [&](uint32_t compression, uint32_t alpha_mask, uint8_t fourth_byte_of_one_pixel) {
    const int w = 3, h = 2;
    std::vector<uint8_t> d(14 + 108 + size_t(w) * h * 4, 0);
    d[0] = 'B', d[1] = 'M';
    put32(d, 2, uint32_t(d.size()));
    put32(d, 10, 14 + 108);
    put32(d, 14, 108);
    put32(d, 18, w);
    put32(d, 22, h);
    d[26] = 1, d[28] = 32;
    put32(d, 30, compression);
    put32(d, 54, 0xFF0000), put32(d, 58, 0xFF00), put32(d, 62, 0xFF), put32(d, 66, alpha_mask);
    for (size_t p = 0; p < size_t(w) * h; ++p) {
      uint8_t* px = &d[14 + 108 + 4 * p];
      px[0] = uint8_t(p * 40), px[1] = 100, px[2] = 200, px[3] = p == 4 ? fourth_byte_of_one_pixel : 0xFF;
    }
    return d;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    bool has_alpha;
  } cases[] = {
      {"bit fields, alpha mask, every pixel opaque", bmp(3, 0xFF000000, 0xFF), false},
      {"bit fields, alpha mask, one pixel at 128", bmp(3, 0xFF000000, 128), true},
      {"no compression, the standard alpha mask, one pixel at 0", bmp(0, 0xFF000000, 0), true},
      {"bit fields without an alpha mask: the fourth byte is no alpha", bmp(3, 0, 0), false},
      {"an alpha mask over a colour's bits is no alpha", bmp(3, 0x00FF0000, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    picture_info info;
    decode_bmp(c.file.data(), c.file.size(), b, default_max_pixels, &info);
    EXPECT_EQ(info.has_alpha, c.has_alpha);
    EXPECT_EQ(b.Width(), 3);
  }
}
