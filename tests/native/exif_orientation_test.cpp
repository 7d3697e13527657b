// EXIF orientation: the tag read from real JPEG files in both byte orders, malformed
// blocks that must be ignored, and each of the eight values opening the picture upright.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/exif_orientation.h"
#include "image/picture_file.h"
#include "support/picture_test_support.h"

using namespace picture_test;

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, unsigned v, bool big) {
  if (big) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
  else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}
void put32(Bytes& b, uint32_t v, bool big) {
  put16(b, big ? v >> 16 : v & 0xFFFF, big);
  put16(b, big ? v & 0xFFFF : v >> 16, big);
}

// An APP1 payload: "Exif\0\0", a TIFF header, a first directory with an unrelated entry
// (the camera maker's offset) and then the orientation entry.
Bytes exif_block(unsigned orientation, bool big, uint16_t type = 3) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  b.insert(b.end(), big ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
  put16(b, 42, big);
  put32(b, 8, big);
  put16(b, 2, big);  // two entries
  put16(b, 0x010F, big), put16(b, 2, big), put32(b, 4, big), put32(b, 38, big);  // Make, elsewhere
  put16(b, 0x0112, big), put16(b, type, big), put32(b, 1, big);
  if (type == 3) put16(b, orientation, big), put16(b, 0, big);
  else put32(b, orientation, big);
  put32(b, 0, big);  // no next directory
  b.insert(b.end(), {'A', 'c', 'm', 0});
  return b;
}

// `jpeg` with `payload` as an APP1 segment right after its start marker.
Bytes with_app1(const Bytes& jpeg, const Bytes& payload) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, 0xE1, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)});
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// A 48 x 32 picture in 16-pixel blocks, so each block stays flat through JPEG coding:
//   red    black  green
//   blue   yellow white
enum Corner { red, green, blue, white };
const uint8_t corner_rgb[4][3] = {{230, 20, 20}, {20, 200, 20}, {20, 20, 230}, {250, 250, 250}};

RgbImage blocks() {
  RgbImage im{48, 32, std::vector<uint8_t>(48 * 32 * 3)};
  const uint8_t grid[2][3][3] = {{{230, 20, 20}, {0, 0, 0}, {20, 200, 20}},
                                 {{20, 20, 230}, {240, 230, 20}, {250, 250, 250}}};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x)
      for (int c = 0; c < 3; ++c) im.rgb[(size_t(y) * 48 + x) * 3 + c] = grid[y / 16][x / 16][c];
  return im;
}

const Bytes& blocks_jpeg() {
  static const Bytes bytes = [] {
    ScratchDir dir;
    TBitmap b;
    set_bitmap_rgb(b, blocks());
    save_picture(dir.file("b.jpg"), b, PictureKind::jpeg);
    return read_bytes(dir.file("b.jpg"));
  }();
  return bytes;
}

// Which stored corner shows at each corner of the upright picture, for every value.
struct Upright {
  int orientation;
  Corner top_left, top_right, bottom_left, bottom_right;
};
const Upright upright_cases[] = {
    {1, red, green, blue, white}, {2, green, red, white, blue},  // as stored; mirrored left-right
    {3, white, blue, green, red}, {4, blue, white, red, green},  // half turn; mirrored top-bottom
    {5, red, blue, green, white}, {6, blue, red, white, green},  // transposed; quarter turn clockwise
    {7, white, green, blue, red}, {8, green, white, red, blue},  // other transpose; counter-clockwise
};

void expect_corners(const RgbImage& im, const Upright& u) {
  const int in = 4;  // inside the corner block, away from edge ringing
  const struct {
    int x, y;
    Corner c;
    const char* where;
  } probes[] = {{in, in, u.top_left, "top left"},
                {im.width - 1 - in, in, u.top_right, "top right"},
                {in, im.height - 1 - in, u.bottom_left, "bottom left"},
                {im.width - 1 - in, im.height - 1 - in, u.bottom_right, "bottom right"}};
  for (const auto& p : probes)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(im.rgb[(size_t(p.y) * im.width + p.x) * 3 + c], corner_rgb[p.c][c], 12)
          << "orientation " << u.orientation << ", " << p.where << ", channel " << c;
}

}  // namespace

TEST(ExifOrientation, EachValueOpensUpright) {
  for (bool big : {false, true})
    for (const Upright& u : upright_cases) {
      SCOPED_TRACE(std::string(big ? "big-endian" : "little-endian") + " " + std::to_string(u.orientation));
      const Bytes file = with_app1(blocks_jpeg(), exif_block(unsigned(u.orientation), big));
      ASSERT_EQ(jpeg_exif_orientation(file.data(), file.size()), u.orientation);
      TBitmap b;
      decode_jpeg(file.data(), file.size(), b);
      const bool swapped = u.orientation >= 5;
      ASSERT_EQ(b.Width(), swapped ? 32 : 48);
      ASSERT_EQ(b.Height(), swapped ? 48 : 32);
      expect_corners(bitmap_rgb(b), u);
    }
}

TEST(ExifOrientation, OpeningAndSavingKeepsThePictureUpright) {
  // The saved file carries no orientation: it holds the upright pixels themselves.
  ScratchDir dir;
  write_bytes(dir.file("turned.jpg"), with_app1(blocks_jpeg(), exif_block(6, true)));
  TBitmap b;
  load_picture(dir.file("turned.jpg"), b);
  save_picture(dir.file("saved.png"), b, PictureKind::png);
  TBitmap again;
  load_picture(dir.file("saved.png"), again);
  expect_corners(bitmap_rgb(again), upright_cases[5]);
}

TEST(ExifOrientation, ExactPixelsOfEveryTurn) {
  // A 3 x 2 picture whose pixels are all different, moved without any loss; each value's
  // upright picture read back through the inverse formula gives the stored one.
  RgbImage stored{3, 2, {}};
  for (int i = 0; i < 6; ++i) stored.rgb.insert(stored.rgb.end(), {uint8_t(10 * i), uint8_t(i), uint8_t(200 - i)});
  for (int o = 1; o <= 8; ++o) {
    TBitmap b;
    set_bitmap_rgb(b, stored);
    apply_exif_orientation(b, o);
    const RgbImage up = bitmap_rgb(b);
    const int W = 3, H = 2;
    for (int sy = 0; sy < H; ++sy)
      for (int sx = 0; sx < W; ++sx) {
        // Where stored (sx, sy) lands once upright.
        const int to[9][2] = {{0, 0},           {sx, sy},          {W - 1 - sx, sy},
                              {W - 1 - sx, H - 1 - sy}, {sx, H - 1 - sy}, {sy, sx},
                              {H - 1 - sy, sx}, {H - 1 - sy, W - 1 - sx}, {sy, W - 1 - sx}};
        const int x = to[o][0], y = to[o][1];
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(up.rgb[(size_t(y) * up.width + x) * 3 + c], stored.rgb[(size_t(sy) * W + sx) * 3 + c])
              << "orientation " << o << " stored " << sx << "," << sy;
      }
  }
}

TEST(ExifOrientation, MalformedOrMissingTagsLeaveThePictureAsStored) {
  const Bytes good = exif_block(6, false);
  auto changed = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  // Offsets into the little-endian block: TIFF header at 6, directory at 14, orientation
  // entry at 28 (type at 30, value at 36).
  const struct {
    const char* what;
    Bytes payload;
  } cases[] = {
      {"value 0", exif_block(0, false)},
      {"value 9", exif_block(9, false)},
      {"value far out of range as a long", exif_block(0x10006, false, 4)},
      {"unknown byte order", changed(6, 'X')},
      {"wrong TIFF number", changed(8, 43)},
      {"directory beyond the block", changed(10, 200)},
      {"directory inside the header", changed(10, 2)},
      {"entry type ASCII", changed(30, 2)},
      {"entry with no value", changed(32, 0)},
      {"block cut inside the entry", Bytes(good.begin(), good.begin() + 34)},
      {"block cut inside the header", Bytes(good.begin(), good.begin() + 10)},
      {"not EXIF", [&] { Bytes b = good; b[0] = 'X'; return b; }()},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(exif_block_orientation(c.payload.data(), c.payload.size()), 0);
    const Bytes file = with_app1(blocks_jpeg(), c.payload);
    EXPECT_EQ(jpeg_exif_orientation(file.data(), file.size()), 0);
    TBitmap b;
    decode_jpeg(file.data(), file.size(), b);
    EXPECT_EQ(b.Width(), 48);
    expect_corners(bitmap_rgb(b), upright_cases[0]);
  }
  // A directory claiming more entries than the block holds is a damaged block, as the
  // saved files' EXIF takes it (dropped): the picture stays as stored, as its copy shows it.
  Bytes many = good;
  many[14] = 0xFF;
  EXPECT_EQ(exif_block_orientation(many.data(), many.size()), 0);
}

TEST(ExifOrientation, SegmentWalk) {
  const Bytes& plain = blocks_jpeg();
  EXPECT_EQ(jpeg_exif_orientation(plain.data(), plain.size()), 0) << "no EXIF at all";
  // An APP1 that is not EXIF (an XMP packet) is passed over; the first EXIF block decides.
  const Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0};
  Bytes f = with_app1(with_app1(plain, exif_block(8, true)), xmp);
  EXPECT_EQ(jpeg_exif_orientation(f.data(), f.size()), 8);
  f = with_app1(with_app1(plain, exif_block(3, false)), exif_block(8, true));
  EXPECT_EQ(jpeg_exif_orientation(f.data(), f.size()), 8);
  // A segment length that runs past the end of the file, or below its own two bytes.
  for (uint16_t length : {uint16_t(0xFFFF), uint16_t(1)}) {
    Bytes cut = with_app1(plain, exif_block(6, false));
    cut[4] = uint8_t(length >> 8), cut[5] = uint8_t(length);
    EXPECT_EQ(jpeg_exif_orientation(cut.data(), std::min<size_t>(cut.size(), 100)), 0);
  }
  // EXIF placed after the first scan does not count.
  Bytes after = plain;
  const Bytes block = exif_block(6, false);
  after.insert(after.end() - 2, {0xFF, 0xE1, 0, uint8_t(block.size() + 2)});
  after.insert(after.end() - 2, block.begin(), block.end());
  EXPECT_EQ(jpeg_exif_orientation(after.data(), after.size()), 0);
}
