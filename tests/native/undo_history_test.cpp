// The history of changes: undo and redo through exact pairs and kept pictures, new
// changes dropping what could be redone, the memory budget, failures, and pictures that
// come in from outside (a new one, a paste).
#include "image/undo_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "effects/tones.h"
#include "effects/turns.h"
#include "support/picture_test_support.h"

using picture_test::paint_seeded;

namespace {

// Size and every pixel's bytes, as compared before and after.
std::vector<uint8_t> state(const TBitmap& b) {
  // Width and height go in as two little-endian bytes each, then the format, so a change of size
  // or format alters the state even where pixel bytes coincide.
  std::vector<uint8_t> s = {uint8_t(b.Width()), uint8_t(b.Width() >> 8), uint8_t(b.Height()), uint8_t(b.Height() >> 8),
                            uint8_t(b.PixelFormat())};
  // Only each row's used bytes are kept, width times bits per pixel over 8, so row padding never
  // makes equal pictures differ; 13 pixels at 24 bits give 39 bytes a row.
  const size_t used = size_t(b.Width()) * TBitmap::BitsPerPixel(b.PixelFormat()) / 8;
  for (int y = 0; y < b.Height(); ++y) s.insert(s.end(), b.ScanLine(y), b.ScanLine(y) + used);
  return s;
}

// Counts the padded rows, the size held_bytes is expected to report for one kept picture.
size_t bytes_of(const TBitmap& b) { return size_t(b.RowBytes()) * size_t(b.Height()); }

// All bits set: the largest size_t, a budget that no kept copy can reach.
constexpr size_t unlimited = ~size_t(0);

// The changes a frame makes: a kept copy (any effect) or an exact pair.
enum class kind { grey, blur_like, left, right, half, mirror_h, mirror_v, negate };

// copy_of is made before the effect so it holds the picture as it was; exact steps name the effect
// and its inverse and are committed after the effect has run.
void apply(undo_history& h, TBitmap& picture, kind k, size_t budget = unlimited) {
  using namespace effects;
  switch (k) {
    case kind::grey: {
      auto step = undo_history::step::copy_of(picture);
      niveau_de_gris(picture);
      h.commit(std::move(step), budget);
      return;
    }
    case kind::blur_like: {  // a change that makes a new size: the kept picture is taken
      // The step is made from the picture before paint_seeded turns it into a 7 x 3 one, and
      // committed afterwards.
      auto step = undo_history::step::taking(picture);
      paint_seeded(picture, 7, 3, 99);
      h.commit(std::move(step), budget);
      return;
    }
    // Left and right rotation are each other's inverse; the half turn, both mirrors and the
    // negative are their own inverse.
    case kind::left: rotation_a_gauche(picture); h.commit(undo_history::step::exact(rotation_a_gauche, rotation_a_droite), budget); return;
    case kind::right: rotation_a_droite(picture); h.commit(undo_history::step::exact(rotation_a_droite, rotation_a_gauche), budget); return;
    case kind::half: rotation_180(picture); h.commit(undo_history::step::exact(rotation_180, rotation_180), budget); return;
    case kind::mirror_h: mirroir_horizontal(picture); h.commit(undo_history::step::exact(mirroir_horizontal, mirroir_horizontal), budget); return;
    case kind::mirror_v: mirroir_vertical(picture); h.commit(undo_history::step::exact(mirroir_vertical, mirroir_vertical), budget); return;
    case kind::negate: negatif(picture); h.commit(undo_history::step::exact(negatif, negatif), budget); return;
  }
}

TEST(undo_history, ten_changes_undo_one_by_one_to_the_first_picture_and_redo_to_the_last) {
  // Exact pairs, kept copies and a change of size are mixed, so undo and redo must cross every
  // kind of step.
  const kind series[] = {kind::left, kind::grey, kind::negate, kind::mirror_h, kind::blur_like,
                         kind::right, kind::half, kind::mirror_v, kind::grey, kind::negate};
  TBitmap picture;
  paint_seeded(picture, 13, 6, 1);
  undo_history h;
  // seen[0] is the starting picture and seen[i] the picture after change i, so undoing from i must
  // give seen[i - 1].
  std::vector<std::vector<uint8_t>> seen = {state(picture)};
  for (kind k : series) {
    apply(h, picture, k);
    seen.push_back(state(picture));
  }
  EXPECT_EQ(h.undo_count(), 10u);
  for (size_t i = seen.size() - 1; i > 0; --i) {
    ASSERT_TRUE(h.undo(picture));
    ASSERT_EQ(state(picture), seen[i - 1]) << "undo to " << i - 1;
  }
  EXPECT_FALSE(h.undo(picture));  // nothing left: the picture stays
  EXPECT_EQ(state(picture), seen[0]);
  for (size_t i = 1; i < seen.size(); ++i) {
    ASSERT_TRUE(h.redo(picture));
    ASSERT_EQ(state(picture), seen[i]) << "redo to " << i;
  }
  EXPECT_FALSE(h.redo(picture));
  EXPECT_EQ(state(picture), seen.back());
}

TEST(undo_history, a_new_change_after_undoing_drops_what_could_be_redone) {
  TBitmap picture;
  paint_seeded(picture, 8, 5, 2);
  undo_history h;
  apply(h, picture, kind::grey);
  apply(h, picture, kind::left);
  apply(h, picture, kind::grey);
  // After two undos the picture is as it was after the first grey, with two steps waiting to be
  // redone.
  h.undo(picture);
  h.undo(picture);
  const auto after_first = state(picture);
  EXPECT_EQ(h.redo_count(), 2u);
  apply(h, picture, kind::negate);
  EXPECT_FALSE(h.can_redo());
  EXPECT_FALSE(h.redo(picture));
  h.undo(picture);
  EXPECT_EQ(state(picture), after_first);
  // The held bytes equal one picture: the first grey's copy, still undoable, while the second
  // grey's copy left with the dropped redo steps.
  EXPECT_EQ(h.held_bytes(), bytes_of(picture));  // the dropped redo's copy went with it
}

TEST(undo_history, exact_pairs_keep_no_picture_and_copies_stay_within_the_budget) {
  TBitmap picture;
  paint_seeded(picture, 60, 40, 3);
  undo_history h;
  // Alternating negatives and left turns are exact pairs, so twenty steps hold no bytes.
  for (int i = 0; i < 20; ++i) apply(h, picture, i % 2 ? kind::left : kind::negate);
  EXPECT_EQ(h.held_bytes(), 0u);
  EXPECT_EQ(h.undo_count(), 20u);

  h.clear();
  const size_t one = bytes_of(picture);
  for (int i = 0; i < 20; ++i) {
    // A budget of three and a half pictures: after each commit the oldest copies go until the
    // total fits, so three copies stay and a fourth never does.
    apply(h, picture, kind::grey, 3 * one + one / 2);
    EXPECT_LE(h.held_bytes(), 3 * one + one / 2);
  }
  EXPECT_EQ(h.undo_count(), 3u);  // the newest three, the oldest dropped first
}

TEST(undo_history, the_newest_step_stays_whatever_the_budget) {
  TBitmap picture;
  paint_seeded(picture, 30, 20, 4);
  const auto before = state(picture);
  undo_history h;
  // With a budget of zero the newest step is still kept; the blur-like step then drops the grey
  // copy, as it is older.
  apply(h, picture, kind::grey, 0);
  apply(h, picture, kind::blur_like, 0);
  EXPECT_EQ(h.undo_count(), 1u);
  apply(h, picture, kind::left, 0);  // an exact step after a copy: the copy is older
  EXPECT_EQ(h.undo_count(), 1u);
  // The exact step holds no picture, and the only copy was dropped, so nothing is held.
  EXPECT_EQ(h.held_bytes(), 0u);
  h.undo(picture);
  EXPECT_FALSE(h.can_undo());
  // Undo reaches the blur-like result, not the start, because the older steps were dropped.
  EXPECT_NE(state(picture), before);
}

TEST(undo_history, a_step_given_back_restores_the_picture_and_the_history_never_saw_it) {
  TBitmap picture;
  paint_seeded(picture, 9, 9, 5);
  undo_history h;
  // One negative is left to redo, to show that giving a step back never touches the history.
  apply(h, picture, kind::negate);
  h.undo(picture);
  const auto before = state(picture);
  for (bool taking : {false, true}) {
    auto step = taking ? undo_history::step::taking(picture) : undo_history::step::copy_of(picture);
    if (taking) paint_seeded(picture, 3, 3, 6);  // the change's half-made result
    else effects::negatif(picture);
    // The step was never committed; give_back puts its kept picture back in place of the changed
    // one, for a copy and for a taken picture alike.
    ASSERT_TRUE(step.give_back(picture));
    EXPECT_EQ(state(picture), before);
    EXPECT_EQ(h.undo_count(), 0u);
    EXPECT_EQ(h.redo_count(), 1u);  // still there to redo
  }
  auto exact = undo_history::step::exact(effects::negatif, effects::negatif);
  // An exact step keeps no picture, so it has nothing to give back.
  EXPECT_FALSE(exact.give_back(picture));
}

TEST(undo_history, a_failing_inverse_leaves_picture_and_history_as_they_were) {
  TBitmap picture;
  paint_seeded(picture, 5, 4, 7);
  undo_history h;
  // The forward function does nothing and the inverse throws, so undo fails before it can change
  // anything.
  h.commit(undo_history::step::exact([](TBitmap&) {}, [](TBitmap&) { throw std::bad_alloc(); }), unlimited);
  const auto before = state(picture);
  EXPECT_THROW(h.undo(picture), std::bad_alloc);
  EXPECT_EQ(state(picture), before);
  EXPECT_EQ(h.undo_count(), 1u);
  EXPECT_EQ(h.redo_count(), 0u);
}

TEST(undo_history, a_picture_from_outside_still_undoes_to_the_picture_before_the_last_change) {
  // Run with an exact last change and with a kept copy, since either must lead back to the picture
  // before it.
  for (kind last : {kind::left, kind::grey}) {
    TBitmap picture;
    paint_seeded(picture, 11, 7, 8);
    undo_history h;
    apply(h, picture, kind::grey);
    const auto first = state(picture);
    apply(h, picture, last);
    const auto made = state(picture);
    // Undo then redo, so the last change has been redone rather than freshly committed.
    h.undo(picture);
    h.redo(picture);
    // Told before the outside picture arrives: the redo side is dropped, and undo still returns to
    // the picture before the last change.
    h.picture_replaced(picture);  // "Nouveau", a pasted bitmap
    paint_seeded(picture, 4, 4, 9);
    const auto outside = state(picture);
    EXPECT_FALSE(h.can_redo());
    ASSERT_TRUE(h.undo(picture));
    EXPECT_EQ(state(picture), first) << int(last);
    ASSERT_TRUE(h.redo(picture));  // back to where undo started
    EXPECT_EQ(state(picture), outside) << int(last);
    EXPECT_NE(state(picture), made);
  }
}

TEST(undo_history, rotation_steps_with_nothing_between_them_are_one_change) {
  TBitmap picture;
  paint_seeded(picture, 6, 4, 10);
  const auto source = state(picture);
  undo_history h;
  EXPECT_FALSE(h.rotation_continues());
  for (int i = 0; i < 3; ++i) {
    // Only the first step of a rotation takes the picture; later ones pass an empty step, as the
    // history already holds the picture from before the rotation began.
    auto step = h.rotation_continues() ? undo_history::step{} : undo_history::step::taking(picture);
    paint_seeded(picture, 7 + i, 5, 11 + i);
    // Each step paints a new size, and the three commits still make a single change.
    h.commit_rotation(std::move(step), unlimited);
    EXPECT_TRUE(h.rotation_continues());
  }
  EXPECT_EQ(h.undo_count(), 1u);
  const auto turned = state(picture);
  h.undo(picture);
  EXPECT_EQ(state(picture), source);
  // Once undone, the rotation no longer continues, so the next rotation takes a new picture.
  EXPECT_FALSE(h.rotation_continues());
  h.redo(picture);
  EXPECT_EQ(state(picture), turned);
  EXPECT_FALSE(h.rotation_continues());  // a later step is a new change
  apply(h, picture, kind::negate);
  EXPECT_FALSE(h.rotation_continues());
}

}  // namespace
