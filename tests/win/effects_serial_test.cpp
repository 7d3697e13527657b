// The frame's effect commands on the real frame: nothing without a picture; otherwise the
// snapshot, the same pixels as the effect functions, the frame invalidated, and "Annuler"
// bringing back the exact picture, whatever pixel format the picture had.
#include <functional>

#include "effects/blur.h"
#include "effects/colour_count.h"
#include "effects/filters.h"
#include "effects/free_rotation.h"
#include "effects/tones.h"
#include "effects/turns.h"
#include "support/document_fixtures.h"
#include "views/U_main_window.h"

namespace {

using namespace docfix;
using harness::frame_fixture;

// One frame command and the way to build its expected result on a copy of the picture; a null
// method means free rotation, which `run` handles apart and the test computes from the source and
// the accumulated angle.
struct Command {
  const char* name;
  void (Twindow_Main::*method)();
  std::function<void(TBitmap&)> effect;
};

// The list ends with free rotation, whose method and effect are both null, so every loop over it
// must check for null before calling either.
std::vector<Command> commands() {
  using effects::Film;
  // Each helper turns a filter colour or a film into a function of the bitmap alone, so it fits
  // the `effect` field.
  auto filter = [](TFilter_color f) { return [f](TBitmap& b) { effects::filtre(b, f); }; };
  // `false` asks for the normal film rendering; the Shift/Ctrl test below checks the other one.
  auto film = [](Film p) { return [p](TBitmap& b) { effects::film(b, p, false); }; };
  return {
      {"noir et blanc", &Twindow_Main::effet_En_noir_et_blanc, effects::noir_et_blanc},
      {"gris", &Twindow_Main::effet_En_niveau_de_gris, effects::niveau_de_gris},
      {"negatif", &Twindow_Main::effectuer_un_negatif, effects::negatif},
      {"teinte", &Twindow_Main::Remplacer_la_lumiere_par_la_teinte, effects::lumiere_en_teinte},
      {"saturation", &Twindow_Main::Remplacer_la_saturation_par_la_lumiere, effects::saturation_en_lumiere},
      {"flou", &Twindow_Main::Effet_Floux_gaussien, effects::flou_gaussien},
      {"gauche", &Twindow_Main::Rotation_circulaire_a_gauche, effects::rotation_a_gauche},
      {"droite", &Twindow_Main::Rotation_circulaire_a_droite, effects::rotation_a_droite},
      {"180", &Twindow_Main::Rotation_circulaire_180_degres, effects::rotation_180},
      {"mirroir horizontal", &Twindow_Main::Effectuer_un_mirroir_horizontal, effects::mirroir_horizontal},
      {"mirroir vertical", &Twindow_Main::Effectuer_un_mirroir_verticale, effects::mirroir_vertical},
      {"reduire", &Twindow_Main::Reduire_cette_image_a_un_quart, [](TBitmap& b) { effects::reduire_au_quart(b); }},
      {"rouge", &Twindow_Main::Effet_bitmap_filtre_rouge, filter(TFC_rouge)},
      {"vert", &Twindow_Main::Effet_bitmap_filtre_vert, filter(TFC_vert)},
      {"bleu", &Twindow_Main::Effet_bitmap_filtre_bleu, filter(TFC_bleu)},
      {"jaune", &Twindow_Main::Effet_bitmap_filtre_jaune, filter(TFC_jaune)},
      {"cyan", &Twindow_Main::Effet_bitmap_filtre_cyan, filter(TFC_cyan)},
      {"magenta", &Twindow_Main::Effet_bitmap_filtre_magenta, filter(TFC_magenta)},
      {"orange", &Twindow_Main::Effet_bitmap_filtre_orange, filter(TFC_orange)},
      {"sepia", &Twindow_Main::Effet_bitmap_filtre_sepia, filter(TFC_sepia)},
      {"violet", &Twindow_Main::Effet_bitmap_filtre_violet, filter(TFC_violet)},
      {"rose", &Twindow_Main::Effet_bitmap_filtre_rose, filter(TFC_rose)},
      {"film cyan", &Twindow_Main::le_film_de_cyan, film(Film::cyan)},
      {"film magenta", &Twindow_Main::le_film_de_magenta, film(Film::magenta)},
      {"film jaune", &Twindow_Main::le_film_de_jaune, film(Film::jaune)},
      {"film noir", &Twindow_Main::le_film_de_noir, film(Film::noir)},
      {"rotation libre", nullptr, nullptr},
  };
}

// Calls the member through its pointer; with no method it turns by one step of 10, the step the
// expected rotation also uses.
void run(const Command& c) {
  if (c.method) (window_main->*c.method)();
  else window_main->Rotation_dans_ce_sens(10);
}

// Changes the thread's key state seen by the frame's Shift/Ctrl checks; 0x80 marks a key as down,
// and every other key keeps what was read.
void set_keys(bool shift, bool control) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  keys[VK_CONTROL] = control ? 0x80 : 0;
  SetKeyboardState(keys);
}

}  // namespace

// The negative first leaves a snapshot in the history, so a command that wrongly took another one
// would change `history_state`.
TEST_F(frame_fixture, without_a_picture_no_command_does_anything) {
  reset_document(20, 10);
  window_main->effectuer_un_negatif();
  const history_marks history = history_state();
  // Moving the bitmap out leaves `image_bitmap` null, which is the "no picture" case for every
  // command.
  std::unique_ptr<TBitmap> picture = std::move(image_bitmap);
  window_main->angle_de_depart = 0.25;
  for (const Command& c : commands()) {
    validate_all();
    run(c);
    EXPECT_EQ(history_state(), history) << c.name;
    EXPECT_FALSE(invalidated(window_main->hwindow)) << c.name;
  }
  window_main->Compter_le_nombre_de_couleur();  // no message box: it would block here
  EXPECT_EQ(window_main->angle_de_depart, 0.25);
  EXPECT_EQ(rotation_source_bitmap, nullptr);
  // The picture and angle are put back so the fixture's teardown and later tests find a document.
  image_bitmap = std::move(picture);
  window_main->angle_de_depart = 0;
}

TEST_F(frame_fixture, every_command_changes_like_its_function_and_annuler_restores_it) {
  // Released keys keep the films on their normal rendering, matching `film(..., false)` in the
  // list.
  set_keys(false, false);
  for (TPixelFormat format : {pf24bit, pf8bit, pf32bit, pf16bit})
    for (const Command& c : commands()) {
      reset_document(23, 14, 5);
      // The picture is repainted in each format so every effect also starts from 8, 16 and 32-bit
      // pixels.
      paint_pattern(*image_bitmap, 23, 14, 5, format);
      // Free rotation adds its step to this angle, so it starts from 0 to match
      // `angle_apres_le_pas(0, 10)`.
      window_main->angle_de_depart = 0;
      const picture_state before = state_of(image_bitmap);
      TBitmap want;
      want.Assign(*image_bitmap);
      if (c.effect) {
        c.effect(want);
      } else {
        TBitmap source;
        source.Assign(want);
        effects::rotation_libre(source, effects::angle_apres_le_pas(0, 10), want);
      }
      validate_all();

      run(c);

      EXPECT_EQ(state_of(image_bitmap), state_of(&want)) << c.name << " format " << format;
      // The free rotation paints before it returns; the others leave it to WM_PAINT.
      if (c.method) EXPECT_TRUE(invalidated(window_main->hwindow)) << c.name;
      // Only size and bytes are compared after "Annuler", not the pixel format, since the snapshot
      // can hold the picture in another format.
      window_main->Replacer_cette_image();
      EXPECT_EQ(image_bitmap->Width(), before.width) << c.name;
      EXPECT_EQ(image_bitmap->Height(), before.height) << c.name;
      EXPECT_EQ(bgr_of(*image_bitmap), before.bgr) << c.name << " format " << format;
      // "Rétablir" must bring back exactly the effect's result.
      window_main->Retablir_cette_image();
      EXPECT_EQ(state_of(image_bitmap), state_of(&want)) << c.name << " format " << format;
    }
  window_main->angle_de_depart = 0;
  // Free rotation keeps its source picture; dropping it stops the next test from turning a stale
  // one.
  rotation_source_bitmap.reset();
}

// Holding either key, or both, gives the inverse rendering; only no key gives the normal one.
TEST_F(frame_fixture, films_take_the_other_rendering_with_shift_or_ctrl) {
  const struct {
    bool shift, control, inverse;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
  for (const auto& k : cases) {
    reset_document(9, 4, 2);
    TBitmap want;
    want.Assign(*image_bitmap);
    effects::film(want, effects::Film::magenta, k.inverse);
    set_keys(k.shift, k.control);
    window_main->le_film_de_magenta();
    // Released at once so later commands do not see the keys held.
    set_keys(false, false);
    EXPECT_EQ(state_of(image_bitmap), state_of(&want)) << k.shift << k.control;
  }
}

TEST_F(frame_fixture, the_reduction_also_invalidates_the_status_bar_and_leaves_a_too_small_picture) {
  reset_document(8, 6);
  validate_all();
  // 8 x 6 becomes 4 wide, half of each side; the status bar is invalidated too.
  window_main->Reduire_cette_image_a_un_quart();
  EXPECT_EQ(image_bitmap->Width(), 4);
  EXPECT_TRUE(invalidated(window_main->hwindow));
  EXPECT_TRUE(invalidated(state_window->hwindow));

  // One row: nothing to reduce to. The picture stays and so does the last snapshot.
  reset_document(8, 1);
  // Taken first so a snapshot exists whose survival can be checked.
  window_main->effectuer_un_negatif();
  const picture_state picture = state_of(image_bitmap);
  const history_marks history = history_state();
  validate_all();
  // With one row there is nothing to reduce to: the picture, history and view stay as they were.
  window_main->Reduire_cette_image_a_un_quart();
  EXPECT_EQ(state_of(image_bitmap), picture);
  EXPECT_EQ(history_state(), history);
  EXPECT_FALSE(invalidated(window_main->hwindow));
}

TEST_F(frame_fixture, free_rotation_turns_the_kept_source_by_the_accumulated_angle) {
  reset_document(30, 20, 7);
  window_main->angle_de_depart = 0;
  TBitmap source;
  source.Assign(*image_bitmap);
  // The first step keeps a copy of the picture as it was before turning.
  window_main->Rotation_dans_ce_sens(10);
  ASSERT_NE(rotation_source_bitmap, nullptr);
  EXPECT_EQ(state_of(rotation_source_bitmap), state_of(&source));
  // Another effect between two steps is lost: the next step starts from the source again.
  window_main->effectuer_un_negatif();
  // This step turns the kept source, not the negative, by the sum of both steps.
  window_main->Rotation_dans_ce_sens(-2.5);
  // The angle is folded step by step the way the frame does it: from 0, then 10, then -2.5.
  const double angle = effects::angle_apres_le_pas(effects::angle_apres_le_pas(0, 10), -2.5);
  EXPECT_EQ(window_main->angle_de_depart, angle);
  TBitmap want;
  effects::rotation_libre(source, angle, want);
  EXPECT_EQ(state_of(image_bitmap), state_of(&want));
  // UpdateWindow: painted before the method returned.
  EXPECT_FALSE(invalidated(window_main->hwindow));

  // A single pixel cannot be shown turned: it stays, and the step still counts (from 0,
  // as on every new picture).
  picture_modified = false;  // the turned picture may go without a question
  // A new picture resets the angle to 0, so the next step starts a new series.
  window_main->Initialisation_d_une_image();
  paint_pattern(*image_bitmap, 1, 1, 3);
  const picture_state dot = state_of(image_bitmap);
  // A 1 x 1 picture stays as it is, yet the step still updates the angle.
  window_main->Rotation_dans_ce_sens(5);
  EXPECT_EQ(state_of(image_bitmap), dot);
  EXPECT_EQ(window_main->angle_de_depart, effects::angle_apres_le_pas(0, 5));
  // Cleared so no kept source or angle leaks into other tests.
  window_main->angle_de_depart = 0;
  rotation_source_bitmap.reset();
}

TEST_F(frame_fixture, the_blur_marks_its_progress_in_red_along_the_bottom_of_the_view) {
  reset_document(50, 300, 4);
  // The view is painted fully first, so the red marks are the only change the blur makes before
  // returning.
  harness::pump_until_idle();
  RECT client;
  GetClientRect(main_window->hwindow, &client);
  ASSERT_GT(client.right, 10);
  window_main->Effet_Floux_gaussien();
  // Not repainted yet: the marks are on the view as drawn.
  // Two red pixels at each row's mark, nothing red above them or between two marks.
  HDC dc = GetDC(main_window->hwindow);
  for (int i = 0; i < 300; ++i) {
    // Each of the 300 rows has one mark at this x across the view width.
    const int x = blur_progress_x(client.right, i, 300);
    // Marks at or past the client width cannot be read.
    if (x >= client.right) continue;  // the last row's mark lies just outside the view
    ASSERT_EQ(GetPixel(dc, x, client.bottom - 1), RGB(255, 0, 0)) << i;
    ASSERT_EQ(GetPixel(dc, x, client.bottom - 2), RGB(255, 0, 0)) << i;
    ASSERT_NE(GetPixel(dc, x, client.bottom - 3), RGB(255, 0, 0)) << i;
    // The pixel right of a mark is checked only when the next row's mark lies farther than one
    // pixel away, so two adjacent marks do not fail it.
    if (i + 1 < 300 && blur_progress_x(client.right, i + 1, 300) > x + 1)
      ASSERT_NE(GetPixel(dc, x + 1, client.bottom - 1), RGB(255, 0, 0)) << i;
  }
  ReleaseDC(main_window->hwindow, dc);
}

TEST_F(frame_fixture, the_colour_count_shows_its_message_box_and_changes_nothing) {
  reset_document(3, 2);
  // A 32-bit picture; the negative below turns it into 24 bits, so it is set back to 32 to check
  // counting keeps the format.
  image_bitmap->SetPixelFormat(pf32bit);
  window_main->effectuer_un_negatif();  // back to 24 bits; snapshot taken
  image_bitmap->SetPixelFormat(pf32bit);
  const picture_state picture = state_of(image_bitmap);
  const history_marks history = history_state();
  validate_all();
  // Clicks OK on the first message box, so the modal box does not block the test.
  harness::dialog_answerer answer({harness::dialog_action::button(IDOK)});
  window_main->Compter_le_nombre_de_couleur();
  ASSERT_EQ(answer.answered(), 1);
  EXPECT_EQ(answer.seen()[0].title, L"Ondrelle");
  const auto& texts = answer.seen()[0].texts;
  // The box must carry the text the program builds for a count of 6.
  EXPECT_NE(std::find(texts.begin(), texts.end(), colour_count_text(6)), texts.end());
  EXPECT_EQ(state_of(image_bitmap), picture);  // still 32 bits per pixel
  EXPECT_EQ(history_state(), history);
  EXPECT_FALSE(invalidated(window_main->hwindow));
}
