// The document state on the real frame: a new blank picture, the undo snapshot and its
// restoring, the title.
#include <cstring>

#include "support/document_fixtures.h"
#include "views/U_main_window.h"

namespace {

using namespace docfix;
using harness::frame_fixture;

// Stands for an effect: the snapshot first, then a change of every pixel.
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

TEST_F(frame_fixture, new_picture_is_white_at_the_client_size_and_keeps_the_rest) {
  reset_document(30, 20);
  window_main->Attribuer_ce_fichier(L"z:\\images\\photo.jpg");
  pretend_effect();
  const picture_state snapshot = state_of(undo_bitmap);
  const TBitmap* snapshot_object = undo_bitmap;
  rotation_source_bitmap = new TBitmap;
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
  // Untouched: the snapshot, the file name and title, the zoom, the rotation angle.
  EXPECT_EQ(undo_bitmap, snapshot_object);
  EXPECT_EQ(state_of(undo_bitmap), snapshot);
  EXPECT_EQ(current_file_name, L"z:\\images\\photo.jpg");
  EXPECT_EQ(window_title(window_main->hwindow), L"Ondrelle z:\\images\\photo.jpg");
  EXPECT_EQ(zoom_coefficient, 3.0);
  EXPECT_EQ(window_main->angle_de_depart, 12.0);
  zoom_coefficient = 0.5;
  window_main->angle_de_depart = 0.0;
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

  paint_pattern(*image_bitmap, 100, 50, 11);
  window_main->Replacer_cette_image();  // the snapshot is still there: same picture again
  EXPECT_EQ(state_of(image_bitmap), before);
  EXPECT_EQ(state_of(undo_bitmap), before);
}

TEST_F(frame_fixture, each_effect_replaces_the_one_snapshot) {
  reset_document(64, 48, 3);
  pretend_effect();
  const TBitmap* snapshot_object = undo_bitmap;
  const uint8_t* snapshot_memory = undo_bitmap->Bits();
  const picture_state after_first = state_of(image_bitmap);
  pretend_effect();  // effect B
  // One snapshot object, its memory kept while the size stays.
  EXPECT_EQ(undo_bitmap, snapshot_object);
  EXPECT_EQ(undo_bitmap->Bits(), snapshot_memory);
  window_main->Replacer_cette_image();
  EXPECT_EQ(state_of(image_bitmap), after_first);
}

TEST_F(frame_fixture, restore_without_a_snapshot_changes_nothing) {
  reset_document(25, 15, 4);
  const TBitmap* picture_object = image_bitmap;
  const picture_state before = state_of(image_bitmap);
  validate_all();
  window_main->Replacer_cette_image();  // beeps
  EXPECT_EQ(undo_bitmap, nullptr);
  EXPECT_EQ(image_bitmap, picture_object);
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
    EXPECT_EQ(state_of(undo_bitmap), before);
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

namespace {

double ms_since(LARGE_INTEGER start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Figures for bench/README.md, printed and not asserted: an effect's snapshot and a restore
// of a 6000 × 4000 picture (DIB section memory) against two plain copies of its memory,
// and the first snapshot, whose memory is new.
TEST_F(frame_fixture, snapshot_time_of_a_large_picture) {
  reset_document(6000, 4000, 1);
  std::vector<double> first, pair, copies;
  const size_t bytes = size_t(image_bitmap->RowBytes()) * image_bitmap->Height();
  std::vector<uint8_t> other(bytes, 0);
  for (int i = 0; i < 9; ++i) {
    delete undo_bitmap;
    undo_bitmap = nullptr;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    window_main->Annuler_cette_fonction();
    first.push_back(ms_since(start));
  }
  for (int i = 0; i < 9; ++i) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    window_main->Annuler_cette_fonction();
    window_main->Replacer_cette_image();
    pair.push_back(ms_since(start));
    QueryPerformanceCounter(&start);
    std::memcpy(other.data(), image_bitmap->Bits(), bytes);
    std::memcpy(image_bitmap->Bits(), other.data(), bytes);
    copies.push_back(ms_since(start));
  }
  printf("6000 x 4000: first snapshot %.1f ms, snapshot + restore %.1f ms, two plain copies %.1f ms (medians of 9)\n",
         median(first), median(pair), median(copies));
  reset_document();
}

// Pictures that take a new size, timed under wine: a new 6000 x 4000 bitmap of a width no
// earlier picture had (as a file opens into), the same again right after one of that size
// was freed (the next photo of the same camera), three quarter turns of a picture just
// made (each takes its snapshot), and the snapshot that follows them.
TEST_F(frame_fixture, new_size_time_of_a_large_picture) {
  std::vector<double> fresh, again, turns[3], snapshot;
  LARGE_INTEGER start;
  for (int rep = 0; rep < 5; ++rep) {
    const int w = 6000 + 4 * (rep + 1);
    for (std::vector<double>* times : {&fresh, &again}) {
      TBitmap b;
      QueryPerformanceCounter(&start);
      b.SetSize(w, 4000);
      times->push_back(ms_since(start));
    }
    reset_document(w, 4000, 1);
    for (std::vector<double>& times : turns) {
      QueryPerformanceCounter(&start);
      window_main->Rotation_circulaire_a_gauche();
      times.push_back(ms_since(start));
    }
    QueryPerformanceCounter(&start);
    window_main->Annuler_cette_fonction();
    snapshot.push_back(ms_since(start));
  }
  printf("about 6000 x 4000: new bitmap %.1f ms, again at the size just freed %.1f ms; quarter turns "
         "%.1f, %.1f, %.1f ms; snapshot after them %.1f ms (medians of 5)\n",
         median(fresh), median(again), median(turns[0]), median(turns[1]), median(turns[2]), median(snapshot));
  reset_document();
}

}  // namespace
