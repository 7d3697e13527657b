// The real frame's menu bar, command table, greying and dropped files, driven by the
// messages the system sends when a person uses the menu or drops files on the frame.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frame/U_tavelle.h"
#include "frame/U_tavelle_menu.h"
#include "image/document.h"
#include "image/picture_file.h"
#include "support/harness.h"
#include "support/command_fixtures.h"
#include "support/document_fixtures.h"
#include "frame/messages.h"
#include "views/U_main_window.h"

using namespace harness;

namespace {

// The buffer starts zeroed, so an item whose text cannot be read gives an empty string.
std::wstring menu_text(HMENU menu, UINT position) {
  wchar_t buffer[256] = {};
  GetMenuStringW(menu, position, buffer, 256, MF_BYPOSITION);
  return buffer;
}

// Returns the frame's result for the command, sent synchronously.
LRESULT command(UINT id) { return SendMessageW(window_main->hwindow, WM_COMMAND, id, 0); }

// What the system sends when the highlight moves in the menu.
void menu_select() { SendMessageW(window_main->hwindow, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), 0); }

UINT state_of(UINT id) { return GetMenuState(window_main->un_menu, id, MF_BYCOMMAND); }
// Greyed means MF_GRAYED set with MF_DISABLED clear; enabled below needs both clear.
bool greyed(UINT id) { return (state_of(id) & (MF_GRAYED | MF_DISABLED)) == MF_GRAYED; }
bool enabled(UINT id) { return (state_of(id) & (MF_GRAYED | MF_DISABLED)) == 0; }
bool checked(UINT id) { return (state_of(id) & MF_CHECKED) != 0; }

// The document is reset before the base SetUp, so each test starts from the blank first picture
// with no file.
class menu_test : public frame_fixture {
 protected:
  void SetUp() override {
    reset_document();
    frame_fixture::SetUp();
  }
};

// The bar holds one popup per table entry plus one more item. Each entry must match the table in
// type, id and text, have no submenu and be neither greyed nor checked at start.
TEST_F(menu_test, MenuBarIsBuiltExactlyAsTheTableSays) {
  HMENU bar = GetMenu(window_main->hwindow);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar, window_main->un_menu);
  const auto& popups = menu_popups();
  ASSERT_EQ(GetMenuItemCount(bar), static_cast<int>(popups.size()) + 1);
  for (UINT p = 0; p < popups.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(menu_text(bar, p), popups[p].title);
    EXPECT_EQ(GetMenuItemID(bar, p), UINT(-1));  // a popup
    HMENU items = GetSubMenu(bar, p);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(GetMenuItemCount(items), static_cast<int>(popups[p].entries.size()));
    for (UINT i = 0; i < popups[p].entries.size(); ++i) {
      const Tmenu_entry& entry = popups[p].entries[i];
      SCOPED_TRACE(i);
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
      ASSERT_TRUE(GetMenuItemInfoW(items, i, TRUE, &info));
      EXPECT_EQ(info.hSubMenu, nullptr);
      if (entry.separator()) {
        EXPECT_TRUE(info.fType & MFT_SEPARATOR);
        continue;
      }
      EXPECT_EQ(info.fType, UINT(MFT_STRING));
      EXPECT_EQ(GetMenuItemID(items, i), entry.id);
      EXPECT_EQ(menu_text(items, i), entry.text);
      EXPECT_EQ(info.fState & (MFS_GRAYED | MFS_DISABLED | MFS_CHECKED), 0u);
    }
  }
  // "?" sits on the bar itself, after the popups: choosing it sends 999 at once.
  EXPECT_EQ(menu_text(bar, 5), L"?");
  // "?" is a plain command item at position 5, right after the popups, not a popup.
  EXPECT_EQ(GetMenuItemID(bar, 5), 999u);
  EXPECT_EQ(GetSubMenu(bar, 5), nullptr);
}

TEST_F(menu_test, FrameAcceptsDroppedFiles) {
  // The frame receives WM_DROPFILES from the shell only with this extended style.
  EXPECT_TRUE(GetWindowLongPtrW(window_main->hwindow, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

// Each toggle is pressed twice, on then off, so it ends false and the next toggle's ASSERT_FALSE
// holds. The frame and the view are validated before each press, so both update regions come from
// that command alone.
TEST_F(menu_test, DisplayTogglesFlipFlagAndCheckMarkAndRepaintTheView) {
  struct {
    UINT id;
    bool* flag;
  } toggles[] = {{600, &show_grid}, {601, &show_frame}, {602, &show_tiles}, {603, &show_reticle}};
  for (auto t : toggles) {
    SCOPED_TRACE(t.id);
    ASSERT_FALSE(*t.flag);
    for (bool expected : {true, false}) {
      ValidateRect(window_main->hwindow, nullptr);
      ValidateRect(main_window->hwindow, nullptr);
      command(t.id);
      EXPECT_EQ(*t.flag, expected);
      EXPECT_EQ(checked(t.id), expected);
      // Only this toggle's flag moved.
      for (auto other : toggles) {
        if (other.id != t.id) {
          EXPECT_FALSE(*other.flag) << other.id;
        }
      }
      // The frame does not clip its children: the view is invalidated with it.
      EXPECT_TRUE(GetUpdateRect(window_main->hwindow, nullptr, FALSE));
      EXPECT_TRUE(GetUpdateRect(main_window->hwindow, nullptr, FALSE));
    }
  }
}

TEST_F(menu_test, ShowingTheFrameOptionDrawsItOnTheView) {
  // The view paints from the flag: the red outline appears only with the option on.
  ASSERT_TRUE(image_bitmap);
  // Captures the view's client area and counts the pixels that are exactly pure red.
  auto count_red = [] {
    captured_pixels shown = capture_client(main_window->hwindow);
    int red = 0;
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x) red += shown.at(x, y) == RGB(255, 0, 0);
    return red;
  };
  int before = count_red();
  command(601);
  int after = count_red();
  // Turning the option off again leaves no red, so the count depends only on the flag.
  command(601);
  EXPECT_EQ(before, 0);
  EXPECT_GT(after, 0);
  EXPECT_EQ(count_red(), 0);
}

// 102 is "Enregistrer", 103 "Enregistrer sous" and 200 "Annuler"; greying is set when
// WM_MENUSELECT arrives, so menu_select is sent before each check.
TEST_F(menu_test, MenuSelectGreysSaveSaveAsAndUndoByTheDocumentState) {
  // The blank first picture, no file, no snapshot.
  menu_select();
  EXPECT_TRUE(greyed(102));
  EXPECT_TRUE(enabled(103));
  EXPECT_TRUE(greyed(200));
  // A file name: "Enregistrer" comes back.
  window_main->Attribuer_ce_fichier(L"c:\\images\\photo.jpg");
  menu_select();
  EXPECT_TRUE(enabled(102));
  EXPECT_TRUE(greyed(200));
  // An effect takes the snapshot: "Annuler" comes back.
  command(302);
  menu_select();
  EXPECT_TRUE(enabled(200));
  // "Nouveau" (the changed picture let go: Non) gives a picture of no file, so
  // "Enregistrer" is greyed again; the history stays.
  {
    // Nouveau asks whether to keep the changed picture; answering Non lets it go without saving.
    dialog_answerer let_go({dialog_action::button(IDNO)});
    command(100);
    EXPECT_EQ(let_go.answered(), 1);
  }
  menu_select();
  EXPECT_TRUE(greyed(102));
  EXPECT_TRUE(enabled(103));
  EXPECT_TRUE(enabled(200));
  // "Rétablir" only once a change has been undone.
  EXPECT_TRUE(greyed(cmd_retablir));
  command(cmd_annuler);
  menu_select();
  EXPECT_TRUE(enabled(cmd_retablir));
  EXPECT_TRUE(greyed(200));  // nothing further back
  command(cmd_retablir);
  menu_select();
  EXPECT_TRUE(greyed(cmd_retablir));
  // The second negative gives an undo step, and undoing it gives a redo step, so both items are
  // live.
  command(302);
  command(cmd_annuler);  // both have something to do
  window_main->Attribuer_ce_fichier(L"c:\\images\\photo.jpg");  // and "Enregistrer" a name
  menu_select();
  // No other item is ever greyed.
  for (const auto& p : menu_popups()) {
    for (const auto& e : p.entries) {
      if (!e.separator()) {
        EXPECT_TRUE(enabled(e.id)) << e.id;
      }
    }
  }
}

TEST_F(menu_test, WithoutAPictureSaveAsIsGreyedToo) {
  menu_select();
  // With image_bitmap empty, the select greys both saves even though a file name is set. The
  // picture is put back before the checks; the menu keeps the state set by the select.
  std::unique_ptr<TBitmap> kept = std::move(image_bitmap);
  window_main->Attribuer_ce_fichier(L"c:\\images\\photo.jpg");
  menu_select();
  image_bitmap = std::move(kept);
  EXPECT_TRUE(greyed(102));
  EXPECT_TRUE(greyed(103));
}

// Each effect command reaches its own method: sending the command and calling the
// method give the same picture from the same start, and the snapshot holds the start.
TEST_F(menu_test, EveryEffectCommandRunsItsOwnMethod) {
  using method = void (Twindow_Main::*)();
  struct {
    UINT id;
    method run;
  } table[] = {
      {300, &Twindow_Main::effet_En_noir_et_blanc},
      {301, &Twindow_Main::effet_En_niveau_de_gris},
      {302, &Twindow_Main::effectuer_un_negatif},
      {303, &Twindow_Main::Remplacer_la_lumiere_par_la_teinte},
      {304, &Twindow_Main::Remplacer_la_saturation_par_la_lumiere},
      {305, &Twindow_Main::Effet_Floux_gaussien},
      {306, &Twindow_Main::Rotation_circulaire_a_gauche},
      {307, &Twindow_Main::Rotation_circulaire_a_droite},
      {308, &Twindow_Main::Rotation_circulaire_180_degres},
      {309, &Twindow_Main::Reduire_cette_image_a_un_quart},
      {310, &Twindow_Main::Effectuer_un_mirroir_horizontal},
      {311, &Twindow_Main::Effectuer_un_mirroir_verticale},
      {400, &Twindow_Main::Effet_bitmap_filtre_rouge},
      {401, &Twindow_Main::Effet_bitmap_filtre_vert},
      {402, &Twindow_Main::Effet_bitmap_filtre_bleu},
      {403, &Twindow_Main::Effet_bitmap_filtre_jaune},
      {404, &Twindow_Main::Effet_bitmap_filtre_cyan},
      {405, &Twindow_Main::Effet_bitmap_filtre_magenta},
      {406, &Twindow_Main::Effet_bitmap_filtre_orange},
      {407, &Twindow_Main::Effet_bitmap_filtre_sepia},
      {408, &Twindow_Main::Effet_bitmap_filtre_violet},
      {409, &Twindow_Main::Effet_bitmap_filtre_rose},
      {500, &Twindow_Main::le_film_de_cyan},
      {501, &Twindow_Main::le_film_de_magenta},
      {502, &Twindow_Main::le_film_de_jaune},
      {503, &Twindow_Main::le_film_de_noir},
  };
  for (auto t : table) {
    SCOPED_TRACE(t.id);
    fill_test_pattern(*image_bitmap, 64, 48);
    const picture start = picture_of(*image_bitmap);
    command(t.id);
    const picture by_command = picture_of(*image_bitmap);
    EXPECT_NE(by_command, start);  // the pattern changes under every effect
    command(cmd_annuler);
    EXPECT_EQ(picture_of(*image_bitmap), start);
    command(cmd_retablir);
    EXPECT_EQ(picture_of(*image_bitmap), by_command);
    fill_test_pattern(*image_bitmap, 64, 48);
    (window_main->*t.run)();
    EXPECT_EQ(by_command, picture_of(*image_bitmap));
  }
}

TEST_F(menu_test, NegativeAndQuarterTurnsGiveTheExpectedPixels) {
  fill_test_pattern(*image_bitmap, 5, 3);
  const picture start = picture_of(*image_bitmap);
  command(302);
  picture p = picture_of(*image_bitmap);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(p.at(x, y), start.at(x, y) ^ 0xFFFFFFu);
  command(200);  // "Annuler"
  EXPECT_EQ(picture_of(*image_bitmap), start);
  command(306);  // left: (x, y) goes to (y, W - 1 - x)
  p = picture_of(*image_bitmap);
  ASSERT_EQ(p.width, 3);
  ASSERT_EQ(p.height, 5);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(p.at(y, 4 - x), start.at(x, y));
}

TEST_F(menu_test, NewPictureHasTheFrameClientSize) {
  fill_test_pattern(*image_bitmap, 10, 10);
  // A new picture takes the size of the frame's client area, whatever the old picture was.
  command(100);
  RECT client;
  GetClientRect(window_main->hwindow, &client);
  EXPECT_EQ(image_bitmap->Width(), client.right);
  EXPECT_EQ(image_bitmap->Height(), client.bottom);
}

TEST_F(menu_test, QuitPostsTheQuitMessageAndKeepsTheFrame) {
  Twindow_Main* frame = window_main;
  // Quitting posts WM_QUIT with exit code -1; after pumping, the frame object stays registered and
  // its window still exists.
  command(105);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  EXPECT_EQ(static_cast<int>(msg.wParam), -1);
  pump_until_idle();
  EXPECT_TRUE(quit_posted());
  EXPECT_EQ(window_main, frame);
  EXPECT_EQ(find_window_object(frame->hwindow), frame);
  EXPECT_TRUE(IsWindow(frame->hwindow));
}

TEST_F(menu_test, UnknownIdentifiersDoNothing) {
  fill_test_pattern(*image_bitmap, 8, 6);
  const picture start = picture_of(*image_bitmap);
  // Zero, ids between and just beyond the groups in use, and the ids on each side of 999 must
  // change no picture, post no quit and set no display flag.
  for (UINT id : {0u, 1u, 99u, 106u, 205u, 313u, 410u, 504u, 605u, 998u, 1000u, 65535u}) command(id);
  pump_until_idle();
  EXPECT_EQ(picture_of(*image_bitmap), start);
  EXPECT_FALSE(quit_posted());
  EXPECT_FALSE(show_grid || show_frame || show_tiles || show_reticle);
}

TEST_F(menu_test, ColourCountShowsItsMessageBox) {
  // The 2x2 pattern has four different colours, so the message box text holds " 4 couleur(s)".
  fill_test_pattern(*image_bitmap, 2, 2);  // four different colours
  dialog_answerer answer({dialog_action::button(IDOK)});
  command(604);
  ASSERT_EQ(answer.answered(), 1);
  bool found = false;
  for (const auto& t : answer.seen()[0].texts)
    found |= t.find(L" 4 couleur(s)") != std::wstring::npos;
  EXPECT_TRUE(found);
}

// Save as stores the path lower-cased in current_file_name. Opening that path after a new picture
// brings back the pixels and resets the zoom from 3 to 0.5. Then "Enregistrer" writes to the
// stored name with no dialog, and reading the file back gives the picture on screen.
TEST_F(menu_test, SaveAsAndOpenGoThroughTheirDialogs) {
  temp_folder folder;
  fill_test_pattern(*image_bitmap, 6, 4);
  const picture start = picture_of(*image_bitmap);
  const std::wstring path = folder.windows_path(L"saved.bmp");
  {
    dialog_answerer answer({dialog_action::type_path(path)});
    command(103);
    EXPECT_EQ(answer.answered(), 1);
  }
  EXPECT_EQ(current_file_name, lower_ascii(path));
  command(100);
  zoom_coefficient = 3;
  {
    dialog_answerer answer({dialog_action::type_path(path)});
    command(101);
    EXPECT_EQ(answer.answered(), 1);
  }
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_EQ(picture_of(*image_bitmap), start);
  // "Enregistrer" with a name writes without a dialog.
  command(302);
  dialog_answerer none({dialog_action::cancel()});
  command(102);
  pump_for(100);
  EXPECT_EQ(none.answered(), 0);
  TBitmap reread;
  load_picture(wide_to_utf8(lower_ascii(path)), reread);
  EXPECT_EQ(picture_of(reread), picture_of(*image_bitmap));
}

TEST_F(menu_test, CopyThenPasteBringsThePictureBack) {
  fill_test_pattern(*image_bitmap, 7, 5);
  const picture start = picture_of(*image_bitmap);
  // 202 copies, 100 makes a new picture and 201 pastes, which restores the pixels and resets the
  // zoom from 2 to 0.5.
  command(202);
  command(100);
  zoom_coefficient = 2;
  command(201);
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_EQ(picture_of(*image_bitmap), start);
}

TEST_F(menu_test, PrintCancelledPrintsNothing) {
  dialog_answerer answer({dialog_action::cancel()});
  // Print shows one dialog; cancelling it ends the command.
  command(104);
  EXPECT_EQ(answer.answered(), 1);
}

// ---- dropped files

TEST_F(menu_test, DroppingOneFileOpensIt) {
  temp_folder folder;
  // The mixed-case name shows that the opened file name is stored lower-cased; after the drop the
  // handle must be released.
  const std::wstring path = folder.write_picture(L"Dropped.JPG", 9, 7);
  HGLOBAL drop = make_drop({path});
  SendMessageW(window_main->hwindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  EXPECT_EQ(current_file_name, lower_ascii(path));
  EXPECT_EQ(image_bitmap->Width(), 9);
  EXPECT_EQ(image_bitmap->Height(), 7);
  EXPECT_TRUE(drop_released(drop));
}

TEST_F(menu_test, DroppingTwoFilesOpensNothingAndStillReleasesTheDrop) {
  temp_folder folder;
  const std::wstring a = folder.write_picture(L"a.jpg", 9, 7);
  const std::wstring b = folder.write_picture(L"b.jpg", 5, 3);
  fill_test_pattern(*image_bitmap, 4, 4);
  const picture start = picture_of(*image_bitmap);
  // A drop naming two files opens neither, and an empty drop is released as well; the picture and
  // the file name stay as they were.
  HGLOBAL drop = make_drop({a, b});
  SendMessageW(window_main->hwindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  EXPECT_TRUE(current_file_name.empty());
  EXPECT_EQ(picture_of(*image_bitmap), start);
  EXPECT_TRUE(drop_released(drop));
  HGLOBAL empty = make_drop({});
  SendMessageW(window_main->hwindow, WM_DROPFILES, reinterpret_cast<WPARAM>(empty), 0);
  EXPECT_TRUE(drop_released(empty));
}

TEST_F(menu_test, DroppedPathOf1024CharactersOpensAndALongerOneIsRefusedAndTold) {
  // A picture whose path is exactly 1024 characters long opens. A drop naming a longer path
  // whose first 1024 characters are that picture must not open it in place of the file dropped.
  temp_folder folder;
  const std::wstring path = folder.write_picture_at_length(1024, 6, 5);
  ASSERT_EQ(path.size(), 1024u);
  fill_test_pattern(*image_bitmap, 4, 4);
  const picture start = picture_of(*image_bitmap);
  // The longer path starts with the 1024 characters of the real picture's path, so a name cut to
  // 1024 characters would open that picture. The drop is refused with the name_too_long failure
  // naming the whole longer path.
  HGLOBAL longer = make_drop({path + L"\\more.jpg"});
  const std::vector<std::wstring> texts =
      docfix::told([&] { SendMessageW(window_main->hwindow, WM_DROPFILES, reinterpret_cast<WPARAM>(longer), 0); });
  EXPECT_TRUE(docfix::shows(texts, failure_text(failed_command::open, failure_cause::name_too_long,
                                                lower_ascii(path + L"\\more.jpg"))));
  EXPECT_TRUE(current_file_name.empty());
  EXPECT_EQ(picture_of(*image_bitmap), start);
  EXPECT_TRUE(drop_released(longer));

  HGLOBAL drop = make_drop({path});
  SendMessageW(window_main->hwindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  EXPECT_EQ(current_file_name, lower_ascii(path));
  EXPECT_EQ(image_bitmap->Width(), 6);
  EXPECT_TRUE(drop_released(drop));
}

TEST_F(menu_test, DropOfAFileThatFailsToOpenIsToldAndStillReleasesTheDrop) {
  temp_folder folder;
  // The file begins like a bitmap but is not one, so it fails with the damaged cause and its
  // lower-cased path.
  const std::wstring path = folder.write_bytes(L"broken.bmp", "BM not a bitmap");
  HGLOBAL drop = make_drop({path});
  const std::vector<std::wstring> texts =
      docfix::told([&] { SendMessageW(window_main->hwindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0); });
  EXPECT_TRUE(docfix::shows(texts, failure_text(failed_command::open, failure_cause::damaged, lower_ascii(path))));
  EXPECT_TRUE(drop_released(drop));
}

TEST_F(menu_test, DroppedFolderIsToldAsAFolderAndTheLastExtensionDecides) {
  temp_folder folder;
  const std::wstring jpeg = folder.write_picture(L"img4.jpg", 9, 7);
  const std::wstring text = jpeg + L".txt";
  // The JPEG content is copied under a .txt name, overwriting any file there; it is refused as a
  // format that is not read, so the last extension decides and not the content. A folder, even one
  // named .jpg, is refused as a folder.
  CopyFileW(jpeg.c_str(), text.c_str(), FALSE);  // a JPEG inside, but named as text
  const std::wstring named_like_a_picture = folder.windows_path(L"vacances.jpg");
  CreateDirectoryW(named_like_a_picture.c_str(), nullptr);
  fill_test_pattern(*image_bitmap, 4, 4);
  const picture start = picture_of(*image_bitmap);
  const struct {
    std::wstring path;
    failure_cause cause;
  } refused[] = {
      {folder.path(), failure_cause::is_folder},
      {named_like_a_picture, failure_cause::is_folder},
      {text, failure_cause::format_not_read},
  };
  for (const auto& r : refused) {
    HGLOBAL drop = make_drop({r.path});
    const std::vector<std::wstring> texts =
        docfix::told([&] { SendMessageW(window_main->hwindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0); });
    EXPECT_TRUE(docfix::shows(texts, failure_text(failed_command::open, r.cause, lower_ascii(r.path))));
    EXPECT_TRUE(current_file_name.empty());
    EXPECT_EQ(picture_of(*image_bitmap), start);
    EXPECT_TRUE(drop_released(drop));
  }
}

}  // namespace
