// Resizing: the same values as ImageMagick's Lanczos resize, no moiré when a fine pattern
// is reduced, flat colours kept exactly, the limits held before anything is allocated, and
// the sizes people ask for.
#include "effects/resize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/picture_test_support.h"

namespace {

using picture_test::RgbImage;

// A picture with the content of a photo: smooth shading, fine detail and noise, and a few
// hard edges that make the filter ring.
RgbImage photo_like(int W, int H) {
  RgbImage p{W, H, std::vector<uint8_t>(size_t(W) * H * 3)};
  uint32_t seed = 12345;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = double(seed >> 24) / 255.0 * 24 - 12;
      const double shade = 100 + 60 * std::sin(x * 0.031) * std::cos(y * 0.047) + 40 * std::sin((x + 2 * y) * 0.21);
      const bool inside = (x / 37 + y / 29) % 3 == 0;
      for (int c = 0; c < 3; ++c) {
        double v = shade + noise + (inside ? 70 - 40 * c : 0) + 15 * c;
        p.rgb[(size_t(y) * W + x) * 3 + c] = uint8_t(std::lround(std::min(255.0, std::max(0.0, v))));
      }
    }
  return p;
}

RgbImage ours(const RgbImage& in, int w, int h) {
  TBitmap b;
  picture_test::set_bitmap_rgb(b, in);
  effects::redimensionner(b, w, h);
  return picture_test::bitmap_rgb(b);
}

RgbImage imagemagick(const RgbImage& in, int w, int h) {
  picture_test::ScratchDir dir;
  picture_test::write_ppm(dir.file("in.ppm"), in);
  const std::string size = std::to_string(w) + "x" + std::to_string(h) + "!";
  EXPECT_TRUE(picture_test::run(std::string(picture_test::convert_tool) + " " + dir.file("in.ppm") +
                                " -filter Lanczos -resize " + size + " -depth 8 " + dir.file("out.ppm")));
  return picture_test::read_ppm(dir.file("out.ppm"));
}

TEST(resize, matches_imagemagick_lanczos_within_one_level) {
  struct size_case {
    int W, H, w, h;
  } cases[] = {
      {640, 480, 160, 120},  // a quarter
      {640, 480, 333, 250},  // an odd ratio
      {301, 199, 300, 198},  // barely smaller
      {64, 48, 200, 150},    // larger
      {120, 90, 60, 270},    // narrower and taller at once
      {500, 3, 125, 1},      // to one row
  };
  for (const size_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " -> " << c.w << "x" << c.h);
    const RgbImage in = photo_like(c.W, c.H);
    const RgbImage got = ours(in, c.w, c.h), want = imagemagick(in, c.w, c.h);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    size_t off_by_more = 0;
    int worst = 0;
    for (size_t i = 0; i < got.rgb.size(); ++i) {
      const int d = std::abs(int(got.rgb[i]) - int(want.rgb[i]));
      worst = std::max(worst, d);
      off_by_more += d > 1;
    }
    EXPECT_LE(double(off_by_more), 0.001 * double(got.rgb.size())) << "worst " << worst;
  }
}

// A zone plate: rings whose frequency grows from nothing at the centre to the source's
// Nyquist frequency at the edge. Reduced to a quarter, every ring finer than the new
// Nyquist frequency must vanish into flat grey instead of coming back as coarse rings.
TEST(resize, a_zone_plate_reduced_to_a_quarter_shows_no_moire) {
  const int N = 512;
  RgbImage plate{N, N, std::vector<uint8_t>(size_t(N) * N * 3)};
  const double k = 0.5 / (N / 2);  // cycles per pixel grow by k per pixel of radius
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      const double dx = x + 0.5 - N / 2, dy = y + 0.5 - N / 2;
      const uint8_t v = uint8_t(std::lround(127.5 + 127.5 * std::cos(3.14159265358979 * k * (dx * dx + dy * dy))));
      for (int c = 0; c < 3; ++c) plate.rgb[(size_t(y) * N + x) * 3 + c] = v;
    }
  // The root mean square of the values around mid-grey, in rings of the reduced picture by
  // the source frequency there (in cycles per source pixel; the new Nyquist is 0.125).
  auto rms_between = [&](const RgbImage& small, double from, double to) {
    double sum = 0;
    int n = 0;
    const int M = small.width;
    for (int y = 0; y < M; ++y)
      for (int x = 0; x < M; ++x) {
        const double r = std::hypot((x + 0.5) * N / M - N / 2, (y + 0.5) * N / M - N / 2);
        const double f = k * r;
        if (f < from || f >= to) continue;
        const double d = small.rgb[(size_t(y) * M + x) * 3] - 127.5;
        sum += d * d;
        ++n;
      }
    return std::sqrt(sum / n);
  };
  const RgbImage small = ours(plate, N / 4, N / 4);
  // Above 1.5 x the new Nyquist frequency, up to the source's own: the energy left there.
  EXPECT_LT(rms_between(small, 0.1875, 0.49), 3.0);
  // Well below it the rings stay (a sine of amplitude 127.5 has a root mean square of 90).
  EXPECT_GT(rms_between(small, 0.0, 0.05), 80.0);
  // Taking one pixel in four instead brings the fine rings back as coarse ones: the measure
  // tells moiré from none.
  RgbImage picked{N / 4, N / 4, std::vector<uint8_t>(size_t(N / 4) * (N / 4) * 3)};
  for (int y = 0; y < N / 4; ++y)
    for (int x = 0; x < N / 4; ++x)
      for (int c = 0; c < 3; ++c)
        picked.rgb[(size_t(y) * (N / 4) + x) * 3 + c] = plate.rgb[(size_t(4 * y + 2) * N + 4 * x + 2) * 3 + c];
  EXPECT_GT(rms_between(picked, 0.1875, 0.49), 30.0);
}

TEST(resize, flat_colours_stay_exact_and_thin_pictures_resize) {
  struct size_case {
    int W, H, w, h;
  } cases[] = {{1, 1, 3, 2}, {7, 5, 1, 1}, {9, 1, 30, 1}, {1, 9, 1, 2}, {100, 80, 33, 21}, {3, 3, 301, 299}};
  for (const size_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " -> " << c.w << "x" << c.h);
    RgbImage flat{c.W, c.H, {}};
    for (int i = 0; i < c.W * c.H; ++i) flat.rgb.insert(flat.rgb.end(), {200, 17, 255});
    const RgbImage got = ours(flat, c.w, c.h);
    ASSERT_EQ(got.width, c.w);
    ASSERT_EQ(got.height, c.h);
    for (size_t i = 0; i < got.rgb.size(); i += 3) {
      ASSERT_EQ(got.rgb[i], 200) << i;
      ASSERT_EQ(got.rgb[i + 1], 17) << i;
      ASSERT_EQ(got.rgb[i + 2], 255) << i;
    }
  }
}

TEST(resize, the_same_size_and_sizes_beyond_the_limit_leave_the_picture_alone) {
  TBitmap b;
  picture_test::set_bitmap_rgb(b, photo_like(40, 30));
  const RgbImage before = picture_test::bitmap_rgb(b);
  EXPECT_FALSE(effects::redimensionner(b, 40, 30));
  for (auto [w, h] : {std::pair{20000, 20000}, {1 << 29, 1}, {1, 1 << 29}}) {
    EXPECT_THROW(effects::redimensionner(b, w, h), EBitmapError) << w << "x" << h;
    EXPECT_EQ(picture_test::bitmap_rgb(b), before);
  }
  EXPECT_THROW(effects::redimensionner(b, 0, 5), EBitmapError);
  EXPECT_EQ(picture_test::bitmap_rgb(b), before);
}

TEST(resize, requests_become_sizes) {
  struct request_case {
    const char* text;
    bool ok;
    int w, h;
  } cases[] = {
      {"1500x1000", true, 1500, 1000}, {"1500X1000", true, 1500, 1000}, {"1500\xC3\x97" "1000", true, 1500, 1000},
      {"1500x", true, 1500, 1000},     {"x1000", true, 1500, 1000},     {"25%", true, 1500, 1000},
      {"12,5%", true, 750, 500},       {"200%", true, 12000, 8000},     {"7x", true, 7, 5},
      {"1x", true, 1, 1},              {"0x100", false, 0, 0},          {"x", false, 0, 0},
      {"", false, 0, 0},               {"-5x5", false, 0, 0},           {"5x5x5", false, 0, 0},
      {"0%", false, 0, 0},             {"%", false, 0, 0},              {"abc", false, 0, 0},
      {"99999999999x2", false, 0, 0},  {" 5x5", false, 0, 0},
  };
  for (const request_case& c : cases) {
    resize_size s;
    ASSERT_EQ(parse_resize_request(c.text, 6000, 4000, s), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(s.width, c.w) << c.text;
    EXPECT_EQ(s.height, c.h) << c.text;
  }
  EXPECT_EQ(proportional_side(3, 2, 1, true), 1);  // never 0
  EXPECT_EQ(percent_of(5, 10), 1);
}

TEST(resize, memory_is_told_in_french_units) {
  EXPECT_EQ(picture_bytes(6000, 4000), 72000000u);
  EXPECT_EQ(picture_bytes(5, 2), 32u);  // 15 bytes a row padded to 16
  EXPECT_EQ(memory_text(640), L"640 octets");
  EXPECT_EQ(memory_text(1536), L"1,5 Ko");
  EXPECT_EQ(memory_text(72000000), L"68,7 Mo");
  EXPECT_EQ(memory_text(uint64_t(3) << 30), L"3,0 Go");
}

// The dialog's fields: pixels or percent, the other side kept in proportion, and what is
// shown under them.
TEST(resize, dialog_fields_read_into_sizes_and_summaries) {
  struct form_case {
    bool percent;
    const wchar_t *width, *height;
    bool valid;
    const wchar_t* summary;
  } cases[] = {
      {false, L"1500", L"1000", true, L"Nouvelle taille : 1500 \u00d7 1000 pixels, 4,3 Mo"},
      {true, L"50", L"50", true, L"Nouvelle taille : 3000 \u00d7 2000 pixels, 17,2 Mo"},
      {true, L"12,5", L"12.5", true, L"Nouvelle taille : 750 \u00d7 500 pixels, 1,1 Mo"},
      {false, L"0", L"1000", false, L"Taille invalide"},
      {false, L"", L"1000", false, L"Taille invalide"},
      {false, L"15a", L"1000", false, L"Taille invalide"},
      {false, L"12,5", L"1000", false, L"Taille invalide"},  // pixels are whole
      {false, L"20000", L"20000", false, L"Trop grande : 20000 \u00d7 20000 pixels"},
      {true, L"1000", L"1000", false, L"Trop grande : 60000 \u00d7 40000 pixels"},
  };
  for (const form_case& c : cases) {
    const resize_form form = read_resize_form(6000, 4000, c.percent, c.width, c.height);
    EXPECT_EQ(form.valid, c.valid) << c.width;
    EXPECT_EQ(form.summary, c.summary) << c.width;
  }
  EXPECT_EQ(proportional_field(6000, 4000, false, L"1500", true), L"1000");
  EXPECT_EQ(proportional_field(6000, 4000, false, L"1000", false), L"1500");
  EXPECT_EQ(proportional_field(6000, 4000, true, L"33,3", true), L"33,3");
  EXPECT_EQ(proportional_field(6000, 4000, false, L"abc", true), L"");
  EXPECT_EQ(field_text(6000, 1500, true), L"25");
  EXPECT_EQ(field_text(6000, 2000, true), L"33,33");
  EXPECT_EQ(field_text(4000, 1000, false), L"1000");
  EXPECT_EQ(field_text(400, 402, true), L"100,5");
}

}  // namespace
