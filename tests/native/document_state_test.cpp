/*
 * Checks the document-state helpers that work on bare bitmaps and plain values: snapshots taken
 * and restored, the owned picture replaced or made blank, the rotation source kept across steps,
 * the window title built from a path, and the plan and record of a save. Each test paints its own
 * pictures with paint and judges results with same_pixels, so row padding never counts. The tests
 * share no state; each builds its own bitmaps and unique_ptr holders.
 */
#include "image/document_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "image/U_fast_bitmap.h"
#include "image/document.h"

namespace {

// Gives every pixel a 24-bit colour mixed from its x, its y and the seed, so two seeds give two
// different pictures of the same size, and a row or column in the wrong place shows.
void paint(TBitmap& b, int W, int H, uint32_t seed) {
  // The size is set first so that the loops below stay inside the bitmap.
  b.SetSize(W, H);
  TFast_bitmap f;
  f.attach(b);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) f.set_pixel(x, y, (x * 2654435761u + y * 40503u + seed) & 0xFFFFFF);
}

// Equal only when width, height and pixel format all match and each row's used bytes match.
bool same_pixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  // Used bytes are width times bits per pixel over eight, so for a 100-pixel 24-bit row 300 bytes
  // are compared and any padding after them is never read.
  const size_t used = size_t(a.Width()) * TBitmap::BitsPerPixel(a.PixelFormat()) / 8;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), used) != 0) return false;
  return true;
}

// The restore must bring back the snapshot's 100x50 size as well as its pixels, both after a
// picture of another size (200x300) and after one of the same size.
TEST(document_state, restore_gives_back_exact_pixels_and_size_every_time) {
  TBitmap picture, snapshot, before;
  paint(picture, 100, 50, 1);
  before.Assign(picture);
  // The snapshot must hold the same pixels as the picture, compared against the separate copy in
  // before.
  take_snapshot(picture, snapshot);
  EXPECT_TRUE(same_pixels(snapshot, before));

  paint(picture, 200, 300, 2);  // another picture comes in (opened, pasted...)
  restore_snapshot(picture, snapshot);
  EXPECT_TRUE(same_pixels(picture, before));

  paint(picture, 100, 50, 3);  // changed again in the snapshot's own size
  restore_snapshot(picture, snapshot);
  EXPECT_TRUE(same_pixels(picture, before));
  EXPECT_TRUE(same_pixels(snapshot, before));  // restoring leaves the snapshot alone
}

// The picture is converted to 32-bit before the snapshot is taken.
TEST(document_state, snapshot_of_any_format_is_24_bit_with_the_same_colours) {
  TBitmap picture, snapshot, reference;
  paint(picture, 9, 5, 4);
  reference.Assign(picture);
  picture.SetPixelFormat(pf32bit);  // as after a paste
  take_snapshot(picture, snapshot);
  // Taking the snapshot also converts the picture itself back to 24-bit, and neither copy loses a
  // colour against the 24-bit reference.
  EXPECT_EQ(picture.PixelFormat(), pf24bit);
  EXPECT_TRUE(same_pixels(snapshot, reference));
  EXPECT_TRUE(same_pixels(picture, reference));
}

TEST(document_state, thin_pictures_snapshot_and_restore) {
  // One-pixel-wide and one-pixel-high pictures and an empty one. For 0x0 nothing is painted, so
  // before is an empty bitmap and the restore must give back that emptiness after the 3x3
  // painting.
  for (auto [W, H] : {std::pair{1, 1}, {640, 1}, {1, 480}, {0, 0}}) {
    SCOPED_TRACE(testing::Message() << W << "x" << H);
    TBitmap picture, snapshot, before;
    if (W > 0) paint(picture, W, H, 5);
    before.Assign(picture);
    take_snapshot(picture, snapshot);
    paint(picture, 3, 3, 6);
    restore_snapshot(picture, snapshot);
    EXPECT_TRUE(same_pixels(picture, before));
  }
}

// The Bits() addresses are compared: a second snapshot of the same 64x48 size keeps the snapshot's
// buffer.
TEST(document_state, snapshots_of_one_size_reuse_the_snapshot_memory) {
  TBitmap picture, snapshot;
  paint(picture, 64, 48, 7);
  take_snapshot(picture, snapshot);
  const uint8_t* memory = snapshot.Bits();
  paint(picture, 64, 48, 8);
  take_snapshot(picture, snapshot);
  EXPECT_EQ(snapshot.Bits(), memory);
  restore_snapshot(picture, snapshot);
  const uint8_t* picture_memory = picture.Bits();
  // A restore into a picture that already has the snapshot's size keeps the picture's buffer too.
  restore_snapshot(picture, snapshot);
  EXPECT_EQ(picture.Bits(), picture_memory);
}

// The document's operations over its owned pictures: which object survives each one
// matters, since the views and the frame hold the picture by address.
TEST(document_state, replacing_keeps_the_picture_object_and_a_new_blank_picture_is_a_new_one) {
  std::unique_ptr<TBitmap> picture = std::make_unique<TBitmap>();
  paint(*picture, 4, 4, 1);
  TBitmap old_one;
  old_one.Assign(*picture);
  // The address is kept because the test checks that the holder still points at this object after
  // the replace.
  const TBitmap* object = picture.get();
  TBitmap incoming, incoming_copy;
  paint(incoming, 9, 2, 3);
  incoming_copy.Assign(incoming);
  // replace_picture swaps pixels rather than objects: the held object keeps its address and takes
  // the incoming pixels, and incoming gets the old ones back.
  replace_picture(picture, incoming);
  EXPECT_EQ(picture.get(), object);
  EXPECT_TRUE(same_pixels(*picture, incoming_copy));
  EXPECT_TRUE(same_pixels(incoming, old_one));

  std::unique_ptr<TBitmap> none;
  // With an empty holder, an object is created for it; it gets old_one's pixels, since incoming
  // holds those after the swap above.
  replace_picture(none, incoming);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(same_pixels(*none, old_one));

  new_blank_picture(picture, 3, 2);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 3);
  EXPECT_EQ(picture->Height(), 2);
  EXPECT_EQ(picture->PixelFormat(), pf24bit);
  // A blank picture is 24-bit white: 3 pixels of 3 bytes give 9 bytes of 0xFF per row.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(picture->ScanLine(y)[x], 0xFF) << x << "," << y;
}

TEST(document_state, the_rotation_source_is_the_picture_at_the_first_step_until_forgotten) {
  TBitmap picture, first;
  paint(picture, 6, 4, 1);
  first.Assign(picture);
  std::unique_ptr<TBitmap> source;
  // With an empty holder, rotation_source stores a copy of the picture and returns it.
  EXPECT_TRUE(same_pixels(rotation_source(source, picture), first));
  paint(picture, 6, 4, 2);  // the step turned the picture
  // Later calls return that stored copy even after the picture has changed.
  EXPECT_TRUE(same_pixels(rotation_source(source, picture), first));
  // Forgetting empties the holder, so the next call copies the current picture again.
  forget_rotation_source(source);
  EXPECT_EQ(source, nullptr);
  EXPECT_TRUE(same_pixels(rotation_source(source, picture), picture));
}

TEST(document_state, title_is_the_program_name_and_the_path) {
  // The title is the program name, a space and the path exactly as given, non-ASCII characters
  // included; an empty path gives the name alone, with no trailing space.
  EXPECT_EQ(title_for_file(L"c:\\images\\photo.jpg"), L"Ondrelle c:\\images\\photo.jpg");
  EXPECT_EQ(title_for_file(L"z:\\tmp\\\u00e9t\u00e9.png"), L"Ondrelle z:\\tmp\\\u00e9t\u00e9.png");
  EXPECT_EQ(title_for_file(L""), L"Ondrelle");  // a picture of no file: the title at start
}

// Where a save goes and what it asks: over the picture's own file, that file's format and
// the question about what it holds; under any other name, the last extension and nothing
// asked.
TEST(document_state, a_save_over_the_pictures_file_keeps_its_format_and_names_what_it_would_lose) {
  const PictureKind none = PictureKind::none, png = PictureKind::png, gif = PictureKind::gif,
                    webp = PictureKind::webp, tiff = PictureKind::tiff, jpeg = PictureKind::jpeg, bmp = PictureKind::bmp;
  // The defaults describe one opaque 8-bit frame on one page, which leaves nothing to ask about
  // (the plain JPEG case).
  auto holds = [](PictureKind kind, bool alpha = false, int frames = 1, int pages = 1, int bits = 8) {
    picture_info i;
    i.kind = kind;
    i.has_alpha = alpha;
    i.frames = frames;
    i.pages = pages;
    i.bits_per_sample = bits;
    return i;
  };
  // When something would be lost, the losses carry the file's full frames, pages, alpha and bit
  // depth (for a transparent PNG: 1, 1, true, 8). When nothing would be, they are all zero, which
  // is what the empty {} rows expect.
  const struct {
    const char* name;
    const wchar_t* target;
    const wchar_t* file;
    picture_info file_holds;
    PictureKind kind;
    bool asked;
    picture_losses lost;
  } cases[] = {
      {"own PNG, transparent", L"c:\\logo.png", L"c:\\logo.png", holds(png, true), png, true, {1, 1, true, 8}},
      {"own GIF, animated", L"c:\\a.gif", L"c:\\a.gif", holds(gif, false, 12), gif, true, {12, 1, false, 8}},
      {"own TIFF, three pages", L"c:\\s.tif", L"c:\\s.tif", holds(tiff, false, 1, 3), tiff, true, {1, 3, false, 8}},
      {"own PNG, 16 bits", L"c:\\h.png", L"c:\\h.png", holds(png, false, 1, 1, 16), png, true, {1, 1, false, 16}},
      {"own GIF, animated and transparent", L"c:\\a.gif", L"c:\\a.gif", holds(gif, true, 3), gif, true,
       {3, 1, true, 8}},
      {"own plain JPEG", L"c:\\p.jpg", L"c:\\p.jpg", holds(jpeg), jpeg, false, {}},
      // The file's content decides, not its name.
      {"own WebP named .jpg.webp", L"c:\\image.jpg.webp", L"c:\\image.jpg.webp", holds(webp), webp, false, {}},
      {"own PNG named .bmp", L"c:\\scan.bmp", L"c:\\scan.bmp", holds(png, true), png, true, {1, 1, true, 8}},
      // Another name: its last extension, and nothing to ask whatever the first file held.
      {"another name", L"c:\\copie.gif", L"c:\\a.gif", holds(gif, true, 12), gif, false, {}},
      {"another name with two extensions", L"c:\\scan.bmp.png", L"c:\\a.gif", holds(gif, true, 12), png, false, {}},
      {"an unnamed picture", L"c:\\neuf.bmp", L"", holds(none), bmp, false, {}},
      {"an unwritten extension", L"c:\\a.jpe", L"c:\\a.png", holds(png), none, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The kind comes from the file's content when the target is the picture's own file, and from
    // the target's last extension otherwise; an extension that no kind is written for, such as
    // .jpe, gives none.
    const save_plan plan = plan_save(c.target, c.file, c.file_holds);
    EXPECT_EQ(plan.kind, c.kind);
    EXPECT_EQ(plan.losses.any(), c.asked);
    EXPECT_EQ(plan.losses.frames, c.lost.frames);
    EXPECT_EQ(plan.losses.pages, c.lost.pages);
    EXPECT_EQ(plan.losses.transparency, c.lost.transparency);
    EXPECT_EQ(plan.losses.bits_per_sample, c.lost.bits_per_sample);
  }
}

// Once saved, the file holds one opaque 8-bit picture in the written format (nothing to
// ask the next time) and still the picture's metadata.
TEST(document_state, after_a_save_the_file_holds_the_saved_picture_and_its_metadata) {
  // The file starts with every kind of loss at once (alpha, 9 frames, 2 pages, 16 bits) plus EXIF,
  // ICC and a path.
  picture_info before;
  before.kind = PictureKind::gif;
  before.has_alpha = true;
  before.frames = 9;
  before.pages = 2;
  before.bits_per_sample = 16;
  before.metadata.exif = {'M', 'M', 0, 42};
  before.metadata.icc = {1, 2, 3};
  before.file = "/photos/a.gif";
  for (PictureKind written : {PictureKind::png, PictureKind::jpeg, PictureKind::webp, PictureKind::bmp}) {
    // Each written kind replaces the old kind and clears every loss, while the metadata and path
    // are kept. The file is marked lossless only for PNG and BMP.
    const picture_info now = after_saving(before, written);
    EXPECT_EQ(now.kind, written);
    EXPECT_FALSE(overwrite_losses(now).any());
    EXPECT_EQ(now.metadata.exif, before.metadata.exif);
    EXPECT_EQ(now.metadata.icc, before.metadata.icc);
    EXPECT_EQ(now.file, before.file);
    EXPECT_EQ(now.lossless, written == PictureKind::png || written == PictureKind::bmp);
  }
}

TEST(document_state, a_title_too_long_for_its_buffer_keeps_the_end_of_the_path) {
  // "Ondrelle " and 1015 characters fill the 1024 exactly.
  const std::wstring fits = L"c:\\" + std::wstring(1006, L'd') + L"\\a.bmp";
  ASSERT_EQ(fits.size(), 1015u);
  // A path that fits goes in whole.
  EXPECT_EQ(title_for_file(fits), L"Ondrelle " + fits);
  // One character more is too many, so the path is cut from the front. The title becomes the name,
  // a space and three dots (12 characters), then the path's last title_capacity - 12 characters,
  // so the file name at the end survives.
  const std::wstring one_more = title_for_file(fits + L"x");
  EXPECT_EQ(one_more.size(), title_capacity);
  EXPECT_EQ(one_more.substr(0, 12), L"Ondrelle ...");
  EXPECT_EQ(one_more.substr(one_more.size() - 7), L"\\a.bmpx");

  const std::wstring longer = L"c:\\" + std::wstring(1015, L'd') + L"\\photo.jpg";
  const std::wstring title = title_for_file(longer);
  EXPECT_EQ(title.size(), title_capacity);
  EXPECT_EQ(title.substr(0, 12), L"Ondrelle ...");
  EXPECT_EQ(title.substr(title.size() - 10), L"\\photo.jpg");
  // The middle of the title must be exactly the tail of the path, with no character skipped or
  // repeated at the join.
  EXPECT_EQ(title.substr(12), longer.substr(longer.size() - (title_capacity - 12)));
}

TEST(document_state, a_cut_title_never_starts_inside_a_surrogate_pair) {
  // The cut falls between the two halves of U+1F600 (D83D DE00): both halves go.
  const size_t keep = title_capacity - 12;
  std::wstring path = std::wstring(1100, L'x');
  // With the 1024 of the test above, 1012 characters are kept, so the cut starts at index 88 of
  // the 1100.
  const size_t start = path.size() - keep;
  path[start - 1] = wchar_t(0xD83D);
  path[start] = wchar_t(0xDE00);
  // Index 88 is the low half of the pair, so it is dropped together with the high half at 87. The
  // title comes out one character short, with index 89's x right after the dots.
  const std::wstring title = title_for_file(path);
  EXPECT_EQ(title.size(), title_capacity - 1);
  EXPECT_EQ(title.substr(0, 13), L"Ondrelle ...x");
}

}  // namespace
