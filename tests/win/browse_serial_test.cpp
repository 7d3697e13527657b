// Browsing the current picture's folder with the keys on the real frame: every file the
// program opens is reached once each way round, broken files and other files are passed
// over in silence, and a JPEG's EXIF orientation is applied on the way.
#include "support/document_fixtures.h"
#include "views/U_main_window.h"

namespace {

using namespace docfix;
using harness::frame_fixture;

// A JPEG of `b` whose EXIF block says the picture is stored with `orientation`.
std::vector<uint8_t> jpeg_with_orientation(const temp_folder& folder, const TBitmap& b, uint8_t orientation) {
  write_picture(folder.path(L"plain.tmp.jpg"), b, PictureKind::jpeg);
  std::vector<uint8_t> plain = read_bytes(folder.path(L"plain.tmp.jpg"));
  DeleteFileW(folder.path(L"plain.tmp.jpg").c_str());
  const uint8_t app1[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                          0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> out(plain.begin(), plain.begin() + 2);
  out.insert(out.end(), app1, app1 + sizeof app1);
  out.insert(out.end(), plain.begin() + 2, plain.end());
  return out;
}

class browse : public frame_fixture {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    reset_document();
    // Widths tell the pictures apart once opened.
    TBitmap b;
    paint_pattern(b, 11, 7, 1);
    write_picture(folder.path(L"img1.jpg"), b, PictureKind::jpeg);
    paint_pattern(b, 12, 7, 2);
    write_picture(folder.path(L"img2.png"), b, PictureKind::png);
    paint_pattern(b, 13, 7, 3);
    write_picture(folder.path(L"IMG10.bmp"), b, PictureKind::bmp);
    paint_pattern(b, 14, 9, 4);  // stored lying on its side: opens 9 wide, 14 high
    write_bytes(folder.path(L"turned.jpg"), jpeg_with_orientation(folder, b, 6));
    write_bytes(folder.path(L"broken.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1});
    write_bytes(folder.path(L"notes.txt"), {'h', 'i'});
    CreateDirectoryW(folder.path(L"folder.jpg").c_str(), nullptr);
  }
  void TearDown() override {
    reset_document();
    frame_fixture::TearDown();
  }
  void press(UINT vk) { SendMessageW(window_main->hwindow, WM_KEYDOWN, vk, 1); }
  std::wstring shown() const { return current_file_name.substr(current_file_name.find_last_of(L'\\') + 1); }

  temp_folder folder{"browse"};
};

TEST_F(browse, EachKeyGoesRoundTheFolderInNaturalOrder) {
  window_main->Ouverture_d_une_image(folder.path(L"img1.jpg").c_str());
  ASSERT_EQ(shown(), L"img1.jpg");
  const unsigned long exceptions = discarded_handler_exceptions;
  const struct {
    UINT vk;
    const wchar_t* name;  // lower-cased, as the opener records it
    int width;
  } steps[] = {
      {VK_NEXT, L"img2.png", 12},  {VK_RIGHT, L"img10.bmp", 13}, {VK_NEXT, L"turned.jpg", 9},
      {VK_NEXT, L"img1.jpg", 11},  // round the end, over the broken file
      {VK_PRIOR, L"turned.jpg", 9}, {VK_LEFT, L"img10.bmp", 13},  {VK_PRIOR, L"img2.png", 12},
      {VK_LEFT, L"img1.jpg", 11},   {VK_END, L"turned.jpg", 9},   {VK_HOME, L"img1.jpg", 11},
      {VK_HOME, L"img1.jpg", 11},   {VK_UP, L"img1.jpg", 11},     {VK_DOWN, L"img1.jpg", 11},
  };
  for (const auto& s : steps) {
    press(s.vk);
    EXPECT_EQ(shown(), s.name) << "after key " << s.vk;
    EXPECT_EQ(image_bitmap->Width(), s.width) << "after key " << s.vk;
  }
  EXPECT_EQ(image_bitmap->Height(), 7);
  press(VK_END);
  EXPECT_EQ(image_bitmap->Height(), 14) << "the EXIF orientation is applied";
  // The title follows once the picture is on the screen.
  EXPECT_TRUE(harness::pump_until([] { return window_title(window_main->hwindow).find(L"turned.jpg") != std::wstring::npos; }));
  EXPECT_EQ(discarded_handler_exceptions, exceptions);
}

TEST_F(browse, NothingToBrowseLeavesThePictureAlone) {
  // A new picture has no folder; a folder whose other files all fail has nowhere to go.
  const picture_state before = state_of(image_bitmap);
  press(VK_NEXT);
  EXPECT_EQ(state_of(image_bitmap), before);
  EXPECT_TRUE(current_file_name.empty());

  temp_folder lonely{"browse-lonely"};
  TBitmap b;
  paint_pattern(b, 5, 5, 9);
  write_picture(lonely.path(L"only.png"), b, PictureKind::png);
  write_bytes(lonely.path(L"bad.png"), {0x89, 'P', 'N', 'G'});
  window_main->Ouverture_d_une_image(lonely.path(L"only.png").c_str());
  const picture_state only = state_of(image_bitmap);
  for (UINT vk : {VK_NEXT, VK_PRIOR, VK_HOME, VK_END}) {
    press(vk);
    EXPECT_EQ(shown(), L"only.png");
    EXPECT_EQ(state_of(image_bitmap), only);
  }
}

}  // namespace
