// HEIC, AVIF and JPEG XL: files made at test time by the reference encoders (heif-enc,
// avifenc, cjxl) decode to the pixels the reference decoders give (heif-convert, avifdec,
// djxl), deep samples and transparency included, turned upright; saved JPEG XL files
// decode with djxl to the saved picture, and a JPEG saved unchanged is rebuilt from its
// JPEG XL byte for byte; damaged and oversized files fail without touching the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "image/picture_file.h"
#include "support/picture_test_support.h"

using namespace picture_test;

namespace {

// The picture on white, as the reference decoder's PNG shows it.
RgbImage reference_png(const std::string& png) { return reference_decode(png, "-background white -flatten"); }

RgbImage decoded(const std::string& file) {
  TBitmap b;
  load_picture(file, b);
  return bitmap_rgb(b);
}

// Writes a picture with transparency running across it (fully transparent on the left,
// opaque on the right) as a PNG of the given depth.
void write_alpha_png(const ScratchDir& dir, const std::string& name, int depth) {
  write_ppm(dir.file("colour.ppm"), varied_picture(48, 32));
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("colour.ppm") +
                  " \\( -size 32x48 gradient:white-black -rotate 90 \\) -alpha off -compose CopyOpacity -composite"
                  " -depth " + std::to_string(depth) + " PNG:" + dir.file(name)));
}

// Little-endian TIFF header, one directory of one entry: Orientation (0x0112), SHORT. The
// directory ends the block without a link to a next one: heif-enc finds the tag only in a
// directory that ends the block.
std::vector<uint8_t> exif_with_orientation(int orientation) {
  return {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0};
}

// A JPEG from cjpeg with an EXIF block recording `orientation` right after its start.
void write_oriented_jpeg(const ScratchDir& dir, const std::string& name, int orientation) {
  write_ppm(dir.file("stored.ppm"), varied_picture(40, 24));
  ASSERT_TRUE(run("cjpeg -quality 95 -outfile " + dir.file("plain.jpg") + " " + dir.file("stored.ppm")));
  std::vector<uint8_t> jpeg = read_bytes(dir.file("plain.jpg"));
  const std::vector<uint8_t> tiff = exif_with_orientation(orientation);
  const size_t length = 2 + 6 + tiff.size();
  std::vector<uint8_t> app1 = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  write_bytes(dir.file(name), jpeg);
}

void rename_boxes(std::vector<uint8_t>& d, const char* from, const char* to) {
  for (size_t i = 0; i + 4 <= d.size(); ++i)
    if (std::memcmp(&d[i], from, 4) == 0) std::memcpy(&d[i], to, 4);
}

}  // namespace

// ---------------------------------------------------------------- HEIC and AVIF

TEST(HeifFile, FilesOfTheReferenceEncodersDecodeAsTheReferenceDecodersShowThem) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(45, 31));
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " -depth 8 PNG:" + dir.file("base8.png")));
  ASSERT_TRUE(run(std::string(convert_tool) + " -size 45x31 gradient:orange-navy -swirl 90 -depth 16 PNG:" +
                  dir.file("deep.png")));
  write_alpha_png(dir, "alpha8.png", 8);
  write_alpha_png(dir, "alpha16.png", 16);
  struct Case {
    const char* name;
    std::string encode;  // the command, with OUT for the file to make
    std::string decode;  // the reference decoder, with IN and OUT (a PNG)
    int bits;
    bool alpha;
  };
  const std::string heif_dec = "heif-convert IN OUT", avif_dec = "avifdec IN OUT";
  const Case cases[] = {
      {"HEIC lossy", "heif-enc -q 80 " + dir.file("base8.png") + " -o OUT", heif_dec, 8, false},
      {"HEIC lossless", "heif-enc -L -p chroma=444 " + dir.file("base8.png") + " -o OUT", heif_dec, 8, false},
      {"HEIC 10-bit", "heif-enc -q 90 -b 10 " + dir.file("deep.png") + " -o OUT", heif_dec, 10, false},
      {"HEIC 12-bit", "heif-enc -q 90 -b 12 " + dir.file("deep.png") + " -o OUT", heif_dec, 12, false},
      {"HEIC with alpha", "heif-enc -q 90 " + dir.file("alpha8.png") + " -o OUT", heif_dec, 8, true},
      {"AVIF lossy", "avifenc --min 20 --max 30 " + dir.file("base8.png") + " OUT", avif_dec, 8, false},
      {"AVIF lossless", "avifenc -l " + dir.file("base8.png") + " OUT", avif_dec, 8, false},
      {"AVIF 10-bit", "avifenc -d 10 " + dir.file("deep.png") + " OUT", avif_dec, 10, false},
      {"AVIF 12-bit", "avifenc -d 12 " + dir.file("deep.png") + " OUT", avif_dec, 12, false},
      {"AVIF 10-bit with alpha", "avifenc -d 10 " + dir.file("alpha16.png") + " OUT", avif_dec, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool avif = c.decode == avif_dec;
    const std::string file = dir.file(avif ? "in.avif" : "in.heic"), ref = dir.file("ref.png");
    auto with = [&](std::string command) {
      for (auto [key, value] : {std::pair<std::string, std::string>{"OUT", c.decode == command ? ref : file}, {"IN", file}})
        for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), value);
      return command + " >/dev/null";
    };
    ASSERT_TRUE(run(with(c.encode)));
    ASSERT_TRUE(run(with(c.decode)));
    TBitmap b;
    picture_info info;
    load_picture(file, b, avif ? PictureKind::avif : PictureKind::heic, &info);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_LE(max_difference(bitmap_rgb(b), reference_png(ref)), 1);
    EXPECT_EQ(info.kind, avif ? PictureKind::avif : PictureKind::heic);
    EXPECT_EQ(info.bits_per_sample, c.bits);
    EXPECT_EQ(info.has_alpha, c.alpha);
    // The content decides, not the name: either kind reads the other.
    TBitmap other;
    load_picture(file, other, avif ? PictureKind::heic : PictureKind::avif);
    EXPECT_EQ(bitmap_rgb(other), bitmap_rgb(b));
  }
}

// heif-enc turns a JPEG's EXIF orientation into the file's rotation and mirror properties;
// the picture opens upright as heif-convert shows it, and the EXIF block kept in the file
// does not turn it a second time. With those properties taken out, the EXIF orientation
// alone turns it the same way.
TEST(HeifFile, RotatedAndMirroredPicturesOpenUpright) {
  ScratchDir dir;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    write_oriented_jpeg(dir, "in.jpg", orientation);
    const std::string heic = dir.file("in.heic");
    ASSERT_TRUE(run("heif-enc -q 90 " + dir.file("in.jpg") + " -o " + heic + " >/dev/null"));
    ASSERT_TRUE(run("heif-convert " + heic + " " + dir.file("ref.png") + " >/dev/null"));
    const RgbImage upright = reference_png(dir.file("ref.png"));
    EXPECT_EQ(upright.width, orientation >= 5 ? 24 : 40);
    TBitmap b;
    picture_info info;
    load_picture(heic, b, PictureKind::heic, &info);
    EXPECT_LE(max_difference(bitmap_rgb(b), upright), 1);
    EXPECT_FALSE(info.metadata.exif.empty());

    std::vector<uint8_t> bytes = read_bytes(heic);
    EXPECT_EQ(heif_has_orientation_property(bytes.data(), bytes.size()), orientation != 1);
    rename_boxes(bytes, "irot", "xrot");
    rename_boxes(bytes, "imir", "xmir");
    EXPECT_FALSE(heif_has_orientation_property(bytes.data(), bytes.size()));
    TBitmap by_exif;
    decode_heic(bytes.data(), bytes.size(), by_exif);
    EXPECT_LE(max_difference(bitmap_rgb(by_exif), upright), 1);
  }
}

// ---------------------------------------------------------------- JPEG XL

TEST(JxlFile, FilesOfCjxlDecodeAsDjxlShowsThem) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(45, 31));
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " -depth 8 PNG:" + dir.file("base8.png")));
  ASSERT_TRUE(run(std::string(convert_tool) + " -size 45x31 gradient:orange-navy -swirl 90 -depth 16 PNG:" +
                  dir.file("deep.png")));
  ASSERT_TRUE(run("cjpeg -quality 90 -outfile " + dir.file("base.jpg") + " " + dir.file("base.ppm")));
  write_alpha_png(dir, "alpha8.png", 8);
  struct Case {
    const char* name;
    std::string source;
    const char* options;
    int tolerance;
    int bits;
    bool alpha;
  };
  const Case cases[] = {
      {"lossless", dir.file("base8.png"), "-d 0", 0, 8, false},
      {"VarDCT", dir.file("base8.png"), "-d 1", 1, 8, false},
      {"16-bit lossless", dir.file("deep.png"), "-d 0", 1, 16, false},
      {"alpha", dir.file("alpha8.png"), "-d 0", 1, 8, true},
      {"a recompressed JPEG", dir.file("base.jpg"), "", 1, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file("in.jxl"), ref = dir.file("ref.png");
    ASSERT_TRUE(run("cjxl " + c.source + " " + file + " " + c.options + " >/dev/null 2>&1"));
    ASSERT_TRUE(run("djxl " + file + " " + ref + " >/dev/null 2>&1"));
    TBitmap b;
    picture_info info;
    load_picture(file, b, PictureKind::jxl, &info);
    EXPECT_LE(max_difference(bitmap_rgb(b), reference_png(ref)), c.tolerance);
    EXPECT_EQ(info.kind, PictureKind::jxl);
    EXPECT_EQ(info.bits_per_sample, c.bits);
    EXPECT_EQ(info.has_alpha, c.alpha);
  }
}

TEST(JxlFile, SavedFilesDecodeWithDjxlToTheSavedPicture) {
  ScratchDir dir;
  // Few colours, or a lossless source: lossless, exact. Many colours from a lossy source:
  // VarDCT at distance 1, close.
  RgbImage few = varied_picture(50, 30);
  for (size_t i = 0; i < few.rgb.size(); ++i) few.rgb[i] = uint8_t(few.rgb[i] & 0xC0);
  RgbImage many{120, 80, std::vector<uint8_t>(size_t(120) * 80 * 3)};
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x)
      for (int c = 0; c < 3; ++c) many.rgb[(size_t(y) * 120 + x) * 3 + size_t(c)] = uint8_t(c == 0 ? x * 2 : c == 1 ? y * 3 : x + y);
  struct Case {
    const char* name;
    const RgbImage* picture;
    bool source_lossless;
    bool lossless;
  } cases[] = {
      {"256 colours or fewer", &few, false, true},
      {"from a lossless file", &many, true, true},
      {"many colours from a lossy file", &many, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    set_bitmap_rgb(b, *c.picture);
    EXPECT_EQ(jxl_saves_lossless(b, c.source_lossless), c.lossless);
    const std::string file = dir.file("out.jxl");
    picture_source source;
    source.lossless = c.source_lossless;
    save_picture(file, b, PictureKind::jxl, nullptr, source);
    ASSERT_TRUE(run("djxl " + file + " " + dir.file("back.png") + " >/dev/null 2>&1"));
    const int worst = max_difference(reference_decode(dir.file("back.png")), *c.picture);
    if (c.lossless) {
      EXPECT_EQ(worst, 0);
    } else {
      EXPECT_GT(worst, 0);
      EXPECT_LE(worst, 16);
    }
    TBitmap again;
    load_picture(file, again, PictureKind::jxl);
    EXPECT_LE(max_difference(bitmap_rgb(again), reference_decode(dir.file("back.png"))), c.lossless ? 0 : 1);
  }
}

TEST(JxlFile, ExifAndXmpAreWrittenAndReadBack) {
  ScratchDir dir;
  RgbImage few = varied_picture(20, 12);  // few colours: saved lossless, read back exactly
  for (uint8_t& v : few.rgb) v &= 0xC0;
  TBitmap b;
  set_bitmap_rgb(b, few);
  picture_metadata metadata;
  metadata.exif = exif_with_orientation(1);
  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  metadata.xmp.assign(xmp.begin(), xmp.end());
  const std::string file = dir.file("meta.jxl");
  save_picture(file, b, PictureKind::jxl, &metadata);
  TBitmap back;
  picture_info info;
  load_picture(file, back, PictureKind::jxl, &info);
  EXPECT_EQ(info.metadata.exif, metadata.exif);
  EXPECT_EQ(info.metadata.xmp, metadata.xmp);
  EXPECT_EQ(bitmap_rgb(back), bitmap_rgb(b));
  ASSERT_TRUE(run("djxl " + file + " " + dir.file("back.png") + " >/dev/null 2>&1"));
  EXPECT_EQ(reference_decode(dir.file("back.png")), bitmap_rgb(b));
}

TEST(JxlFile, AJpegSavedUnchangedIsRebuiltByteForByte) {
  ScratchDir dir;
  write_ppm(dir.file("base.ppm"), varied_picture(61, 43));
  const std::string jpeg = dir.file("photo.jpg"), jxl = dir.file("photo.jxl");
  ASSERT_TRUE(run("cjpeg -quality 85 -progressive -outfile " + jpeg + " " + dir.file("base.ppm")));
  TBitmap b;
  load_picture(jpeg, b, PictureKind::jpeg);
  save_picture(jxl, b, PictureKind::jxl, nullptr, picture_source{jpeg, false, true});
  ASSERT_TRUE(run("djxl " + jxl + " " + dir.file("rebuilt.jpg") + " >/dev/null 2>&1"));
  EXPECT_TRUE(read_bytes(dir.file("rebuilt.jpg")) == read_bytes(jpeg));

  // Changed, or said unchanged while its file no longer gives these pixels: the pixels are
  // coded (a JPEG rebuilt from the file is then not the original).
  struct Case {
    const char* name;
    bool unchanged;
    bool flip_a_pixel;
  } cases[] = {{"changed", false, true}, {"said unchanged, yet different", true, true}, {"not said unchanged", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap p;
    p.Assign(b);
    if (c.flip_a_pixel) p.ScanLine(3)[6] ^= 0x80;
    save_picture(jxl, p, PictureKind::jxl, nullptr, picture_source{jpeg, false, c.unchanged});
    const std::vector<uint8_t> d = read_bytes(jxl);
    EXPECT_EQ(std::search(d.begin(), d.end(), "jbrd", "jbrd" + 4), d.end()) << "no JPEG reconstruction data";
    ASSERT_TRUE(run("djxl " + jxl + " " + dir.file("coded.png") + " >/dev/null 2>&1"));
    TBitmap back;
    load_picture(jxl, back, PictureKind::jxl);
    EXPECT_LE(max_difference(bitmap_rgb(back), reference_decode(dir.file("coded.png"))), 1);
  }
}

// ---------------------------------------------------------------- names, refusals, limits

TEST(HeifJxlFiles, NamesChooseTheNewFormatsAfterEveryOlderOne) {
  // Opening by name tests the new extensions after every older one; saving takes the last.
  struct Case {
    const char* name;
    PictureKind open, save;
  } cases[] = {
      {"photo.heic", PictureKind::heic, PictureKind::none},   {"photo.heif", PictureKind::heic, PictureKind::none},
      {"photo.avif", PictureKind::avif, PictureKind::none},   {"photo.jxl", PictureKind::jxl, PictureKind::jxl},
      {"x.jxl.png", PictureKind::png, PictureKind::png},      {"x.heic.jpg", PictureKind::jpeg, PictureKind::jpeg},
      {"x.avif.tif", PictureKind::tiff, PictureKind::tiff},   {"x.bmp.jxl", PictureKind::bmp, PictureKind::jxl},
      {"x.heic.jxl", PictureKind::heic, PictureKind::jxl},    {"x.jpg.avif", PictureKind::jpeg, PictureKind::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(picture_kind_for_open(std::string_view(c.name)), c.open);
    EXPECT_EQ(picture_kind_for_save(std::string_view(c.name)), c.save);
  }
  EXPECT_EQ(readable_extension_list(), ".jpg, .jpeg, .png, .gif, .bmp, .webp, .tif, .tiff, .heic, .heif, .avif, .jxl");
  EXPECT_EQ(writable_extension_list(), ".bmp, .jpg, .jpeg, .png, .gif, .webp, .tif, .tiff, .jxl");
}

TEST(HeifJxlFiles, SavingHeicOrAvifIsRefusedAndLeavesTheTargetAlone) {
  ScratchDir dir;
  TBitmap b;
  set_bitmap_rgb(b, varied_picture(10, 10));
  for (const char* name : {"x.heic", "x.avif"}) {
    SCOPED_TRACE(name);
    const std::string target = dir.file(name);
    write_bytes(target, {1, 2, 3});
    try {
      save_picture(target, b, picture_kind_for_save(std::string_view(name)));
      ADD_FAILURE() << "saved";
    } catch (const EBitmapError& e) {
      EXPECT_EQ(e.cause, failure_cause::format_not_written);
    }
    EXPECT_EQ(read_bytes(target), (std::vector<uint8_t>{1, 2, 3}));
  }
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"x.avif", "x.heic"}));
}

TEST(HeifJxlFiles, DamagedTruncatedAndOversizedFilesAreRefusedLeavingThePictureAlone) {
  ScratchDir dir;
  ASSERT_TRUE(run(std::string(convert_tool) + " -size 64x48 gradient:orange-navy -depth 8 PNG:" + dir.file("p.png")));
  ASSERT_TRUE(run("heif-enc -q 80 " + dir.file("p.png") + " -o " + dir.file("p.heic") + " >/dev/null"));
  ASSERT_TRUE(run("avifenc --min 20 --max 30 " + dir.file("p.png") + " " + dir.file("p.avif") + " >/dev/null"));
  ASSERT_TRUE(run("cjxl " + dir.file("p.png") + " " + dir.file("p.jxl") + " -d 1 >/dev/null 2>&1"));
  struct Format {
    const char* file;
    decoder decode;
  } formats[] = {{"p.heic", decode_heic}, {"p.avif", decode_avif}, {"p.jxl", decode_jxl}};
  for (const Format& f : formats) {
    SCOPED_TRACE(f.file);
    const std::vector<uint8_t> whole = read_bytes(dir.file(f.file));
    expect_refused_and_untouched(f.decode, {});
    expect_refused_and_untouched(f.decode, std::vector<uint8_t>(whole.begin(), whole.begin() + 11));
    expect_refused_and_untouched(f.decode, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
    std::vector<uint8_t> scrambled = whole;
    for (size_t i = whole.size() / 3; i < whole.size(); i += 7) scrambled[i] ^= 0x5A;
    // A scrambled coded picture may still decode to something; it must never crash, and
    // when refused it leaves the picture alone.
    try {
      TBitmap b;
      f.decode(scrambled.data(), scrambled.size(), b, default_max_pixels, nullptr);
    } catch (const EBitmapError&) {
    }
    // One pixel fewer than the picture holds is above the limit: refused from the header.
    TBitmap sentinel;
    fill_sentinel(sentinel);
    const BitmapState before = state_of(sentinel);
    try {
      f.decode(whole.data(), whole.size(), sentinel, 64 * 48 - 1, nullptr);
      ADD_FAILURE() << "decoded above the limit";
    } catch (const EBitmapError& e) {
      EXPECT_STREQ(e.what(), "picture too large");
    }
    EXPECT_EQ(state_of(sentinel), before);
  }
  // A file claiming a picture of 60000 × 60000 in its size property is refused before
  // anything is decoded.
  std::vector<uint8_t> heic = read_bytes(dir.file("p.heic"));
  const uint8_t w[8] = {0, 0, 0, 64, 0, 0, 0, 48}, giant[8] = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};
  auto at = std::search(heic.begin(), heic.end(), w, w + 8);
  ASSERT_NE(at, heic.end());
  std::copy(giant, giant + 8, at);
  TBitmap b;
  EXPECT_THROW(decode_heic(heic.data(), heic.size(), b), EBitmapError);
  // A grid (found by fuzzing) whose own data claims a far larger picture than its size
  // property: refused as too large before libheif allocates it (2 GB otherwise).
  const std::vector<uint8_t> grid =
      read_bytes(std::string(ONDRELLE_SOURCE_DIR) + "/tests/native/fixtures/fuzz/heic/grid-of-a-giant-picture.heic");
  try {
    decode_heic(grid.data(), grid.size(), b);
    ADD_FAILURE() << "a grid above the limit decoded";
  } catch (const EBitmapError& e) {
    EXPECT_EQ(e.cause, failure_cause::too_large);
  }
}
