// The document state on the real frame: a new blank picture, the history of changes
// walked back and forth, the title.
#include <cstring>

#include "support/document_fixtures.h"
#include "views/U_main_window.h"

namespace {

using namespace docfix;
using harness::frame_fixture;

// Stands for an effect: the picture kept in the history first, then a change of every pixel.
void pretend_effect() {
  window_main->Annuler_cette_fonction();
  TFast_bitmap f;
  f.attach(*image_bitmap);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) f.set_pixel(x, y, ~f.get_pixel(x, y));
}

TEST_F(frame_fixture, the_image_view_makes_a_blank_picture_at_start) {
  ASSERT_NE(image_bitmap, nullptr);
  RECT client;
  GetClientRect(window_main->hwindow, &client);
  EXPECT_EQ(image_bitmap->Width(), client.right);
  EXPECT_EQ(image_bitmap->Height(), client.bottom);
}

TEST_F(frame_fixture, new_picture_is_white_at_the_client_size_belongs_to_no_file_and_keeps_the_rest) {
  reset_document(30, 20);
  window_main->Attribuer_ce_fichier(L"z:\\images\\photo.jpg");
  const picture_state before_effect = state_of(image_bitmap);
  pretend_effect();
  const history_marks history = history_state();
  rotation_source_bitmap = std::make_unique<TBitmap>();
  zoom_coefficient = 3.0;
  window_main->angle_de_depart = 12.0;
  validate_all();

  window_main->Initialisation_d_une_image();

  RECT client;
  GetClientRect(window_main->hwindow, &client);
  ASSERT_GT(client.right, 0);
  ASSERT_EQ(image_bitmap->Width(), client.right);
  ASSERT_EQ(image_bitmap->Height(), client.bottom);
  EXPECT_EQ(image_bitmap->PixelFormat(), pf24bit);
  const std::vector<uint8_t> pixels = bgr_of(*image_bitmap);
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF), std::ptrdiff_t(pixels.size()));
  EXPECT_TRUE(invalidated(main_window->hwindow));
  EXPECT_TRUE(invalidated(state_window->hwindow));
  EXPECT_EQ(rotation_source_bitmap, nullptr);
  // No file: the title as at start, and "Enregistrer" will ask for a name.
  EXPECT_EQ(current_file_name, L"");
  EXPECT_EQ(window_title(window_main->hwindow), L"Ondrelle");
  // Untouched: the history, the zoom. Free rotation starts a new series on the new
  // picture, from 0.
  EXPECT_EQ(history_state(), history);
  EXPECT_EQ(zoom_coefficient, 3.0);
  EXPECT_EQ(window_main->angle_de_depart, 0.0);
  // "Annuler" brings back the picture before the last change, "Rétablir" the new one.
  const picture_state blank = state_of(image_bitmap);
  window_main->Replacer_cette_image();
  EXPECT_EQ(state_of(image_bitmap), before_effect);
  window_main->Retablir_cette_image();
  EXPECT_EQ(state_of(image_bitmap), blank);
  zoom_coefficient = 0.5;
}

TEST_F(frame_fixture, restore_brings_back_the_picture_before_the_effect_in_its_own_size) {
  reset_document(100, 50, 7);
  const picture_state before = state_of(image_bitmap);
  pretend_effect();
  ASSERT_NE(state_of(image_bitmap), before);
  paint_pattern(*image_bitmap, 200, 300, 9);  // another picture came in since (open, paste)
  validate_all();

  window_main->Replacer_cette_image();
  EXPECT_EQ(state_of(image_bitmap), before);
  EXPECT_TRUE(invalidated(window_main->hwindow));

  validate_all();
  window_main->Replacer_cette_image();  // nothing further back: a beep, nothing changes
  EXPECT_EQ(state_of(image_bitmap), before);
  EXPECT_FALSE(invalidated(window_main->hwindow));
}

TEST_F(frame_fixture, each_effect_is_one_more_step_back) {
  reset_document(64, 48, 3);
  const picture_state first = state_of(image_bitmap);
  pretend_effect();
  const picture_state after_first = state_of(image_bitmap);
  pretend_effect();  // effect B
  window_main->Replacer_cette_image();
  EXPECT_EQ(state_of(image_bitmap), after_first);
  window_main->Replacer_cette_image();
  EXPECT_EQ(state_of(image_bitmap), first);
}

TEST_F(frame_fixture, restore_without_a_snapshot_changes_nothing) {
  reset_document(25, 15, 4);
  const TBitmap* picture_object = image_bitmap.get();
  const picture_state before = state_of(image_bitmap);
  validate_all();
  window_main->Replacer_cette_image();  // beeps
  window_main->Retablir_cette_image();  // beeps
  EXPECT_FALSE(document_history.can_undo());
  EXPECT_EQ(image_bitmap.get(), picture_object);
  EXPECT_EQ(state_of(image_bitmap), before);
  EXPECT_FALSE(invalidated(window_main->hwindow));
}

TEST_F(frame_fixture, snapshot_works_on_thin_and_32_bit_pictures) {
  struct thin_case {
    int W, H;
    TPixelFormat format;
  };
  for (const thin_case c : {thin_case{640, 1, pf24bit}, {1, 1, pf32bit}, {1, 480, pf24bit}, {33, 7, pf32bit}}) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " format " << c.format);
    reset_document();
    paint_pattern(*image_bitmap, c.W, c.H, 5, c.format);
    picture_state before = state_of(image_bitmap);
    before.format = pf24bit;  // the snapshot that starts an effect makes the picture 24-bit
    pretend_effect();
    EXPECT_EQ(image_bitmap->PixelFormat(), pf24bit);
    window_main->Replacer_cette_image();
    EXPECT_EQ(state_of(image_bitmap), before);
  }
}

TEST_F(frame_fixture, title_shows_the_file_and_keeps_the_end_of_a_long_path) {
  reset_document();
  window_main->Attribuer_ce_fichier(L"z:\\tmp\\\u00e9t\u00e9\\cat.png");
  EXPECT_EQ(current_file_name, L"z:\\tmp\\\u00e9t\u00e9\\cat.png");
  EXPECT_EQ(window_title(window_main->hwindow), L"Ondrelle z:\\tmp\\\u00e9t\u00e9\\cat.png");

  const std::wstring long_path = L"z:\\" + std::wstring(1100, L'd') + L"\\photo.jpg";
  window_main->Attribuer_ce_fichier(long_path.c_str());
  EXPECT_EQ(current_file_name, long_path);  // the name itself is kept whole
  const std::wstring title = window_title(window_main->hwindow);
  EXPECT_EQ(title.size(), 1024u);
  EXPECT_EQ(title.substr(0, 12), L"Ondrelle ...");
  EXPECT_EQ(title.substr(title.size() - 10), L"\\photo.jpg");
  reset_document();
}

}  // namespace
