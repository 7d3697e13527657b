// A photo's metadata through the program: opened, changed and saved with "Enregistrer
// sous...", it keeps what the source file carried; only turned, it is saved as the file's
// own coded blocks turned.
#include <algorithm>
#include <cstdlib>

#include "image/exif_block.h"
#include "image/picture_file.h"
#include "support/document_fixtures.h"

namespace {

using namespace docfix;
using harness::dialog_action;
using harness::dialog_answerer;
using harness::frame_fixture;

class metadata : public frame_fixture {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    reset_document();
  }
  void TearDown() override {
    reset_document();
    frame_fixture::TearDown();
  }
  void save_as(const std::wstring& path) {
    dialog_answerer answer({dialog_action::type_path(path)});
    window_main->Enregistrer_sous();
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(current_file_name, lower_ascii(path));
  }
  temp_folder folder{"metadata"};
  const std::string kinds = ONDRELLE_PICTURE_KINDS;
};

std::string text_of(const std::vector<uint8_t>& value) {
  std::string s(value.begin(), value.end());
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

// The source (see make_picture_kinds.sh) is 48 × 32, stored turned (Orientation 6), with
// EXIF, GPS, a thumbnail, XMP, IPTC and an Adobe RGB profile.
TEST_F(metadata, save_as_keeps_the_photo_metadata_and_a_turn_is_saved_without_loss) {
  const std::wstring photo = harness::windows_path(kinds + "/photo-metadata.jpg");
  const std::vector<uint8_t> profile = read_bytes(harness::windows_path(kinds + "/photo-metadata.icc"));
  const std::vector<uint8_t> xmp = read_bytes(harness::windows_path(kinds + "/photo-metadata.xmp"));
  ASSERT_FALSE(profile.empty());
  ASSERT_FALSE(xmp.empty());
  window_main->Ouverture_d_une_image(photo.c_str());
  ASSERT_EQ(image_bitmap->Width(), 32);
  ASSERT_EQ(image_bitmap->Height(), 48);

  // Changed, undone and changed again: the document's metadata stays through it all.
  window_main->effectuer_un_negatif();
  window_main->Replacer_cette_image();
  window_main->effectuer_un_negatif();
  for (const wchar_t* name : {L"neg.png", L"neg.webp", L"neg.tif", L"neg.jpg"}) {
    SCOPED_TRACE(wide_to_utf8(name));
    save_as(folder.path(name));
    TBitmap back;
    picture_info saved;
    load_picture(wide_to_utf8(folder.path(name)), back, picture_kind_for_open(lower_ascii(std::wstring(name))), &saved);
    EXPECT_EQ(bgr_of(back).size(), bgr_of(*image_bitmap).size());
    EXPECT_EQ(saved.metadata.icc, profile);
    EXPECT_EQ(saved.metadata.xmp, xmp);
    exif::Tree t;
    ASSERT_TRUE(exif::parse(saved.metadata.exif.data(), saved.metadata.exif.size(), t));
    EXPECT_EQ(text_of(exif::value(t.main, 0x010F)), "Kanon");
    EXPECT_EQ(text_of(exif::value(t.main, 0x8298)), "© Mélanie");
    EXPECT_EQ(text_of(exif::value(t.camera, 0x9003)), "2024:05:06 07:08:09");
    EXPECT_TRUE(t.has_place);
    uint32_t v = 0;
    EXPECT_TRUE(!exif::number(t, t.main, exif::tag_orientation, v) || v == 1) << v;
    EXPECT_TRUE(exif::number(t, t.camera, exif::tag_pixel_x, v) && v == 32);
    EXPECT_TRUE(exif::number(t, t.camera, exif::tag_pixel_y, v) && v == 48);
  }

  // Opened again and only turned: the file jpegtran makes of it, pixel for pixel.
  window_main->Ouverture_d_une_image(photo.c_str());
  window_main->Rotation_circulaire_a_droite();
  save_as(folder.path(L"turned.jpg"));
  TBitmap ours, theirs;
  picture_info saved;
  load_picture(wide_to_utf8(folder.path(L"turned.jpg")), ours, PictureKind::jpeg, &saved);
  load_picture(kinds + "/photo-metadata-half.jpg", theirs, PictureKind::jpeg);
  EXPECT_EQ(bgr_of(ours), bgr_of(theirs));
  // The turned blocks decode within a level or two of the turned picture: libjpeg's
  // chroma upsampling rounds by pixel position, which a turn moves.
  const std::vector<uint8_t> a = bgr_of(ours), b = bgr_of(*image_bitmap);
  ASSERT_EQ(a.size(), b.size());
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
  EXPECT_LE(largest, 2);
  EXPECT_EQ(saved.metadata.icc, profile);
}

// "Nouveau" starts without metadata: what it saves carries none.
TEST_F(metadata, a_new_picture_saves_without_the_last_files_metadata) {
  window_main->Ouverture_d_une_image(harness::windows_path(kinds + "/photo-metadata.jpg").c_str());
  window_main->Initialisation_d_une_image();
  save_as(folder.path(L"new.png"));
  TBitmap back;
  picture_info saved;
  load_picture(wide_to_utf8(folder.path(L"new.png")), back, PictureKind::png, &saved);
  EXPECT_TRUE(saved.metadata.empty());
}

}  // namespace
