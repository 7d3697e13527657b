// JPEG and PNG through their libraries: decoding matches libjpeg-turbo's djpeg and
// ImageMagick, encoding writes what the program promises (baseline quality 90, 8-bit RGB
// PNG), and damaged files fail without touching the destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <jpeglib.h>
#include <zlib.h>

#include "effects/effect_support.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"
#include "support/picture_test_support.h"

using namespace picture_test;

namespace {

const std::string djpeg = "djpeg";
const std::string cjpeg = "cjpeg";



// Writes a PAM with an alpha channel (8 or 16 bits): colours from the varied picture,
// alpha running through fully transparent, fully opaque and everything between.
void write_rgba_pam(const std::string& path, int width, int height, bool sixteen) {
  RgbImage rgb = varied_picture(width, height);
  std::string head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                     "\nDEPTH 4\nMAXVAL " + (sixteen ? "65535" : "255") + "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  std::vector<uint8_t> d(head.begin(), head.end());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgb.rgb[(size_t(y) * width + x) * 3];
      unsigned alpha16 = x < 3 ? 0 : x > width - 4 ? 65535 : unsigned((x * 2731 + y * 977) % 65536);
      for (int c = 0; c < 4; ++c) {
        unsigned v16 = c < 3 ? unsigned(p[c]) * 257 ^ unsigned((x * 31 + y * 17 + c * 5) % 251) : alpha16;
        if (sixteen) {
          d.push_back(uint8_t(v16 >> 8));
          d.push_back(uint8_t(v16));
        } else {
          d.push_back(uint8_t(c < 3 ? p[c] : alpha16 >> 8));
        }
      }
    }
  write_bytes(path, d);
}

// IHDR fields of a PNG file: bit depth, colour type, interlace method.
struct Ihdr {
  int depth, type, interlace;
  bool operator==(const Ihdr& o) const { return depth == o.depth && type == o.type && interlace == o.interlace; }
};
Ihdr ihdr_of(const std::vector<uint8_t>& d) { return {d[24], d[25], d[28]}; }
bool has_chunk(const std::vector<uint8_t>& d, const char* name) {
  return std::search(d.begin(), d.end(), name, name + 4) != d.end();
}

// Start-of-frame markers of a JPEG file.
bool has_marker(const std::vector<uint8_t>& d, uint8_t marker) {
  for (size_t i = 0; i + 1 < d.size(); ++i)
    if (d[i] == 0xFF && d[i + 1] == marker) return true;
  return false;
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

// ---------------------------------------------------------------- JPEG

TEST(JpegFile, DecodesLikeDjpeg) {
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {
      {"baseline 4:2:0", "-quality 85"},
      {"4:4:4", "-quality 95 -sample 1x1"},
      {"4:2:2", "-sample 2x1"},
      {"progressive", "-progressive"},
      {"restart markers", "-restart 1"},
      {"arithmetic coding", "-arithmetic"},
      {"optimised tables", "-optimize"},
      {"greyscale", "-grayscale"},
      {"RGB without YCbCr", "-rgb"},
  };
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(61, 47));  // not a multiple of any block size
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir.file("in.jpg");
    ASSERT_TRUE(run(cjpeg + " " + c.options + " -outfile " + file + " " + dir.file("base.ppm")));
    ASSERT_TRUE(run(djpeg + " -rgb -pnm -outfile " + dir.file("ref.ppm") + " " + file));
    TBitmap b;
    load_picture(file, b, PictureKind::jpeg);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(bitmap_rgb(b), read_ppm(dir.file("ref.ppm")));
  }
}

TEST(JpegFile, CmykWithAdobeMarkerDecodesAsImageMagickDoes) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(61, 47));
  std::string file = dir.file("cmyk.jpg");
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " -colorspace CMYK -quality 95 " + file));
  ASSERT_EQ(capture(std::string(identify_tool) + " -format %[colorspace] " + file), "CMYK");
  TBitmap b;
    load_picture(file, b, PictureKind::jpeg);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  // ImageMagick works at 16 bits per channel and rounds once more.
  EXPECT_LE(max_difference(bitmap_rgb(b), reference_decode(file, "-colorspace sRGB")), 1);
}

// CMYK stored the plain way (no Adobe marker, 0 = no ink): written here through libjpeg.
TEST(JpegFile, PlainCmykDecodes) {
  const int w = 8, h = 8;
  std::vector<uint8_t> cmyk(size_t(w) * h * 4);
  for (int i = 0; i < w * h; ++i) {  // flat 8 x 8 block: exact after compression at 100
    cmyk[4 * i] = 0;        // no cyan: red full
    cmyk[4 * i + 1] = 255;  // full magenta: no green
    cmyk[4 * i + 2] = 51;   // a fifth of yellow
    cmyk[4 * i + 3] = 0;    // no black
  }
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&c, &out, &out_size);
  c.image_width = w, c.image_height = h, c.input_components = 4, c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, JCS_CMYK);
  c.write_Adobe_marker = FALSE;
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  for (int y = 0; y < h; ++y) {
    JSAMPROW row = &cmyk[size_t(y) * w * 4];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> file(out, out + out_size);
  jpeg_destroy_compress(&c);
  free(out);

  TBitmap b;
  decode_jpeg(file.data(), file.size(), b);
  RgbImage rgb = bitmap_rgb(b);
  // red = 255 × (1 − 0), green = 255 × (1 − 1), blue = 255 × (1 − 0.2) = 204
  EXPECT_NEAR(rgb.rgb[0], 255, 1);
  EXPECT_NEAR(rgb.rgb[1], 0, 1);
  EXPECT_NEAR(rgb.rgb[2], 204, 1);
}

// What cjpeg writes at quality 90 from these pixels.
std::vector<uint8_t> cjpeg_bytes(const ScratchDir& dir, const RgbImage& pixels) {
  write_ppm(dir.file("in.ppm"), pixels);
  EXPECT_TRUE(run(cjpeg + " -quality 90 -outfile " + dir.file("cjpeg.jpg") + " " + dir.file("in.ppm")));
  return read_bytes(dir.file("cjpeg.jpg"));
}

TEST(JpegFile, SavedFileIsBaselineQuality90AndReadsBack) {
  ScratchDir dir;
  TBitmap b;
  set_bitmap_rgb(b, varied_picture(61, 47));
  std::string file = dir.file("out.jpg");
  save_picture(file, b, PictureKind::jpeg);
  std::vector<uint8_t> d = read_bytes(file);
  EXPECT_TRUE(has_marker(d, 0xC0));   // baseline frame
  EXPECT_FALSE(has_marker(d, 0xC2));  // not progressive
  EXPECT_EQ(capture(std::string(identify_tool) + " -format %Q " + file), "90");
  EXPECT_EQ(capture(std::string(identify_tool) + " -format %[jpeg:sampling-factor] " + file), "2x2,1x1,1x1");
  EXPECT_EQ(capture(std::string(identify_tool) + " -format %[colorspace] " + file), "sRGB");
  // The same bytes cjpeg writes at quality 90 from the same pixels.
  EXPECT_EQ(d, cjpeg_bytes(dir, varied_picture(61, 47)));
  // Read back: what djpeg reads, and near the original.
  ASSERT_TRUE(run(djpeg + " -pnm -outfile " + dir.file("ref.ppm") + " " + file));
  TBitmap again;
    load_picture(file, again, PictureKind::jpeg);
  EXPECT_EQ(bitmap_rgb(again), read_ppm(dir.file("ref.ppm")));
}

// At every size (edges that stop inside a block, a 2 x 2 chroma square or a 16-row group)
// and for every colour (random bytes reach the extremes of the conversion), the file is
// cjpeg's to the byte.
TEST(JpegFile, SavedFilesOfEveryShapeAreWhatCjpegWrites) {
  const int sizes[][2] = {{1, 1}, {2, 2}, {3, 1}, {1, 3}, {8, 8}, {15, 15}, {16, 16}, {17, 17},
                          {31, 33}, {61, 47}, {1601, 19}, {5, 200}, {33, 160}};
  ScratchDir dir;
  uint32_t seed = 99;
  for (const auto& size : sizes) {
    for (bool noise : {false, true}) {
      SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]) + (noise ? " noise" : " varied"));
      RgbImage pixels = varied_picture(size[0], size[1]);
      if (noise)
        for (uint8_t& v : pixels.rgb) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
      TBitmap b;
      set_bitmap_rgb(b, pixels);
      save_picture(dir.file("ours.jpg"), b, PictureKind::jpeg);
      EXPECT_TRUE(read_bytes(dir.file("ours.jpg")) == cjpeg_bytes(dir, pixels));
    }
  }
}

namespace {

// encode_jpeg_as's bytes: in one libjpeg call (strip_rows 0) or in strips.
std::vector<uint8_t> jpeg_bytes(const TBitmap& b, int strip_rows) {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  std::unique_ptr<char, void (*)(void*)> owned(nullptr, std::free);
  try {
    encode_jpeg_as(b, f, strip_rows);
  } catch (...) {
    std::fclose(f);
    owned.reset(data);
    throw;
  }
  std::fclose(f);
  owned.reset(data);
  return std::vector<uint8_t>(data, data + size);
}

// Pictures that stress the coder in different ways.
enum class Content { varied, grain, noise, flat, block_checks, pixel_checks };

RgbImage picture_of(Content c, int width, int height) {
  RgbImage img;
  img.width = width, img.height = height;
  img.rgb.assign(size_t(width) * height * 3, 0);
  const RgbImage varied = varied_picture(std::max(width, 2), std::max(height, 2));
  uint32_t seed = 7;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &img.rgb[(size_t(y) * width + x) * 3];
      for (int ch = 0; ch < 3; ++ch) {
        switch (c) {
          case Content::varied: p[ch] = varied.rgb[(size_t(y) * varied.width + x) * 3 + ch]; break;
          // Smooth shading with a little grain, as in photographs: scattered small
          // coefficients after runs of zeros of every length.
          case Content::grain:
            p[ch] = uint8_t(std::clamp(int(128 + 100 * std::sin(0.05 * x * (ch + 1) + 0.03 * y)) +
                                           int((seed = seed * 1103515245u + 12345u) >> 29) - 4, 0, 255));
            break;
          case Content::noise: p[ch] = uint8_t((seed = seed * 1103515245u + 12345u) >> 24); break;
          case Content::flat: p[ch] = uint8_t(90 + 40 * ch); break;
          // Black and white 8 x 8 blocks: DC differences of the largest size quality 90 has.
          case Content::block_checks: p[ch] = ((x / 8 + y / 8) & 1) ? 255 : 0; break;
          // Alternate pixels: only the highest frequencies, after long runs of zeros.
          case Content::pixel_checks: p[ch] = ((x + y) & 1) ? 255 : 0; break;
        }
      }
    }
  return img;
}

}  // namespace

// Large pictures are coded in strips on every thread and the strips joined: whatever the
// shape and the strip height (strips of one MCU, a last strip of 1 to 15 rows, pictures one
// MCU wide), the bytes are those of one libjpeg call and of cjpeg.
TEST(JpegFile, StripsJoinToTheBytesOfOneCall) {
  struct Case {
    int width, height, strip_rows;
  };
  const Case cases[] = {{61, 47, 16}, {17, 33, 16}, {1, 40, 16},  {16, 16, 16}, {8, 50, 32},
                        {333, 100, 48}, {40, 64, 16}, {7, 1, 16}, {100, 37, 20}};
  ScratchDir dir;
  for (const Case& c : cases)
    for (Content content : {Content::varied, Content::grain, Content::noise, Content::flat, Content::block_checks,
                            Content::pixel_checks}) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in strips of " +
                   std::to_string(c.strip_rows) + ", content " + std::to_string(int(content)));
      const RgbImage pixels = picture_of(content, c.width, c.height);
      TBitmap b;
      set_bitmap_rgb(b, pixels);
      const std::vector<uint8_t> strips = jpeg_bytes(b, c.strip_rows);
      EXPECT_TRUE(strips == jpeg_bytes(b, 0));
      EXPECT_TRUE(strips == cjpeg_bytes(dir, pixels));
    }
}

// Every pixel format goes through the strips as through one call, and so does a picture
// whose strips are joined one after the other on a single thread.
TEST(JpegFile, StripsOfEveryPixelFormatAndThreadCount) {
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf32bit}) {
    SCOPED_TRACE(TBitmap::BitsPerPixel(f));
    TBitmap b;
    set_bitmap_rgb(b, varied_picture(61, 47));
    b.SetPixelFormat(f);
    EXPECT_TRUE(jpeg_bytes(b, 16) == jpeg_bytes(b, 0));
  }
  {
    SCOPED_TRACE("grey palette");
    TBitmap b;
    set_bitmap_rgb(b, picture_of(Content::noise, 45, 70));
    b.SetPixelFormat(pf8bit);
    std::vector<uint32_t> greys(256);
    for (uint32_t i = 0; i < 256; ++i) greys[i] = i * 0x010101u;
    b.SetPalette(greys);
    EXPECT_TRUE(jpeg_bytes(b, 16) == jpeg_bytes(b, 0));
  }
  TBitmap b;
  set_bitmap_rgb(b, picture_of(Content::noise, 90, 300));
  const std::vector<uint8_t> one_call = jpeg_bytes(b, 0);
  for (int threads : {1, 2, 0}) {
    SCOPED_TRACE(threads);
    effects::set_worker_limit(threads);
    EXPECT_TRUE(jpeg_bytes(b, 16) == one_call);
    effects::set_worker_limit(0);
  }
}

// A picture large enough to be coded in strips by the program's own choice.
TEST(JpegFile, ALargeSavedPictureIsStillWhatCjpegWrites) {
  ScratchDir dir;
  const RgbImage pixels = picture_of(Content::varied, 1100, 700);
  TBitmap b;
  set_bitmap_rgb(b, pixels);
  save_picture(dir.file("ours.jpg"), b, PictureKind::jpeg);
  EXPECT_TRUE(read_bytes(dir.file("ours.jpg")) == cjpeg_bytes(dir, pixels));
}

TEST(JpegPng, EveryPixelFormatEncodesAsItsTwentyFourBitCopy) {
  ScratchDir dir;
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf32bit}) {
    SCOPED_TRACE(TBitmap::BitsPerPixel(f));
    TBitmap b;
    set_bitmap_rgb(b, varied_picture(61, 47));
    b.SetPixelFormat(f);
    TBitmap copy;
    copy.Assign(b);
    copy.SetPixelFormat(pf24bit);
    for (PictureKind kind : {PictureKind::jpeg, PictureKind::png}) {
      save_picture(dir.file("a"), b, kind);
      save_picture(dir.file("b"), copy, kind);
      EXPECT_EQ(read_bytes(dir.file("a")), read_bytes(dir.file("b")));
    }
  }
}

TEST(JpegFile, DamagedFilesFailAndLeaveTheBitmapAlone) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(61, 47));
  ASSERT_TRUE(run(cjpeg + " -outfile " + dir.file("ok.jpg") + " " + dir.file("base.ppm")));
  ASSERT_TRUE(run(cjpeg + " -progressive -outfile " + dir.file("progressive.jpg") + " " + dir.file("base.ppm")));
  const std::vector<uint8_t> ok = read_bytes(dir.file("ok.jpg"));
  const std::vector<uint8_t> progressive = read_bytes(dir.file("progressive.jpg"));
  ASSERT_TRUE(run(cjpeg + " -arithmetic -outfile " + dir.file("arithmetic.jpg") + " " + dir.file("base.ppm")));
  ASSERT_TRUE(run(cjpeg + " -arithmetic -progressive -outfile " + dir.file("arithmetic_p.jpg") + " " + dir.file("base.ppm")));
  const std::vector<uint8_t> arithmetic = read_bytes(dir.file("arithmetic.jpg"));
  const std::vector<uint8_t> arithmetic_p = read_bytes(dir.file("arithmetic_p.jpg"));
  // The frame header's height and width sit 5 and 7 bytes after the SOF0 marker.
  auto huge = ok;
  for (size_t i = 0; i + 1 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = huge[i + 7] = 0xFF;
      huge[i + 6] = huge[i + 8] = 0xF0;
      break;
    }
  auto ended = [](std::vector<uint8_t> bytes) {  // an end marker after the cut
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    return bytes;
  };
  // A progressive file stopped right before its last scan (at the last start-of-scan).
  std::vector<uint8_t> without_last_scan;
  for (size_t i = progressive.size() - 2; i > 0 && without_last_scan.empty(); --i)
    if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) without_last_scan.assign(progressive.begin(), progressive.begin() + long(i));
  ASSERT_FALSE(without_last_scan.empty());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"cut in the data, then an end marker", ended(std::vector<uint8_t>(ok.begin(), ok.begin() + long(ok.size() / 2)))},
      {"cut in its last bytes of data", std::vector<uint8_t>(ok.begin(), ok.end() - 6)},
      {"progressive cut in the data, then an end marker",
       ended(std::vector<uint8_t>(progressive.begin(), progressive.begin() + long(progressive.size() * 2 / 3)))},
      {"progressive without its last scan", without_last_scan},
      {"start marker only", {0xFF, 0xD8}},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
      {"cut in the header", std::vector<uint8_t>(ok.begin(), ok.begin() + 100)},
      {"cut in the data", std::vector<uint8_t>(ok.begin(), ok.begin() + long(ok.size() / 2))},
      {"progressive cut in the data", std::vector<uint8_t>(progressive.begin(), progressive.begin() + long(progressive.size() * 2 / 3))},
      {"65520 x 65520 claimed", huge},
      {"arithmetic cut in the data", std::vector<uint8_t>(arithmetic.begin(), arithmetic.begin() + long(arithmetic.size() / 2))},
      {"arithmetic progressive cut in the data",
       std::vector<uint8_t>(arithmetic_p.begin(), arithmetic_p.begin() + long(arithmetic_p.size() * 2 / 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused_and_untouched(decode_jpeg, c.bytes);
  }
}

// Cameras and downloads cut short often leave a file whole but for its end marker.
TEST(JpegFile, AFileLackingOnlyItsEndMarkerOpensWhole) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(61, 47));
  for (const char* options : {"", "-progressive", "-restart 1", "-arithmetic", "-arithmetic -progressive"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(run(cjpeg + " " + options + " -outfile " + dir.file("ok.jpg") + " " + dir.file("base.ppm")));
    const std::vector<uint8_t> ok = read_bytes(dir.file("ok.jpg"));
    ASSERT_EQ(ok[ok.size() - 2], 0xFF);
    ASSERT_EQ(ok[ok.size() - 1], 0xD9);
    TBitmap whole, cut;
    decode_jpeg(ok.data(), ok.size(), whole);
    ASSERT_NO_THROW(decode_jpeg(ok.data(), ok.size() - 2, cut));
    EXPECT_EQ(bitmap_rgb(cut), bitmap_rgb(whole));
  }
}

// ---------------------------------------------------------------- PNG

TEST(PngFile, EveryColourTypeAndDepthDecodesAsImageMagickFlattensIt) {
  struct Case {
    const char* name;
    const char* source;   // base.ppm, grey.pgm, alpha.pam or alpha16.pam
    const char* options;  // for convert
    Ihdr ihdr;
    bool transparency_chunk;
  } cases[] = {
      {"grey 1", "base.ppm", "-colorspace Gray -threshold 50% -define png:bit-depth=1 -define png:color-type=0", {1, 0, 0}, false},
      {"grey 2", "base.ppm", "-colorspace Gray -posterize 4 -define png:bit-depth=2 -define png:color-type=0", {2, 0, 0}, false},
      {"grey 4", "base.ppm", "-colorspace Gray -posterize 16 -define png:bit-depth=4 -define png:color-type=0", {4, 0, 0}, false},
      {"grey 8", "base.ppm", "-colorspace Gray -define png:bit-depth=8 -define png:color-type=0", {8, 0, 0}, false},
      {"grey 16", "alpha16.pam", "-alpha off -colorspace Gray -define png:bit-depth=16 -define png:color-type=0", {16, 0, 0}, false},
      {"rgb 8", "base.ppm", "-define png:bit-depth=8 -define png:color-type=2", {8, 2, 0}, false},
      {"rgb 16", "alpha16.pam", "-alpha off -define png:bit-depth=16 -define png:color-type=2", {16, 2, 0}, false},
      {"palette 1", "base.ppm", "-colors 2 -depth 1 -define png:color-type=3", {1, 3, 0}, false},
      {"palette 2", "base.ppm", "-colors 3 -define png:color-type=3", {2, 3, 0}, false},
      {"palette 4", "base.ppm", "+dither -colors 16 -define png:color-type=3", {4, 3, 0}, false},
      {"palette 8", "base.ppm", "-colors 200 -define png:bit-depth=8 -define png:color-type=3", {8, 3, 0}, false},
      {"palette with tRNS", "alpha.pam", "-colors 60 PNG8", {8, 3, 0}, true},
      {"grey with tRNS", "base.ppm", "-colorspace Gray -transparent black -define png:bit-depth=8 -define png:color-type=0", {8, 0, 0}, true},
      {"rgb with tRNS", "base.ppm", "-transparent white -define png:bit-depth=8 -define png:color-type=2", {8, 2, 0}, true},
      {"grey alpha 8", "alpha.pam", "-colorspace Gray -define png:bit-depth=8 -define png:color-type=4", {8, 4, 0}, false},
      {"grey alpha 16", "alpha16.pam", "-colorspace Gray -define png:bit-depth=16 -define png:color-type=4", {16, 4, 0}, false},
      {"rgba 8", "alpha.pam", "-define png:bit-depth=8 -define png:color-type=6", {8, 6, 0}, false},
      {"rgba 16", "alpha16.pam", "-define png:bit-depth=16 -define png:color-type=6", {16, 6, 0}, false},
      {"interlaced rgb 8", "base.ppm", "-interlace PNG -define png:color-type=2", {8, 2, 1}, false},
      {"interlaced rgba 16", "alpha16.pam", "-interlace PNG -define png:bit-depth=16 -define png:color-type=6", {16, 6, 1}, false},
      {"interlaced palette 4", "base.ppm", "-interlace PNG +dither -colors 16 -define png:color-type=3", {4, 3, 1}, false},
      {"interlaced grey alpha 8", "alpha.pam", "-interlace PNG -colorspace Gray -define png:color-type=4", {8, 4, 1}, false},
  };
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(61, 47));
  write_rgba_pam(dir.file("alpha.pam"), 61, 47, false);
  write_rgba_pam(dir.file("alpha16.pam"), 61, 47, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir.file("in.png");
    std::string options = c.options, coder = "PNG";
    if (options.size() > 5 && options.compare(options.size() - 5, 5, " PNG8") == 0) {
      coder = "PNG8";  // palette with binary transparency
      options.resize(options.size() - 5);
    }
    ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file(c.source) + " " + options + " " + coder + ":" + file + " 2>/dev/null"));
    std::vector<uint8_t> d = read_bytes(file);
    EXPECT_TRUE(ihdr_of(d) == c.ihdr) << ihdr_of(d).depth << " " << ihdr_of(d).type << " " << ihdr_of(d).interlace;
    EXPECT_EQ(has_chunk(d, "tRNS"), c.transparency_chunk);
    TBitmap b;
    load_picture(file, b, PictureKind::png);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    RgbImage expected = reference_decode(file, "-background white -flatten");
    EXPECT_EQ(max_difference(bitmap_rgb(b), expected), 0);
  }
}

TEST(PngFile, SavedFileIsEightBitRgbAndReadsBack) {
  ScratchDir dir;
  TBitmap b;
  set_bitmap_rgb(b, varied_picture(61, 47));
  std::string file = dir.file("out.png");
  save_picture(file, b, PictureKind::png);
  std::vector<uint8_t> d = read_bytes(file);
  EXPECT_TRUE(ihdr_of(d) == (Ihdr{8, 2, 0}));
  EXPECT_EQ(reference_decode(file), varied_picture(61, 47));
  TBitmap again;
    load_picture(file, again, PictureKind::png);
  EXPECT_EQ(bitmap_rgb(again), varied_picture(61, 47));
}

// The coder cuts the rows into bands of about a megabyte compressed apart: pictures of one
// band, of one row, of odd widths, and of several bands (wide rows, or narrow rows
// thousands to a band) all read back exactly, by us and by ImageMagick, from 24 and 32 bits.
TEST(PngFile, SavedPicturesOfEveryShapeReadBackExactly) {
  // Ramps, noise and flat runs, so that every filter wins somewhere; any size from 1 x 1.
  auto shape_picture = [](int width, int height) {
    RgbImage img;
    img.width = width;
    img.height = height;
    img.rgb.resize(size_t(width) * height * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &img.rgb[(size_t(y) * width + x) * 3];
        noise = noise * 1103515245u + 12345u;
        const int region = (x / 16 + y / 16) % 3;
        p[0] = region == 0 ? 90 : uint8_t(x * 3 + y);
        p[1] = region == 1 ? uint8_t(noise >> 24) : uint8_t(y * 2 + (x >> 2));
        p[2] = uint8_t((x ^ y) + (region == 2 ? int(noise >> 28) : 0));
      }
    return img;
  };
  struct Case {
    int width, height;
    bool several_bands;
  };
  const Case cases[] = {{1, 1, false}, {7, 1, false}, {3001, 1, false}, {2, 3, false},  {61, 47, false},
                        {1001, 1200, true}, {100, 16000, true},
                        // rows filtered in pieces: within one band, then one band for two rows
                        {70001, 3, false}, {150000, 7, true}};
  ScratchDir dir;
  for (const Case& c : cases) {
    for (TPixelFormat format : {pf24bit, pf32bit}) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (format == pf32bit ? " 32" : " 24"));
      const RgbImage pixels = shape_picture(c.width, c.height);
      TBitmap b;
      set_bitmap_rgb(b, pixels);
      b.SetPixelFormat(format);
      ASSERT_EQ(bitmap_rgb(b), pixels);
      const std::string file = dir.file("shape.png");
      save_picture(file, b, PictureKind::png);
      const std::vector<uint8_t> d = read_bytes(file);
      EXPECT_TRUE(ihdr_of(d) == (Ihdr{8, 2, 0}));
      // Each band is a chunk of its own.
      size_t idat = 0;
      for (size_t at = 8; at + 8 <= d.size(); at += 12 + (size_t(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3]))
        idat += std::memcmp(&d[at + 4], "IDAT", 4) == 0;
      EXPECT_EQ(idat > 1, c.several_bands) << idat;
      if (c.width <= 16384) {  // ImageMagick's policy here refuses wider pictures
        EXPECT_EQ(reference_decode(file), pixels);
      } else {
        TBitmap through_libpng;
        decode_png_as(d.data(), d.size(), through_libpng, default_max_pixels, false);
        EXPECT_EQ(bitmap_rgb(through_libpng), pixels);
      }
      TBitmap again;
      load_picture(file, again, PictureKind::png);
      EXPECT_EQ(bitmap_rgb(again), pixels);
    }
  }
}

TEST(PngFile, DamagedFilesFailAndLeaveTheBitmapAlone) {
  ScratchDir dir;
  // Our own file: IHDR, IDAT, IEND and nothing else, so the offsets below are known.
  TBitmap picture;
  set_bitmap_rgb(picture, varied_picture(61, 47));
  save_picture(dir.file("ok.png"), picture, PictureKind::png);
  const std::vector<uint8_t> ok = read_bytes(dir.file("ok.png"));
  // IHDR: width at 16, height at 20, its CRC at 29 over bytes 12..28.
  auto with_size = [&](uint32_t w, uint32_t h) {
    std::vector<uint8_t> d = ok;
    for (int i = 0; i < 4; ++i) {
      d[16 + i] = uint8_t(w >> (24 - 8 * i));
      d[20 + i] = uint8_t(h >> (24 - 8 * i));
    }
    uint32_t crc = uint32_t(crc32(0, &d[12], 17));
    for (int i = 0; i < 4; ++i) d[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return d;
  };
  auto flipped = [&](size_t at) {
    std::vector<uint8_t> d = ok;
    d[at] ^= 0x40;
    return d;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"signature only", std::vector<uint8_t>(ok.begin(), ok.begin() + 8)},
      {"not a PNG", flipped(1)},
      {"cut in the header", std::vector<uint8_t>(ok.begin(), ok.begin() + 20)},
      {"cut in the data", std::vector<uint8_t>(ok.begin(), ok.begin() + long(ok.size() / 2))},
      {"header CRC wrong", flipped(29)},
      {"data chunk's CRC wrong", flipped(ok.size() - 14)},
      {"cut before the end chunk", std::vector<uint8_t>(ok.begin(), ok.end() - 12)},
      {"100000 x 100000 claimed", with_size(100000, 100000)},
      {"width 0", with_size(0, 47)},
      {"2^31 wide", with_size(0x80000000u, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused_and_untouched(decode_png, c.bytes);
  }
}

// 8-bit RGB and RGBA files without interlacing take a direct way around libpng (one
// inflate, then the rows). Whatever a file holds, that way must end as libpng's does: the
// same pixels, or the same refusal. The files here are made by hand, so each can be bent
// one way: filtered bytes at random with every filter type in turn (both readers undo the
// same filters, so any bytes are a picture), cut into IDAT chunks of any size.
namespace {

struct PngRecipe {
  int type = 2;  // 2 RGB, 6 RGBA
  uint32_t width = 37, height = 23;
  size_t chunk = 1 << 20;                      // IDAT chunk size
  int level = 6, window_bits = 15;             // zlib
  int filter_limit = 5;                        // filter types drawn from [0, filter_limit)
  long extra_rows = 0;                         // rows more (or fewer) than the header says
  std::vector<uint8_t> after_stream;           // bytes inside the IDATs after the zlib stream
  std::vector<std::vector<uint8_t>> after_idat;  // whole chunks between the IDATs and IEND
  std::function<void(std::vector<uint8_t>&)> bend_stream;  // on the zlib stream
  std::function<void(std::vector<uint8_t>&)> bend_file;    // on the finished file
};

void put_be32(std::vector<uint8_t>& d, uint32_t v) {
  for (int i = 3; i >= 0; --i) d.push_back(uint8_t(v >> (8 * i)));
}
std::vector<uint8_t> png_chunk(const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> c(12 + body.size());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (!body.empty()) {  // a null buffer would restart the CRC
    std::memcpy(&c[8], body.data(), body.size());
    crc = crc32(crc, body.data(), uInt(body.size()));
  }
  for (int i = 0; i < 4; ++i) {
    c[size_t(i)] = uint8_t(body.size() >> (24 - 8 * i));
    c[size_t(4 + i)] = uint8_t(type[i]);
    c[8 + body.size() + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
  }
  return c;
}

std::vector<uint8_t> make_png(const PngRecipe& r, uint32_t seed) {
  const size_t line = size_t(r.width) * (r.type == 6 ? 4 : 3) + 1;
  std::vector<uint8_t> raw(line * size_t(long(r.height) + r.extra_rows));
  for (size_t i = 0; i < raw.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    // Smooth-ish values so that deflate finds matches, with noise in the low bits.
    raw[i] = i % line == 0 ? uint8_t((i / line) % size_t(r.filter_limit)) : uint8_t((i / 7 % 50) + (seed >> 28));
  }
  z_stream z{};
  deflateInit2(&z, r.level, Z_DEFLATED, r.window_bits, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> stream(deflateBound(&z, uLong(raw.size())));
  z.next_in = raw.data();
  z.avail_in = uInt(raw.size());
  z.next_out = stream.data();
  z.avail_out = uInt(stream.size());
  deflate(&z, Z_FINISH);
  stream.resize(z.total_out);
  deflateEnd(&z);
  if (r.bend_stream) r.bend_stream(stream);
  stream.insert(stream.end(), r.after_stream.begin(), r.after_stream.end());

  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, ihdr;
  put_be32(ihdr, r.width);
  put_be32(ihdr, r.height);
  ihdr.insert(ihdr.end(), {8, uint8_t(r.type), 0, 0, 0});
  auto append = [&](const std::vector<uint8_t>& c) { file.insert(file.end(), c.begin(), c.end()); };
  append(png_chunk("IHDR", ihdr));
  for (size_t at = 0; at < stream.size(); at += r.chunk)
    append(png_chunk("IDAT", std::vector<uint8_t>(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + r.chunk)))));
  for (const auto& c : r.after_idat) append(c);
  append(png_chunk("IEND", {}));
  if (r.bend_file) r.bend_file(file);
  return file;
}

// "pixels" with the picture's bytes, or "refused: " and the reason.
std::string read_png_as(const std::vector<uint8_t>& file, bool direct) {
  TBitmap b;
  try {
    decode_png_as(file.data(), file.size(), b, default_max_pixels, direct);
  } catch (const EBitmapError& e) {
    return std::string("refused: ") + e.what();
  }
  RgbImage rgb = bitmap_rgb(b);
  return "pixels " + std::to_string(b.Width()) + " x " + std::to_string(b.Height()) + " " +
         std::string(rgb.rgb.begin(), rgb.rgb.end());
}

}  // namespace

TEST(PngFile, TheDirectReaderEndsAsLibpngDoes) {
  auto flip_at = [](size_t from_end) {
    return [from_end](std::vector<uint8_t>& s) { s[s.size() - from_end] ^= 0x10; };
  };
  struct Case {
    const char* name;
    PngRecipe recipe;
    bool refused;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, bool refused, auto&& change) {
    PngRecipe r;
    change(r);
    cases.push_back({name, r, refused});
  };
  add("rgb", false, [](PngRecipe&) {});
  add("rgba", false, [](PngRecipe& r) { r.type = 6; });
  add("one pixel", false, [](PngRecipe& r) { r.width = r.height = 1; });
  add("one column, rgba", false, [](PngRecipe& r) { r.width = 1, r.height = 40, r.type = 6; });
  add("wide row, stored blocks", false, [](PngRecipe& r) { r.width = 5000, r.height = 3, r.level = 0; });
  add("IDAT chunks of one byte", false, [](PngRecipe& r) { r.chunk = 1; });
  add("IDAT chunks of 100 bytes", false, [](PngRecipe& r) { r.chunk = 100, r.type = 6; });
  add("small zlib window", false, [](PngRecipe& r) { r.window_bits = 9, r.width = 300, r.height = 30; });
  add("text chunk after the data", false,
      [](PngRecipe& r) { r.after_idat.push_back(png_chunk("tEXt", {'a', 0, 'b'})); });
  add("garbage after IEND", false, [](PngRecipe& r) {
    r.bend_file = [](std::vector<uint8_t>& f) { f.insert(f.end(), {1, 2, 3, 4, 5}); };
  });
  add("bytes after the zlib stream", false, [](PngRecipe& r) { r.after_stream = {0, 0, 0, 0}; });
  add("a row too many", false, [](PngRecipe& r) { r.extra_rows = 1; });
  add("an empty IDAT after the data", false,
      [](PngRecipe& r) { r.after_idat.push_back(png_chunk("IDAT", {})); });
  add("a row too few", true, [](PngRecipe& r) { r.extra_rows = -1; });
  add("filter type 5", true, [](PngRecipe& r) { r.filter_limit = 6; });
  add("checksum of the data wrong", true, [&](PngRecipe& r) { r.bend_stream = flip_at(2); });
  add("damaged deflate data", true, [&](PngRecipe& r) { r.bend_stream = flip_at(40); });
  add("zlib stream cut short", true, [](PngRecipe& r) {
    r.bend_stream = [](std::vector<uint8_t>& s) { s.resize(s.size() - 30); };
  });
  add("IDAT CRC wrong", true, [](PngRecipe& r) {
    r.bend_file = [](std::vector<uint8_t>& f) { f[f.size() - 14] ^= 1; };
  });
  add("IEND CRC wrong", true, [](PngRecipe& r) {
    r.bend_file = [](std::vector<uint8_t>& f) { f[f.size() - 1] ^= 1; };
  });
  add("no IEND", true, [](PngRecipe& r) {
    r.bend_file = [](std::vector<uint8_t>& f) { f.resize(f.size() - 12); };
  });
  // Each file as written, inflated in one call, and made tall enough for its rows to pass
  // a megabyte, streamed through a band.
  for (const Case& c : cases)
    for (bool tall : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (tall ? ", tall" : ""));
      PngRecipe r = c.recipe;
      if (tall) {
        const size_t line = size_t(r.width) * (r.type == 6 ? 4 : 3) + 1;
        r.height = std::max<uint32_t>(r.height, uint32_t((size_t(3) << 19) / line + 1));
        if (r.chunk == 1) r.chunk = 7;  // not a million chunks
      }
      const std::vector<uint8_t> file = make_png(r, 7);
      const std::string direct = read_png_as(file, true), through_libpng = read_png_as(file, false);
      EXPECT_EQ(direct.rfind("refused", 0) == 0, c.refused) << direct.substr(0, 80);
      EXPECT_TRUE(direct == through_libpng) << direct.substr(0, 80) << " / " << through_libpng.substr(0, 80);
    }
}

// libjpeg running out of its memory (here its own bound, JPEGMEM, which a progressive
// file's whole-picture coefficients pass) is told as memory, not as a damaged file. The
// bitmap is left alone.
TEST(JpegFile, LibjpegOutOfMemoryIsToldAsMemory) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(640, 480));
  ASSERT_TRUE(run(cjpeg + " -progressive -outfile " + dir.file("progressive.jpg") + " " + dir.file("base.ppm")));
  const std::vector<uint8_t> progressive = read_bytes(dir.file("progressive.jpg"));
  TBitmap b;
  set_bitmap_rgb(b, varied_picture(5, 3));
  ::setenv("JPEGMEM", "1", 1);  // kilobytes
  try {
    decode_jpeg(progressive.data(), progressive.size(), b);
    ADD_FAILURE() << "decoded";
  } catch (const EBitmapError& e) {
    EXPECT_EQ(e.cause, failure_cause::out_of_memory) << e.what();
  }
  ::unsetenv("JPEGMEM");
  EXPECT_EQ(bitmap_rgb(b), varied_picture(5, 3));
  decode_jpeg(progressive.data(), progressive.size(), b);
  EXPECT_EQ(b.Width(), 640);
}
