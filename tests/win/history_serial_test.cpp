// "Annuler" and "Rétablir" on the real frame, driven by the commands and keys a person
// uses: many changes walked back to the opened picture and forward again, a new change
// dropping what could be redone, a failed effect leaving the history alone, and the
// pictures the history keeps.
#include "effects/effect_commands.h"
#include "effects/free_rotation.h"
#include "frame/messages.h"
#include "frame/U_tavelle_menu.h"
#include "support/document_fixtures.h"
#include "views/U_main_window.h"

namespace {

using namespace docfix;
using harness::frame_fixture;

void command(UINT id) { SendMessageW(window_main->hwindow, WM_COMMAND, id, 0); }

void set_keys(bool ctrl, bool shift) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = ctrl ? 0x80 : 0;
  keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
}

// A character as the keyboard gives it, with Ctrl held or not.
void type(wchar_t ch, bool ctrl) {
  set_keys(ctrl, false);
  SendMessageW(window_main->hwindow, WM_CHAR, ch, 1);
  set_keys(false, false);
}

bool menu_enabled(UINT id) {
  SendMessageW(window_main->hwindow, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), 0);
  return (GetMenuState(window_main->un_menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
}

class history_test : public frame_fixture {
 protected:
  void TearDown() override {
    history_budget_limit = 0;
    reset_document();
    frame_fixture::TearDown();
  }
  temp_folder folder{"history"};
};

TEST_F(history_test, ten_changes_go_back_to_the_opened_picture_and_forward_to_the_last) {
  reset_document(5, 5, 1);
  window_main->Annuler_cette_fonction();  // a history of another picture, which opening drops
  TBitmap file;
  paint_pattern(file, 37, 21, 4);
  const std::wstring path = folder.path(L"photo.bmp");
  write_picture(path, file, PictureKind::bmp);
  window_main->Ouverture_d_une_image(path.c_str());
  ASSERT_EQ(image_bitmap->Width(), 37);
  EXPECT_FALSE(document_history.can_undo());
  EXPECT_FALSE(menu_enabled(cmd_annuler));
  EXPECT_FALSE(menu_enabled(cmd_retablir));

  // Exact pairs, kept copies, a size change and a series of free-rotation keys (one change).
  const std::vector<std::function<void()>> changes = {
      [] { command(cmd_rotation_gauche); },
      [] { command(cmd_niveau_de_gris); },
      [] { command(cmd_negatif); },
      [] {
        type(L';', false);
        type(L'!', false);
        type(L':', false);
      },
      [] { command(cmd_mirroir_horizontal); },
      [] { command(cmd_reduire_au_quart); },
      [] { command(cmd_filtre_sepia); },
      [] { command(cmd_rotation_180); },
      [] { command(cmd_flou_gaussien); },
      [] { command(cmd_mirroir_vertical); },
  };
  std::vector<picture_state> seen = {state_of(image_bitmap)};
  for (const auto& change : changes) {
    change();
    seen.push_back(state_of(image_bitmap));
    ASSERT_NE(seen.back(), seen[seen.size() - 2]) << seen.size() - 1;
  }
  EXPECT_EQ(document_history.undo_count(), 10u);
  EXPECT_TRUE(menu_enabled(cmd_annuler));
  EXPECT_FALSE(menu_enabled(cmd_retablir));

  // Back by the menu and Ctrl+Z in turn, forward by the menu and Ctrl+Y in turn.
  for (size_t i = seen.size() - 1; i > 0; --i) {
    if (i % 2) command(cmd_annuler);
    else type(26, true);
    ASSERT_EQ(state_of(image_bitmap), seen[i - 1]) << "back to " << i - 1;
  }
  type(L'z', true);  // nothing further back: the opened picture stays
  EXPECT_EQ(state_of(image_bitmap), seen[0]);
  EXPECT_FALSE(menu_enabled(cmd_annuler));
  EXPECT_TRUE(menu_enabled(cmd_retablir));
  for (size_t i = 1; i < seen.size(); ++i) {
    if (i % 2) command(cmd_retablir);
    else type(25, true);
    ASSERT_EQ(state_of(image_bitmap), seen[i]) << "forward to " << i;
  }
  type(L'Y', true);
  EXPECT_EQ(state_of(image_bitmap), seen.back());
  type(L'y', false);  // without Ctrl a letter does nothing
  EXPECT_EQ(document_history.redo_count(), 0u);
}

TEST_F(history_test, a_new_change_after_undoing_drops_what_could_be_redone) {
  reset_document(24, 16, 2);
  command(cmd_negatif);
  command(cmd_niveau_de_gris);
  command(cmd_annuler);
  command(cmd_annuler);
  ASSERT_TRUE(menu_enabled(cmd_retablir));
  command(cmd_rotation_droite);
  const picture_state turned = state_of(image_bitmap);
  EXPECT_FALSE(menu_enabled(cmd_retablir));
  command(cmd_retablir);  // a beep
  EXPECT_EQ(state_of(image_bitmap), turned);
  EXPECT_EQ(document_history.undo_count(), 1u);
}

TEST_F(history_test, a_failed_effect_leaves_the_picture_and_the_history_exactly_as_they_were) {
  // So long and thin that turned by 10 degrees it would pass the picture limit, which is
  // found before anything is allocated.
  reset_document(1 << 20, 2, 3);
  command(cmd_negatif);
  command(cmd_niveau_de_gris);
  command(cmd_mirroir_vertical);
  command(cmd_annuler);  // something to redo as well
  const picture_state picture = state_of(image_bitmap);
  const history_marks history = history_state();
  const std::vector<std::wstring> texts = told([] { type(L';', false); });
  EXPECT_TRUE(shows(texts, failure_text(failed_command::effect, failure_cause::too_large)));
  EXPECT_EQ(state_of(image_bitmap), picture);
  EXPECT_EQ(history_state(), history);
  command(cmd_retablir);  // the undone mirror is still there to redo
  EXPECT_EQ(document_history.undo_count(), 3u);
  EXPECT_NE(state_of(image_bitmap), picture);
}

TEST_F(history_test, exact_changes_keep_no_copy_and_copies_stay_within_the_budget) {
  reset_document(6000, 4000, 5);
  const picture_state start = state_of(image_bitmap);
  for (int i = 0; i < 20; ++i) command(cmd_negatif);
  for (int i = 0; i < 20; ++i) command(cmd_rotation_gauche);
  EXPECT_EQ(document_history.held_bytes(), 0u);
  EXPECT_EQ(document_history.undo_count(), 40u);
  EXPECT_EQ(state_of(image_bitmap), start);  // an even number of each
  for (int i = 0; i < 40; ++i) command(cmd_annuler);
  EXPECT_EQ(state_of(image_bitmap), start);
  EXPECT_GE(history_budget(), size_t(image_bitmap->RowBytes()) * 4000);  // this machine has room for one

  // Changes that keep a copy: the oldest go once the budget is full, the newest stays.
  reset_document(600, 400, 6);
  const size_t one = size_t(image_bitmap->RowBytes()) * 400;
  history_budget_limit = 3 * one;
  for (int i = 0; i < 20; ++i) {
    command(i % 2 ? cmd_filtre_rouge : cmd_lumiere_en_teinte);
    ASSERT_LE(document_history.held_bytes(), 3 * one) << i;
  }
  EXPECT_EQ(document_history.undo_count(), 3u);
  history_budget_limit = 1;
  command(cmd_noir_et_blanc);
  EXPECT_EQ(document_history.undo_count(), 1u);  // at least the one step back
}

TEST_F(history_test, free_rotation_steps_are_one_change_and_a_new_picture_starts_from_0) {
  reset_document(30, 20, 7);
  const picture_state source = state_of(image_bitmap);
  type(L';', false);
  type(L';', false);
  type(L',', false);
  const picture_state turned = state_of(image_bitmap);
  EXPECT_EQ(document_history.undo_count(), 1u);
  command(cmd_annuler);
  EXPECT_EQ(state_of(image_bitmap), source);
  command(cmd_retablir);
  EXPECT_EQ(state_of(image_bitmap), turned);

  picture_modified = false;  // no question about saving
  command(cmd_nouveau);
  EXPECT_EQ(window_main->angle_de_depart, 0.0);
  TBitmap blank;
  blank.Assign(*image_bitmap);
  type(L'!', false);
  TBitmap want;
  effects::rotation_libre(blank, effects::angle_apres_le_pas(0, 1), want);
  EXPECT_EQ(state_of(image_bitmap), state_of(&want));
  command(cmd_annuler);
  command(cmd_annuler);  // through the new picture to the turned one before it
  EXPECT_EQ(state_of(image_bitmap), source);
}

}  // namespace
