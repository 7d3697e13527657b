// The image view shows a picture whose file describes its colours (here an Adobe RGB
// profile) converted for the monitor, once per change of the picture, and any other
// picture exactly as stored; the document's own pixels never change for it.
#include <lcms2.h>

#include <memory>
#include <vector>

#include "frame/U_tavelle.h"
#include "image/U_fast_bitmap.h"
#include "image/colour_profile.h"
#include "image/document.h"
#include "support/harness.h"
#include "views/U_main_window.h"
#include "views/display_colour.h"

namespace {

using harness::captured_pixels;
using harness::frame_fixture;

std::vector<uint8_t> adobe_rgb_profile() {
  const cmsCIExyY white{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* c = cmsBuildGamma(nullptr, 563.0 / 256);
  cmsToneCurve* curves[3] = {c, c, c};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(c);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(p, bytes.data(), &size);
  cmsCloseProfile(p);
  return bytes;
}

// Four colours side by side, each 20 x 20.
constexpr uint32_t colours[4] = {0x00648C50, 0x00808080, 0x00203CC8, 0x00F0E6DC};  // 0x00BBGGRR

class colour_display : public frame_fixture {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    saved_zoom_ = zoom_coefficient;
    zoom_coefficient = 1;
    auto* b = new TBitmap;
    b->SetPixelFormat(pf24bit);
    b->SetSize(80, 20);
    TFast_bitmap fb;
    fb.attach(*b);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 80; ++x) fb.set_pixel(x, y, colours[x / 20]);
    image_bitmap.reset(b);
    MoveWindow(main_window->hwindow, 60, 0, 200, 100, FALSE);
    document_source = picture_info{};
    ++picture_generation;
  }
  void TearDown() override {
    document_source = picture_info{};
    ++picture_generation;
    zoom_coefficient = saved_zoom_;
    frame_fixture::TearDown();
  }
  // The colour shown at the middle of block k (the picture is centred: 80 x 20 in 200 x 100).
  static uint32_t shown(const captured_pixels& p, int k) { return p.at(60 + 20 * k + 10, 50); }
  static captured_pixels paint() { return harness::render_paint(*main_window); }

 private:
  double saved_zoom_ = 0.5;
};

uint32_t converted_colour(const colour_conversion& c, uint32_t colour) {
  const uint8_t bgr[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
  uint8_t out[3];
  c.convert_row(bgr, out, 1);
  return uint32_t(out[2]) | uint32_t(out[1]) << 8 | uint32_t(out[0]) << 16;
}

TEST_F(colour_display, a_picture_with_a_profile_is_shown_converted_for_the_monitor) {
  document_source.metadata.icc = adobe_rgb_profile();
  ++picture_generation;
  const colour_conversion expected =
      make_colour_conversion(document_source.metadata, monitor_profile(main_window->hwindow));
  ASSERT_FALSE(expected.empty());
  const captured_pixels p = paint();
  EXPECT_TRUE(display_is_converted());
  int changed = 0;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(shown(p, k), converted_colour(expected, colours[k])) << "block " << k;
    changed += shown(p, k) != colours[k];
  }
  EXPECT_GE(changed, 2);
  // The document keeps the file's pixels.
  TFast_bitmap fb;
  fb.attach(*image_bitmap);
  EXPECT_EQ(fb.get_pixel(10, 10), colours[0]);
}

TEST_F(colour_display, the_copy_is_made_once_per_change_of_the_picture) {
  document_source.metadata.icc = adobe_rgb_profile();
  ++picture_generation;
  paint();
  const uint64_t after_first = display_conversions();
  paint();
  paint();
  EXPECT_EQ(display_conversions(), after_first);
  // An effect run through the frame changes the picture: the next paint shows it converted.
  window_main->effectuer_un_negatif();
  const captured_pixels p = paint();
  EXPECT_EQ(display_conversions(), after_first + 1);
  const colour_conversion expected =
      make_colour_conversion(document_source.metadata, monitor_profile(main_window->hwindow));
  EXPECT_EQ(shown(p, 0), converted_colour(expected, 0x00FFFFFF & ~colours[0]));
  // Undo too.
  window_main->Replacer_cette_image();
  EXPECT_EQ(shown(paint(), 0), converted_colour(expected, colours[0]));
  EXPECT_EQ(display_conversions(), after_first + 2);
}

// Only the visible part is converted, from the picture's own pixels: what shows equals the
// paint of a copy converted whole, at every zoom, and a change of zoom converts again.
TEST_F(colour_display, the_visible_part_shows_as_a_copy_converted_whole_would) {
  auto* b = new TBitmap;
  b->SetPixelFormat(pf24bit);
  b->SetSize(301, 203);
  TFast_bitmap fb;
  fb.attach(*b);
  for (int y = 0; y < 203; ++y)
    for (int x = 0; x < 301; ++x) fb.set_pixel(x, y, uint32_t(x * 7 % 256) | uint32_t(y * 5 % 256) << 8 | uint32_t((x ^ y) & 255) << 16);
  image_bitmap.reset(b);
  const std::vector<uint8_t> adobe = adobe_rgb_profile();
  picture_metadata described;
  described.icc = adobe;
  const colour_conversion expected = make_colour_conversion(described, monitor_profile(main_window->hwindow));
  ASSERT_FALSE(expected.empty());
  auto* whole = new TBitmap;
  expected.convert(*image_bitmap, *whole);
  std::unique_ptr<TBitmap> original(image_bitmap.release());
  for (double zoom : {0.37, 1.0, 2.5}) {
    SCOPED_TRACE(zoom);
    zoom_coefficient = zoom;
    // The reference: the whole converted copy shown as a picture without a profile.
    image_bitmap.reset(whole);
    document_source = picture_info{};
    ++picture_generation;
    const captured_pixels want = paint();
    whole = image_bitmap.release();
    image_bitmap.reset(original.release());
    document_source.metadata.icc = adobe;
    ++picture_generation;
    const uint64_t before = display_conversions();
    const captured_pixels got = paint();
    EXPECT_TRUE(display_is_converted());
    EXPECT_EQ(display_conversions(), before + 1);
    EXPECT_TRUE(got.bgrx == want.bgrx);
    paint();
    EXPECT_EQ(display_conversions(), before + 1);
    original.reset(image_bitmap.release());
  }
  delete whole;
  image_bitmap.reset(original.release());
}

TEST_F(colour_display, pictures_without_a_profile_or_in_srgb_are_shown_as_stored) {
  picture_metadata none, srgb;
  srgb.icc = srgb_profile();
  for (const picture_metadata& m : {none, srgb}) {
    document_source.metadata = m;
    ++picture_generation;
    const captured_pixels p = paint();
    EXPECT_FALSE(display_is_converted());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(shown(p, k), colours[k]) << "block " << k;
  }
}

}  // namespace
