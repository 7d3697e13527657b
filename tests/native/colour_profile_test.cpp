// Colour profiles: the sampled conversion against lcms2's own (floating point, without its
// shortcuts), against ImageMagick's -profile conversion of files it wrote itself, and the
// descriptions that must leave a picture exactly as stored.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/colour_profile.h"
#include "image/picture_file.h"
#include "support/picture_test_support.h"

namespace {

using namespace picture_test;

const std::string icc_dir = "/usr/share/color/icc/ghostscript/";

std::vector<uint8_t> profile_bytes(cmsHPROFILE p) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8_t> out(size);
  cmsSaveProfileToMem(p, out.data(), &size);
  cmsCloseProfile(p);
  return out;
}

// Display P3: DCI-P3's primaries, D65 white, sRGB's curve.
std::vector<uint8_t> display_p3() {
  const cmsCIExyY white{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
  const cmsFloat64Number srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* c = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
  cmsToneCurve* curves[3] = {c, c, c};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(c);
  return profile_bytes(p);
}

std::vector<uint8_t> a98() { return read_bytes(icc_dir + "a98.icc"); }

// Adobe RGB again, as a profile of tables (an A2B0 grid to Lab) instead of curves and a
// matrix: what cameras' own profiles look like, which the conversion samples.
std::vector<uint8_t> table_profile() {
  const std::vector<uint8_t> adobe = a98();
  cmsHPROFILE from = cmsOpenProfileFromMem(adobe.data(), cmsUInt32Number(adobe.size()));
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM to_lab = cmsCreateTransform(from, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC,
                                            cmsFLAGS_NOOPTIMIZE);
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 2.1);  // a v2 lut16: a grid alone is one
  cmsSetDeviceClass(p, cmsSigDisplayClass);
  cmsSetColorSpace(p, cmsSigRgbData);
  cmsSetPCS(p, cmsSigLabData);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 3, 3);
  cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
  cmsStageSampleCLut16bit(
      grid,
      [](const cmsUInt16Number in[], cmsUInt16Number out[], void* t) {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(t), in, out, 1);
        return 1;
      },
      to_lab, 0);
  cmsPipelineInsertStage(pipe, cmsAT_BEGIN, grid);
  cmsWriteTag(p, cmsSigAToB0Tag, pipe);
  cmsPipelineFree(pipe);
  cmsDeleteTransform(to_lab);
  cmsCloseProfile(lab);
  cmsCloseProfile(from);
  return profile_bytes(p);
}

// lcms2's conversion of every pixel on its own, in floating point: the reference.
RgbImage exact(const std::vector<uint8_t>& from, bool grey, const std::vector<uint8_t>& to, const RgbImage& in) {
  cmsHPROFILE f = cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
  cmsHPROFILE t = to.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
  cmsHTRANSFORM x = cmsCreateTransform(f, grey ? TYPE_GRAY_FLT : TYPE_RGB_FLT, t, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  EXPECT_NE(x, nullptr);
  RgbImage out = in;
  const size_t n = size_t(in.width) * in.height;
  std::vector<float> src(grey ? n : 3 * n), dst(3 * n);
  for (size_t i = 0; i < src.size(); ++i) src[i] = in.rgb[grey ? 3 * i : i] / 255.0f;
  cmsDoTransform(x, src.data(), dst.data(), cmsUInt32Number(n));
  for (size_t i = 0; i < dst.size(); ++i) out.rgb[i] = uint8_t(std::clamp(dst[i] * 255.0f + 0.5f, 0.0f, 255.0f));
  cmsDeleteTransform(x);
  cmsCloseProfile(f);
  cmsCloseProfile(t);
  return out;
}

// Every fourth value on each axis, the darkest ones and 255: 68^3 colours, as one picture.
// Grey: the 256 greys.
RgbImage colour_cube(bool grey) {
  RgbImage img;
  if (grey) {
    img.width = 256;
    img.height = 1;
    for (int v = 0; v < 256; ++v) img.rgb.insert(img.rgb.end(), {uint8_t(v), uint8_t(v), uint8_t(v)});
    return img;
  }
  std::vector<int> values;
  for (int v : {1, 2, 3}) values.push_back(v);
  for (int v = 0; v < 255; v += 4) values.push_back(v);
  values.push_back(255);
  img.width = int(values.size() * values.size());
  img.height = int(values.size());
  for (int r : values)
    for (int g : values)
      for (int b : values) img.rgb.insert(img.rgb.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  return img;
}

RgbImage converted(const colour_conversion& c, const RgbImage& in) {
  TBitmap from, to;
  set_bitmap_rgb(from, in);
  c.convert(from, to);
  return bitmap_rgb(to);
}

picture_metadata with_icc(std::vector<uint8_t> icc) {
  picture_metadata m;
  m.icc = std::move(icc);
  return m;
}

picture_metadata png_chunks(uint32_t gamma, const std::vector<uint32_t>& chrm) {
  picture_metadata m;
  m.png_gamma = gamma;
  m.png_has_chrm = !chrm.empty();
  std::copy(chrm.begin(), chrm.end(), m.png_chrm);
  return m;
}

// A little-endian EXIF block: IFD0 -> EXIF IFD (ColorSpace) -> interoperability IFD
// (InteropIndex), as cameras write them.
std::vector<uint8_t> exif_block(uint16_t colour_space, const char* interop) {
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto u32 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  // IFD0 at 8: one entry, the EXIF pointer to 26.
  u16(1);
  u16(0x8769), u16(4), u32(1), u32(26);
  u32(0);
  // EXIF IFD at 26: ColorSpace and the interoperability pointer to 56.
  u16(2);
  u16(0xA001), u16(3), u32(1), u16(colour_space), u16(0);
  u16(0xA005), u16(4), u32(1), u32(56);
  u32(0);
  // Interoperability IFD at 56.
  u16(1);
  u16(0x0001), u16(2), u32(4);
  b.insert(b.end(), interop, interop + 3);
  b.push_back(0);
  u32(0);
  return b;
}

constexpr uint32_t adobe_chrm[8] = {31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000};

std::vector<uint8_t> gamma_profile(double gamma, const uint32_t* chrm) {
  const cmsCIExyY white{chrm[0] / 1e5, chrm[1] / 1e5, 1};
  const cmsCIExyYTRIPLE p{{chrm[2] / 1e5, chrm[3] / 1e5, 1}, {chrm[4] / 1e5, chrm[5] / 1e5, 1}, {chrm[6] / 1e5, chrm[7] / 1e5, 1}};
  cmsToneCurve* c = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {c, c, c};
  cmsHPROFILE h = cmsCreateRGBProfile(&white, &p, curves);
  cmsFreeToneCurve(c);
  return profile_bytes(h);
}

// Within a level for curves and matrices; two for a profile of tables, whose grid ours
// samples again.
TEST(ColourConversion, FollowsLcmsWithinALevelOrTwo) {
  const uint32_t srgb_chrm[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
  struct Case {
    const char* name;
    picture_metadata source;
    std::vector<uint8_t> reference_profile;  // what the source means, for lcms2
    bool grey;
    std::vector<uint8_t> target;  // empty: sRGB
    int tolerance = 1;
  };
  picture_metadata exif_adobe;
  exif_adobe.exif = exif_block(0xFFFF, "R03");
  const Case cases[] = {
      {"Adobe RGB profile to sRGB", with_icc(a98()), a98(), false, {}},
      {"Display P3 profile to sRGB", with_icc(display_p3()), display_p3(), false, {}},
      {"Adobe RGB to a Display P3 monitor", with_icc(a98()), a98(), false, display_p3()},
      {"sRGB-looking picture to an Adobe RGB monitor", with_icc(display_p3()), display_p3(), false, a98()},
      {"profile of tables", with_icc(table_profile()), table_profile(), false, {}, 2},
      {"grey profile", with_icc(read_bytes(icc_dir + "sgray.icc")), read_bytes(icc_dir + "sgray.icc"), true, {}},
      {"PNG linear gAMA", png_chunks(100000, {}), gamma_profile(1.0, srgb_chrm), false, {}},
      {"PNG cHRM and gAMA of Adobe RGB", png_chunks(45455, {adobe_chrm, adobe_chrm + 8}), gamma_profile(2.2, adobe_chrm),
       false, {}},
      // The marking has no profile of its own: the real Adobe RGB profile is the reference.
      {"EXIF Adobe RGB marking", exif_adobe, a98(), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const colour_conversion conversion = make_colour_conversion(c.source, c.target);
    ASSERT_FALSE(conversion.empty());
    const RgbImage cube = colour_cube(c.grey);
    const RgbImage ours = converted(conversion, cube);
    EXPECT_LE(max_difference(ours, exact(c.reference_profile, c.grey, c.target, cube)), c.tolerance);
    // The view's 0x00RRGGBB pixels come out as the rows do, their high byte kept.
    std::vector<uint32_t> shown(size_t(cube.width) * size_t(cube.height));
    for (size_t i = 0; i < shown.size(); ++i)
      shown[i] = 0xA5000000u | uint32_t(cube.rgb[3 * i]) << 16 | uint32_t(cube.rgb[3 * i + 1]) << 8 | cube.rgb[3 * i + 2];
    conversion.convert_pixels32(shown.data(), cube.width, cube.height);
    for (size_t i = 0; i < shown.size(); ++i)
      ASSERT_EQ(shown[i], 0xA5000000u | uint32_t(ours.rgb[3 * i]) << 16 | uint32_t(ours.rgb[3 * i + 1]) << 8 |
                              ours.rgb[3 * i + 2])
          << i;
  }
}

TEST(ColourConversion, PicturesInSrgbOrWithoutADescriptionAreLeftAsStored) {
  picture_metadata srgb_chunk;
  srgb_chunk.png_srgb = true;
  srgb_chunk.png_gamma = 100000;  // ignored beside the sRGB chunk
  picture_metadata exif_srgb;
  exif_srgb.exif = exif_block(1, "R98");
  picture_metadata exif_uncalibrated;
  exif_uncalibrated.exif = exif_block(0xFFFF, "R98");
  std::vector<uint8_t> cut_a98 = a98();
  cut_a98.resize(cut_a98.size() / 2);
  std::vector<uint8_t> noise(600);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 37 + 11);
  const struct {
    const char* name;
    picture_metadata source;
  } cases[] = {
      {"nothing", picture_metadata{}},
      {"ghostscript's sRGB profile", with_icc(read_bytes(icc_dir + "srgb.icc"))},
      {"lcms2's sRGB profile", with_icc(srgb_profile())},
      {"PNG sRGB chunk", srgb_chunk},
      {"PNG gAMA of 1/2.2 alone", png_chunks(45455, {})},
      {"PNG gAMA of 1/2.2 and sRGB's cHRM", png_chunks(45455, {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})},
      {"PNG cHRM that makes no triangle", png_chunks(100000, {31270, 32900, 30000, 60000, 30000, 60000, 15000, 6000})},
      {"EXIF sRGB", exif_srgb},
      {"EXIF uncalibrated, not R03", exif_uncalibrated},
      {"CMYK profile (converted on opening)", with_icc(read_bytes(icc_dir + "default_cmyk.icc"))},
      {"profile cut in half", with_icc(cut_a98)},
      {"bytes that are no profile", with_icc(noise)},
  };
  const RgbImage picture = varied_picture();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const colour_conversion conversion = make_colour_conversion(c.source);
    EXPECT_TRUE(conversion.empty());
    EXPECT_EQ(converted(conversion, picture), picture);
  }
  EXPECT_TRUE(is_srgb_profile(read_bytes(icc_dir + "srgb.icc")));
  EXPECT_TRUE(is_srgb_profile(srgb_profile()));
  EXPECT_FALSE(is_srgb_profile(a98()));
  EXPECT_FALSE(is_srgb_profile(noise));
  // A profile lcms2 refuses is passed over: the next description counts.
  picture_metadata refused_then_exif = with_icc(noise);
  refused_then_exif.exif = exif_block(2, "R03");
  EXPECT_FALSE(make_colour_conversion(refused_then_exif).empty());
}

TEST(ColourConversion, ConvertsWhateverThePixelFormatAndKeepsTheDestination) {
  const colour_conversion conversion = make_colour_conversion(with_icc(a98()));
  const RgbImage picture = varied_picture(41, 7);
  TBitmap from, to, as32;
  set_bitmap_rgb(from, picture);
  as32.Assign(from);
  as32.SetPixelFormat(pf32bit);
  conversion.convert(from, to);
  const RgbImage want = bitmap_rgb(to);
  const uint8_t* memory = to.ScanLine(0);
  conversion.convert(from, to);  // same size: the same memory, converted again from the source
  EXPECT_EQ(to.ScanLine(0), memory);
  EXPECT_EQ(bitmap_rgb(to), want);
  TBitmap from32;
  conversion.convert(as32, from32);
  EXPECT_EQ(from32.PixelFormat(), pf24bit);
  EXPECT_EQ(bitmap_rgb(from32), want);
  TBitmap in_place;
  set_bitmap_rgb(in_place, picture);
  conversion.convert_in_place(in_place);
  EXPECT_EQ(bitmap_rgb(in_place), want);

  // The next picture is smaller, then larger again, then far smaller: each converted into
  // the copy kept from the one before comes out as into a new bitmap, row padding zero.
  for (const auto& size : {std::pair<int, int>{30, 5}, {40, 6}, {3, 1}}) {
    SCOPED_TRACE(size.first);
    TBitmap next, fresh;
    set_bitmap_rgb(next, varied_picture(size.first, size.second));
    const uint8_t* before = to.Bits();
    conversion.convert(next, to);
    conversion.convert(next, fresh);
    ASSERT_EQ(to.Width(), size.first);
    ASSERT_EQ(to.Height(), size.second);
    EXPECT_EQ(bitmap_rgb(to), bitmap_rgb(fresh));
    for (int y = 0; y < to.Height(); ++y)
      for (int i = size.first * 3; i < to.RowBytes(); ++i) EXPECT_EQ(to.ScanLine(y)[i], 0) << y;
#ifndef _WIN32
    // Natively the memory itself is kept, unless it is more than four times what is needed.
    EXPECT_EQ(to.Bits() == before, size.first != 3);
#else
    (void)before;
#endif
  }
}

// ImageMagick writes the files with the profile embedded and converts them with its
// -profile; ours reads the same pixels and converts them through the same profile.
TEST(ColourConversion, AgreesWithImageMagick) {
  ScratchDir dir;
  const RgbImage picture = varied_picture(96, 64);
  write_ppm(dir.file("in.ppm"), picture);
  write_bytes(dir.file("p3.icc"), display_p3());
  const std::string srgb_icc = icc_dir + "srgb.icc";
  for (const std::string& profile : {icc_dir + "a98.icc", dir.file("p3.icc")}) {
    SCOPED_TRACE(profile);
    ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("in.ppm") + " -profile " + profile + " " + dir.file("tagged.png")));
    ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("tagged.png") +
                    " -intent relative -black-point-compensation -profile " + srgb_icc + " " + dir.file("want.ppm")));
    TBitmap pixels;
    load_picture(dir.file("tagged.png"), pixels);
    make_colour_conversion(with_icc(read_bytes(profile))).convert_in_place(pixels);
    EXPECT_LE(max_difference(bitmap_rgb(pixels), read_ppm(dir.file("want.ppm"))), 2);
  }
}

TEST(ColourConversion, CmykJpegGoesThroughItsProfile) {
  ScratchDir dir;
  const RgbImage picture = varied_picture(96, 64);
  write_ppm(dir.file("in.ppm"), picture);
  const std::string srgb_icc = icc_dir + "srgb.icc", cmyk_icc = icc_dir + "default_cmyk.icc";
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("in.ppm") + " -profile " + srgb_icc + " -profile " + cmyk_icc +
                  " -quality 100 " + dir.file("cmyk.jpg")));
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("cmyk.jpg") +
                  " -intent relative -black-point-compensation -profile " + srgb_icc + " " + dir.file("want.ppm")));
  const std::vector<uint8_t> file = read_bytes(dir.file("cmyk.jpg"));
  EXPECT_EQ(jpeg_icc_profile(file.data(), file.size()), read_bytes(cmyk_icc));
  TBitmap pixels;
  picture_info info;
  load_picture(dir.file("cmyk.jpg"), pixels, PictureKind::jpeg, &info);
  EXPECT_EQ(info.metadata.icc, srgb_profile());  // what the pixels are now, not the file's CMYK profile
  // Within 3: lcms2's grid over four channels is coarser than ImageMagick's exact path.
  EXPECT_LE(max_difference(bitmap_rgb(pixels), read_ppm(dir.file("want.ppm"))), 3);
}

TEST(JpegIccProfile, PiecesComeBackInTheirOrderOrNotAtAll) {
  // SOI, then APP2 pieces given as (number, total, bytes), then SOS.
  auto jpeg = [](const std::vector<std::vector<uint8_t>>& pieces) {
    std::vector<uint8_t> f = {0xFF, 0xD8};
    for (const auto& p : pieces) {
      const size_t length = 2 + 12 + p.size();
      f.insert(f.end(), {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length)});
      const char sig[] = "ICC_PROFILE";
      f.insert(f.end(), sig, sig + 12);
      f.insert(f.end(), p.begin(), p.end());
    }
    f.insert(f.end(), {0xFF, 0xDA, 0, 2, 0xFF, 0xD9});
    return f;
  };
  const struct {
    const char* name;
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<uint8_t> want;
  } cases[] = {
      {"one piece", {{1, 1, 'a', 'b'}}, {'a', 'b'}},
      {"two pieces out of order", {{2, 2, 'c'}, {1, 2, 'a', 'b'}}, {'a', 'b', 'c'}},
      {"a piece missing", {{1, 3, 'a'}, {3, 3, 'c'}}, {}},
      {"a piece twice", {{1, 2, 'a'}, {1, 2, 'a'}}, {}},
      {"totals that disagree", {{1, 2, 'a'}, {2, 3, 'b'}}, {}},
      {"number zero", {{0, 1, 'a'}}, {}},
      {"number past the total", {{2, 1, 'a'}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> f = jpeg(c.pieces);
    EXPECT_EQ(jpeg_icc_profile(f.data(), f.size()), c.want);
  }
  // A segment length that runs past the file.
  std::vector<uint8_t> cut = jpeg({{1, 1, 'a', 'b'}});
  cut.resize(10);
  EXPECT_TRUE(jpeg_icc_profile(cut.data(), cut.size()).empty());
}

}  // namespace
