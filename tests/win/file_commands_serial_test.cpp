// Opening and saving on the real frame: names lower-cased, a file read as what its
// content is, a new name written in its last extension's format, the real open and save
// dialogs answered from a timer, failures that change nothing.
#include "frame/messages.h"
#include "support/document_fixtures.h"
#include "views/U_main_window.h"

namespace {

using namespace docfix;
using harness::dialog_action;
using harness::dialog_answerer;
using harness::frame_fixture;

class file_commands : public frame_fixture {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    reset_document();
  }
  void TearDown() override {
    reset_document();
    frame_fixture::TearDown();
  }
  // Everything a failed or ignored command must leave as it was.
  struct document_snapshot {
    const TBitmap* object;
    picture_state picture;
    std::wstring file_name, title;
  };
  document_snapshot document() const {
    return {image_bitmap.get(), state_of(image_bitmap), current_file_name, window_title(window_main->hwindow)};
  }
  void expect_unchanged(const document_snapshot& before) const {
    EXPECT_EQ(image_bitmap.get(), before.object);
    EXPECT_EQ(state_of(image_bitmap), before.picture);
    EXPECT_EQ(current_file_name, before.file_name);
    EXPECT_EQ(window_title(window_main->hwindow), before.title);
  }
  static std::wstring lowered(const std::wstring& path) { return lower_ascii(path); }

  temp_folder folder{"files"};
};

TEST_F(file_commands, opening_reads_each_format_and_records_the_lowered_name) {
  TBitmap jpeg, png, bmp8;
  paint_pattern(jpeg, 40, 30, 2);
  paint_pattern(png, 21, 13, 3);
  paint_pattern(bmp8, 9, 5, 4, pf8bit);
  write_picture(folder.path(L"Photo.JPG"), jpeg, PictureKind::jpeg);
  write_picture(folder.path(L"Cat.PNG"), png, PictureKind::png);
  write_picture(folder.path(L"Pal8.BMP"), bmp8, PictureKind::bmp);
  write_picture(folder.path(L"a.jpeg"), jpeg, PictureKind::jpeg);

  struct open_case {
    std::wstring name;
    int W, H;
    TPixelFormat format;
    const TBitmap* exact;  // the pixels must come back exactly (lossless formats)
  };
  const open_case cases[] = {
      {L"Photo.JPG", 40, 30, pf24bit, nullptr},
      {L"Cat.PNG", 21, 13, pf24bit, &png},
      {L"Pal8.BMP", 9, 5, pf8bit, &bmp8},  // a BMP keeps its own pixel format
      {L"A.JPEG", 40, 30, pf24bit, nullptr},
  };
  for (const open_case& c : cases) {
    window_main->Annuler_cette_fonction();  // the history before the opening
    SCOPED_TRACE(c.name);
    const std::wstring path = folder.path(c.name);
    rotation_source_bitmap = std::make_unique<TBitmap>();
    zoom_coefficient = 2.0;
    validate_all();
    window_main->Annuler_cette_fonction();  // a history of the picture before
    window_main->angle_de_depart = 0.5;
    const TBitmap* picture_object = image_bitmap.get();
    window_main->Ouverture_d_une_image(path.c_str());
    EXPECT_EQ(image_bitmap.get(), picture_object);  // the picture object receives the file
    EXPECT_EQ(image_bitmap->Width(), c.W);
    EXPECT_EQ(image_bitmap->Height(), c.H);
    EXPECT_EQ(image_bitmap->PixelFormat(), c.format);
    if (c.exact) EXPECT_EQ(bgr_of(*image_bitmap), bgr_of(*c.exact));
    EXPECT_EQ(current_file_name, lowered(path));
    EXPECT_EQ(window_title(window_main->hwindow), L"Ondrelle " + lowered(path));
    EXPECT_EQ(rotation_source_bitmap, nullptr);
    EXPECT_TRUE(invalidated(main_window->hwindow));
    EXPECT_TRUE(invalidated(state_window->hwindow));
    EXPECT_EQ(zoom_coefficient, 2.0);  // only the open command resets the zoom
    // Another file starts a new history and a new series of free rotation.
    EXPECT_EQ(history_state(), history_marks{});
    EXPECT_EQ(window_main->angle_de_depart, 0.0);
  }
}

TEST_F(file_commands, files_that_fail_to_load_change_nothing) {
  TBitmap good;
  paint_pattern(good, 30, 20, 5);
  write_picture(folder.path(L"good.bmp"), good, PictureKind::bmp);
  write_picture(folder.path(L"good.jpg"), good, PictureKind::jpeg);
  write_picture(folder.path(L"good.png"), good, PictureKind::png);
  const std::vector<uint8_t> bmp = read_bytes(folder.path(L"good.bmp"));
  const std::vector<uint8_t> jpg = read_bytes(folder.path(L"good.jpg"));
  const std::vector<uint8_t> png = read_bytes(folder.path(L"good.png"));
  ASSERT_GT(bmp.size(), 54u);

  auto cut = [](std::vector<uint8_t> v, size_t n) { v.resize(n); return v; };
  auto absurd_bmp = bmp;  // a header claiming 100000 × 100000 pixels over 30 × 20 of data
  for (int i : {18, 22}) {
    absurd_bmp[i] = 0xA0; absurd_bmp[i + 1] = 0x86; absurd_bmp[i + 2] = 0x01; absurd_bmp[i + 3] = 0;
  }
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  auto garbled_png = png;
  for (size_t i = 40; i < garbled_png.size() - 12; i += 7) garbled_png[i] ^= 0x5A;

  struct bad_file {
    std::wstring name;
    std::vector<uint8_t> bytes;
  };
  const failure_cause damaged = failure_cause::damaged;
  const bad_file files[] = {
      {L"truncated.bmp", cut(bmp, bmp.size() / 2)},
      {L"header-only.bmp", cut(bmp, 30)},
      {L"absurd.bmp", absurd_bmp},
      {L"empty.bmp", {}},
      {L"truncated.jpg", cut(jpg, jpg.size() / 3)},
      {L"not-a-jpeg.jpg", text},
      {L"empty.png", {}},
      {L"garbled.png", garbled_png},
      {L"truncated.png", cut(png, png.size() - 20)},
      {L"not-a-gif.gif", text},
      {L"not-a-webp.webp", text},
      {L"not-a-tiff.tif", text},
      {L"empty.tiff", {}},
  };
  // What each failure tells the user (the cause after the lowered path).
  struct told_case {
    std::wstring name;
    failure_cause cause;
  };
  std::vector<told_case> names;
  for (const bad_file& f : files) names.push_back({f.name, f.name == L"absurd.bmp" ? failure_cause::too_large : damaged});
  for (const told_case& other : {told_case{L"missing.bmp", failure_cause::file_missing},
                                 {L"missing.jpg", failure_cause::file_missing},
                                 {L"folder.jpg", failure_cause::access_denied},
                                 {L"good.gif", failure_cause::file_missing},
                                 {L"good.jpe", failure_cause::format_not_read},
                                 {L"noextension", failure_cause::format_not_read},
                                 {L"x.bmp\\photo.jpg", damaged}})
    names.push_back(other);
  for (const bad_file& f : files) write_bytes(folder.path(f.name), f.bytes);
  CreateDirectoryW(folder.path(L"folder.jpg").c_str(), nullptr);

  // The picture in a format of its own (as after a paste), a file name and title.
  paint_pattern(*image_bitmap, 17, 11, 6, pf32bit);
  window_main->Attribuer_ce_fichier(L"z:\\before\\name.png");
  // A folder named like a BMP holding a "JPEG" that is none of the formats: the name
  // decides (".jpg" is tested first when opening) and the content fails to decode.
  CreateDirectoryW(folder.path(L"x.bmp").c_str(), nullptr);
  write_bytes(folder.path(L"x.bmp\\photo.jpg"), text);
  for (const told_case& c : names) {
    SCOPED_TRACE(c.name);
    const document_snapshot before = document();
    const std::wstring path = folder.path(c.name);
    const std::vector<std::wstring> texts = told([&] { window_main->Ouverture_d_une_image(path.c_str()); });
    EXPECT_TRUE(shows(texts, failure_text(failed_command::open, c.cause, lowered(path))));
    expect_unchanged(before);
  }
}

// A PNG large enough for working memory to be kept between pictures: each opening after
// the first reads it through that memory and must give the same pixels; a damaged file
// of the same size after them fails and leaves the picture as it was.
TEST_F(file_commands, a_large_png_opens_alike_again_and_a_damaged_one_changes_nothing) {
  TBitmap big;
  paint_pattern(big, 800, 600, 7);  // 1.4 MB of rows, every pixel unlike its neighbours
  write_picture(folder.path(L"big.png"), big, PictureKind::png);
  std::vector<uint8_t> damaged = read_bytes(folder.path(L"big.png"));
  damaged[damaged.size() - 30] ^= 0x40;  // inside the last image data chunk
  write_bytes(folder.path(L"damaged.png"), damaged);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    window_main->Ouverture_d_une_image(folder.path(L"big.png").c_str());
    ASSERT_EQ(image_bitmap->Width(), 800);
    EXPECT_EQ(bgr_of(*image_bitmap), bgr_of(big));
  }
  const document_snapshot before = document();
  const std::wstring path = folder.path(L"damaged.png");
  const std::vector<std::wstring> texts = told([&] { window_main->Ouverture_d_une_image(path.c_str()); });
  EXPECT_TRUE(shows(texts, failure_text(failed_command::open, failure_cause::damaged, lowered(path))));
  expect_unchanged(before);
}

// The small files that once hung a decoder, took gigabytes or claimed pictures beyond the
// limit: each is refused with its cause and changes nothing, or opens at the size it
// claims when that is allowed. A picture that opens but whose free turn would pass the
// limit is kept as it was and the user told.
TEST_F(file_commands, hostile_files_are_refused_or_opened_within_the_limits) {
  const std::string dir = ONDRELLE_HOSTILE_FILES;
  const failure_cause damaged = failure_cause::damaged, too_large = failure_cause::too_large;
  struct refused_case {
    const char* name;
    failure_cause cause;
  };
  const refused_case refused[] = {
      {"scan_bomb.jpg", damaged},     {"huge_interlaced.png", damaged}, {"long_chunk.png", damaged},
      {"claims_huge.jpg", damaged},   {"rle_column.bmp", too_large},    {"big_header.bmp", too_large},
      {"claims_huge.heic", too_large}, {"claims_huge.avif", too_large},  {"claims_huge.jxl", too_large},
      {"damaged_lossy.webp", damaged},
  };
  paint_pattern(*image_bitmap, 17, 11, 6);
  window_main->Attribuer_ce_fichier(L"z:\\before\\name.png");
  for (const refused_case& c : refused) {
    SCOPED_TRACE(c.name);
    const std::wstring path = harness::windows_path(dir + "/" + c.name);
    const document_snapshot before = document();
    const std::vector<std::wstring> texts = told([&] { window_main->Ouverture_d_une_image(path.c_str()); });
    EXPECT_TRUE(shows(texts, failure_text(failed_command::open, c.cause, lowered(path))));
    expect_unchanged(before);
  }

  struct opened_case {
    const char* name;
    int width, height;
  };
  for (const opened_case& c : {opened_case{"rle_line.bmp", 1 << 28, 1}, opened_case{"rle_square.bmp", 16384, 16384},
                               opened_case{"rle_wide.bmp", 1 << 26, 1}}) {
    SCOPED_TRACE(c.name);
    const std::wstring path = harness::windows_path(dir + "/" + c.name);
    window_main->Ouverture_d_une_image(path.c_str());
    EXPECT_EQ(image_bitmap->Width(), c.width);
    EXPECT_EQ(image_bitmap->Height(), c.height);
    EXPECT_EQ(current_file_name, lowered(path));
  }
  // 2^26 x 1 turned by 10 degrees would be about 770 trillion pixels; the picture keeps
  // its palette.
  const document_snapshot before = document();
  const std::vector<std::wstring> texts = told([&] { window_main->Rotation_dans_ce_sens(10); });
  EXPECT_TRUE(shows(texts, failure_text(failed_command::effect, too_large)));
  expect_unchanged(before);
}

TEST_F(file_commands, saving_writes_the_format_the_name_asks_for) {
  struct save_case {
    std::wstring name;
    std::vector<uint8_t> magic;  // empty: nothing may be written
    bool exact;                  // reads back as the very picture
  };
  // The picture has more than 256 colours: GIF reduces them and WebP is lossy.
  const save_case cases[] = {
      {L"Out.BMP", {'B', 'M'}, true},
      {L"out.jpg", {0xFF, 0xD8, 0xFF}, false},
      {L"out.JPEG", {0xFF, 0xD8, 0xFF}, false},
      {L"out.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, true},
      {L"out.gif", {'G', 'I', 'F', '8', '9', 'a'}, false},
      {L"out.WebP", {'R', 'I', 'F', 'F'}, false},
      {L"out.tif", {'I', 'I', 42, 0}, true},
      {L"out.tiff", {'I', 'I', 42, 0}, true},
      {L"out.jpe", {}, false},
      {L"out", {}, false},
  };
  paint_pattern(*image_bitmap, 33, 22, 7);
  for (const save_case& c : cases) {
    SCOPED_TRACE(c.name);
    window_main->Attribuer_ce_fichier(L"z:\\before.bmp");
    const picture_state picture = state_of(image_bitmap);
    const std::wstring path = folder.path(c.name);
    if (c.magic.empty()) {
      const std::vector<std::wstring> texts = told([&] { window_main->Enregistrer_ce_fichier(path.c_str()); });
      EXPECT_TRUE(shows(texts, failure_text(failed_command::save, failure_cause::format_not_written, lowered(path))));
      EXPECT_EQ(state_of(image_bitmap), picture);
      EXPECT_FALSE(file_exists(path));
      EXPECT_EQ(current_file_name, L"z:\\before.bmp");
      continue;
    }
    window_main->Enregistrer_ce_fichier(path.c_str());
    EXPECT_EQ(state_of(image_bitmap), picture);
    const std::vector<uint8_t> bytes = read_bytes(path);
    ASSERT_GE(bytes.size(), c.magic.size());
    EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), bytes.begin()));
    EXPECT_EQ(current_file_name, lowered(path));
    EXPECT_EQ(window_title(window_main->hwindow), L"Ondrelle " + lowered(path));
    // What was written reads back as the picture (exactly, for the lossless formats).
    TBitmap back;
    load_picture(wide_to_utf8(path), back, picture_kind_for_open(lowered(path)));
    EXPECT_EQ(back.Width(), 33);
    EXPECT_EQ(back.Height(), 22);
    if (c.exact) EXPECT_EQ(bgr_of(back), bgr_of(*image_bitmap));
  }
  // The last extension decides: "…x.bmp\photo.jpg" is a JPEG, "scan.bmp.png" a PNG.
  CreateDirectoryW(folder.path(L"x.bmp").c_str(), nullptr);
  for (const std::wstring& name : {std::wstring(L"x.bmp\\photo.jpg"), std::wstring(L"scan.bmp.png")}) {
    SCOPED_TRACE(name);
    window_main->Enregistrer_ce_fichier(folder.path(name).c_str());
    const std::vector<uint8_t> bytes = read_bytes(folder.path(name));
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(picture_kind_of_content(bytes.data(), bytes.size()),
              name == L"scan.bmp.png" ? PictureKind::png : PictureKind::jpeg);
  }
}

// A binary PPM (P6, maxval 65535, rounded to 8 bits) as blue-green-red rows, top first.
struct ppm_picture {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;
};
ppm_picture read_ppm(const std::wstring& path) {
  const std::vector<uint8_t> d = read_bytes(path);
  ppm_picture p;
  size_t at = 2;
  auto number = [&] {
    while (at < d.size() && (d[at] == ' ' || d[at] == '\n' || d[at] == '\r' || d[at] == '\t' || d[at] == '#')) {
      if (d[at] == '#')
        while (at < d.size() && d[at] != '\n') ++at;
      else
        ++at;
    }
    int v = 0;
    while (at < d.size() && d[at] >= '0' && d[at] <= '9') v = v * 10 + (d[at++] - '0');
    return v;
  };
  if (d.size() < 2 || d[0] != 'P' || d[1] != '6') return p;
  p.width = number();
  p.height = number();
  if (number() != 65535) return {};
  ++at;  // the one white-space character after the header
  const size_t n = size_t(p.width) * size_t(p.height) * 3;
  if (d.size() < at + 2 * n) return {};
  p.bgr.resize(n);
  auto sample = [&](size_t i) { return uint8_t(((d[at + 2 * i] << 8 | d[at + 2 * i + 1]) * 255u + 32767) / 65535); };
  for (size_t i = 0; i < n; i += 3) {
    p.bgr[i] = sample(i + 2);
    p.bgr[i + 1] = sample(i + 1);
    p.bgr[i + 2] = sample(i);
  }
  return p;
}

int largest_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

TEST_F(file_commands, gif_webp_and_tiff_of_every_kind_open_with_the_right_pixels_and_save_back) {
  const std::string kinds = ONDRELLE_PICTURE_KINDS;
  struct kind_case {
    const char* name;
    int tolerance;  // JPEG's colour conversion and alpha rounding may differ by one level
  };
  const kind_case cases[] = {
      {"gif-global.gif", 0},      {"gif-interlaced.gif", 0},  {"gif-transparent.gif", 0},
      {"gif-animated.gif", 0},    {"webp-lossy.webp", 0},     {"webp-lossless.webp", 0},
      {"webp-alpha.webp", 0},     {"webp-animated.webp", 0},  {"tiff-rgb.tif", 0},
      {"tiff-tiled.tif", 0},      {"tiff-grey.tif", 0},       {"tiff-palette.tif", 0},
      {"tiff-rgba.tif", 1},       {"tiff-jpeg.tif", 1},
  };
  for (const kind_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = kinds + "/" + c.name;
    const std::wstring path = harness::windows_path(file);
    const ppm_picture expected = read_ppm(harness::windows_path(file.substr(0, file.rfind('.')) + ".ppm"));
    ASSERT_GT(expected.width, 0);
    paint_pattern(*image_bitmap, 5, 5, 1);
    window_main->Ouverture_d_une_image(path.c_str());
    ASSERT_EQ(image_bitmap->Width(), expected.width);
    ASSERT_EQ(image_bitmap->Height(), expected.height);
    EXPECT_EQ(image_bitmap->PixelFormat(), pf24bit);
    EXPECT_LE(largest_difference(bgr_of(*image_bitmap), expected.bgr), c.tolerance);
    EXPECT_EQ(current_file_name, lowered(path));

    // Saved again in its own format, it reads back: exactly, unless WebP had to be lossy.
    const std::string name = c.name;
    const std::wstring again = folder.path(L"again" + utf8_to_wide(name.substr(name.rfind('.'))));
    window_main->Enregistrer_ce_fichier(again.c_str());
    EXPECT_EQ(current_file_name, lowered(again));
    TBitmap back;
    ASSERT_NO_THROW(load_picture(wide_to_utf8(again), back));
    EXPECT_EQ(back.Width(), expected.width);
    EXPECT_EQ(back.Height(), expected.height);
    if (name.rfind("webp", 0) != 0 || webp_saves_lossless(*image_bitmap)) {
      EXPECT_EQ(bgr_of(back), bgr_of(*image_bitmap));
    }
  }
}

// Through libheif's and libde265's DLLs beside the program, and the static libjxl: each file
// opens with its reference decoder's pixels; saved as JPEG XL it reads back (exactly when
// saved lossless), and saving as HEIC is refused with the formats written.
TEST_F(file_commands, heic_avif_and_jpeg_xl_open_with_the_reference_pixels) {
  const std::string kinds = ONDRELLE_PICTURE_KINDS;
  for (const char* name : {"heic-lossy.heic", "heic-10bit.heic", "heic-alpha.heic", "avif-10bit.avif", "avif-alpha.avif",
                           "jxl-lossless.jxl", "jxl-alpha.jxl"}) {
    SCOPED_TRACE(name);
    const std::string file = kinds + "/" + name;
    const std::wstring path = harness::windows_path(file);
    const ppm_picture expected = read_ppm(harness::windows_path(file.substr(0, file.rfind('.')) + ".ppm"));
    ASSERT_GT(expected.width, 0);
    paint_pattern(*image_bitmap, 5, 5, 1);
    window_main->Ouverture_d_une_image(path.c_str());
    ASSERT_EQ(image_bitmap->Width(), expected.width);
    ASSERT_EQ(image_bitmap->Height(), expected.height);
    EXPECT_LE(largest_difference(bgr_of(*image_bitmap), expected.bgr), 1);
    EXPECT_EQ(current_file_name, lowered(path));

    // Whether the save is lossless is decided by what the picture came from, before saving
    // records the new file as its source.
    const bool lossless = jxl_saves_lossless(*image_bitmap, document_source.lossless);
    const std::wstring again = folder.path(L"again.jxl");
    window_main->Enregistrer_ce_fichier(again.c_str());
    EXPECT_EQ(current_file_name, lowered(again));
    TBitmap back;
    ASSERT_NO_THROW(load_picture(wide_to_utf8(again), back));
    ASSERT_EQ(back.Width(), expected.width);
    if (lossless) {
      EXPECT_EQ(bgr_of(back), bgr_of(*image_bitmap));
    } else {
      // Lossy: close on average (this small, sharp picture is the hardest case for it).
      const std::vector<uint8_t> a = bgr_of(back), b = bgr_of(*image_bitmap);
      ASSERT_EQ(a.size(), b.size());
      double sum = 0;
      for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
      EXPECT_LE(sum / double(a.size()), 8.0);
    }
  }
  const std::wstring heic = folder.path(L"out.heic");
  const std::vector<std::wstring> texts = told([&] { window_main->Enregistrer_ce_fichier(heic.c_str()); });
  EXPECT_TRUE(shows(texts, failure_text(failed_command::save, failure_cause::format_not_written, lowered(heic))));
  EXPECT_EQ(GetFileAttributesW(heic.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Large enough to be coded in strips on several threads, the picture is saved with the
// bytes cjpeg writes from the same pixels.
TEST_F(file_commands, a_large_picture_saved_as_jpeg_has_the_bytes_cjpeg_writes) {
  const std::string kinds = ONDRELLE_PICTURE_KINDS;
  window_main->Ouverture_d_une_image(harness::windows_path(kinds + "/jpeg-large.png").c_str());
  ASSERT_EQ(image_bitmap->Width(), 1100);
  ASSERT_EQ(image_bitmap->Height(), 700);
  const std::wstring saved = folder.path(L"large.jpg");
  window_main->Enregistrer_ce_fichier(saved.c_str());
  EXPECT_EQ(current_file_name, lowered(saved));
  EXPECT_TRUE(read_bytes(saved) == read_bytes(harness::windows_path(kinds + "/jpeg-large-cjpeg.jpg")));
}

TEST_F(file_commands, a_bmp_is_written_back_in_its_own_pixel_format) {
  struct format_case {
    TPixelFormat format;
    uint16_t bits;
  };
  for (const format_case c : {format_case{pf8bit, 8}, {pf4bit, 4}, {pf1bit, 1}, {pf32bit, 32}}) {
    SCOPED_TRACE(c.bits);
    TBitmap original;
    paint_pattern(original, 12, 7, 8, c.format);
    const std::wstring in = folder.path(L"in" + std::to_wstring(c.bits) + L".bmp");
    const std::wstring out = folder.path(L"out" + std::to_wstring(c.bits) + L".bmp");
    write_picture(in, original, PictureKind::bmp);
    window_main->Ouverture_d_une_image(in.c_str());
    EXPECT_EQ(image_bitmap->PixelFormat(), c.format);
    window_main->Enregistrer_ce_fichier(out.c_str());
    const std::vector<uint8_t> bytes = read_bytes(out);
    ASSERT_GE(bytes.size(), 30u);
    EXPECT_EQ(bytes[28] | bytes[29] << 8, c.bits);
    TBitmap back;
    load_picture(wide_to_utf8(out), back, PictureKind::bmp);
    EXPECT_EQ(bgr_of(back), bgr_of(original));
  }
}

TEST_F(file_commands, a_failed_save_leaves_the_earlier_file_and_the_title) {
  TBitmap good;
  paint_pattern(good, 20, 10, 9);
  const std::wstring target = folder.path(L"good.jpg");
  write_picture(target, good, PictureKind::jpeg);
  const std::vector<uint8_t> earlier = read_bytes(target);
  window_main->Attribuer_ce_fichier(L"z:\\before.png");

  image_bitmap->SetSize(0, 0);  // no JPEG can hold a picture without pixels
  told([&] { window_main->Enregistrer_ce_fichier(target.c_str()); });
  EXPECT_EQ(read_bytes(target), earlier);
  EXPECT_EQ(current_file_name, L"z:\\before.png");

  // Each cause the system gives is told in its own words.
  paint_pattern(*image_bitmap, 20, 10, 10);
  const std::wstring nowhere = folder.path(L"no such folder\\a.png");
  std::vector<std::wstring> texts = told([&] { window_main->Enregistrer_ce_fichier(nowhere.c_str()); });
  EXPECT_TRUE(shows(texts, failure_text(failed_command::save, failure_cause::folder_missing, lowered(nowhere))));
  EXPECT_FALSE(file_exists(nowhere));
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
  texts = told([&] { window_main->Enregistrer_ce_fichier(target.c_str()); });
  EXPECT_TRUE(shows(texts, failure_text(failed_command::save, failure_cause::access_denied, lowered(target))));
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(read_bytes(target), earlier);
  EXPECT_EQ(current_file_name, L"z:\\before.png");
  EXPECT_EQ(window_title(window_main->hwindow), L"Ondrelle z:\\before.png");
}

TEST_F(file_commands, unicode_names_are_read_and_written) {
  // Only ASCII capitals are lowered: É and the CJK characters stay as they are.
  const std::wstring name = L"\u00c9t\u00e9 \u65e5\u672c \U0001F600.PNG";
  const std::wstring path = folder.path(name);
  paint_pattern(*image_bitmap, 15, 9, 11);
  const picture_state saved = state_of(image_bitmap);
  window_main->Enregistrer_ce_fichier(path.c_str());
  EXPECT_EQ(current_file_name, lowered(path));
  EXPECT_NE(current_file_name.find(L"\u00c9t\u00e9 \u65e5\u672c \U0001F600.png"), std::wstring::npos);
  EXPECT_TRUE(file_exists(current_file_name));

  paint_pattern(*image_bitmap, 4, 4, 12);
  window_main->Ouverture_d_une_image(current_file_name.c_str());
  EXPECT_EQ(state_of(image_bitmap), saved);
}

TEST_F(file_commands, open_dialog_opens_the_chosen_file_and_cancel_changes_nothing) {
  TBitmap picture;
  paint_pattern(picture, 26, 14, 13);
  const std::wstring path = folder.path(L"Chosen.PNG");
  write_picture(path, picture, PictureKind::png);

  zoom_coefficient = 4.0;
  {
    dialog_answerer answer({dialog_action::type_path(path)});
    window_main->Lecture_d_une_image();
    EXPECT_EQ(answer.answered(), 1);
  }
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_EQ(bgr_of(*image_bitmap), bgr_of(picture));
  EXPECT_EQ(current_file_name, lowered(path));

  zoom_coefficient = 4.0;
  const document_snapshot before = document();
  {
    dialog_answerer answer({dialog_action::cancel()});
    window_main->Lecture_d_une_image();
    EXPECT_EQ(answer.answered(), 1);
  }
  EXPECT_EQ(zoom_coefficient, 0.5);  // reset whatever the outcome
  expect_unchanged(before);
}

TEST_F(file_commands, dialogs_start_in_the_shown_pictures_folder_and_offer_every_picture) {
  TBitmap picture;
  paint_pattern(picture, 9, 4, 3);
  write_picture(folder.path(L"first.png"), picture, PictureKind::png);
  paint_pattern(picture, 7, 4, 4);
  write_picture(folder.path(L"second.png"), picture, PictureKind::png);
  window_main->Ouverture_d_une_image(folder.path(L"first.png").c_str());
  SetCurrentDirectoryW(L"C:\\");
  {
    // A bare name is taken in the folder the dialog starts in.
    dialog_answerer answer({dialog_action::type_path(L"second.png")});
    window_main->Lecture_d_une_image();
    ASSERT_EQ(answer.answered(), 1);
    const auto& filters = answer.seen()[0].choices;
    const auto all = std::find(filters.begin(), filters.end(), L"Toutes les images");
    ASSERT_NE(all, filters.end());
    ASSERT_NE(all + 1, filters.end());
    EXPECT_EQ(*(all + 1), L"Tous les fichiers   (*.*)");
    const auto jpg = std::find(filters.begin(), filters.end(), L"Fichier image Jpg   (*.jpg)");
    EXPECT_LT(jpg, all) << "the first filters stay first";
  }
  EXPECT_EQ(current_file_name, lowered(folder.path(L"second.png")));
  EXPECT_EQ(image_bitmap->Width(), 7);
  SetCurrentDirectoryW(L"C:\\");
  {
    dialog_answerer answer({dialog_action::type_path(L"third.bmp")});
    window_main->Enregistrer_sous();
    ASSERT_EQ(answer.answered(), 1);
  }
  EXPECT_TRUE(file_exists(folder.path(L"third.bmp")));
  SetCurrentDirectoryW(L"C:\\");
}

TEST_F(file_commands, save_without_a_name_asks_for_one_and_then_saves_in_place) {
  const std::wstring path = folder.path(L"first.bmp");
  paint_pattern(*image_bitmap, 18, 12, 14);
  {
    dialog_answerer answer({dialog_action::type_path(path)});
    window_main->Enregistrer();
    ASSERT_EQ(answer.answered(), 1);
    // The save dialog opens with the BMP filter selected.
    const auto& texts = answer.seen()[0].texts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"Fichier image Bmp (*.bmp)"), texts.end());
  }
  EXPECT_EQ(current_file_name, lowered(path));
  const std::vector<uint8_t> first = read_bytes(path);
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[0], 'B');

  // With a name, "Enregistrer" writes there again without a dialog.
  paint_pattern(*image_bitmap, 18, 12, 15);
  {
    dialog_answerer answer({dialog_action::cancel()});
    window_main->Enregistrer();
    harness::pump_for(200);
    EXPECT_EQ(answer.answered(), 0);
  }
  TBitmap back;
  load_picture(wide_to_utf8(path), back, PictureKind::bmp);
  EXPECT_EQ(bgr_of(back), bgr_of(*image_bitmap));

  // "Enregistrer sous..." offers the current name; cancelling writes nothing.
  const std::vector<uint8_t> kept = read_bytes(path);
  paint_pattern(*image_bitmap, 18, 12, 16);
  {
    dialog_answerer answer({dialog_action::cancel()});
    window_main->Enregistrer_sous();
    ASSERT_EQ(answer.answered(), 1);
    const auto& texts = answer.seen()[0].texts;
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](const std::wstring& t) { return t.find(L"first.bmp") != std::wstring::npos; }),
              texts.end());
  }
  EXPECT_EQ(read_bytes(path), kept);
}

}  // namespace
