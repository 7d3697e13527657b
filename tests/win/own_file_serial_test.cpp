// A file is only ever overwritten by its own picture, in its own format, and never loses
// what the save cannot keep without a question: driven through the frame's commands and
// keys, every answer checked against the files on disk.
#include "frame/U_tavelle_menu.h"
#include "frame/messages.h"
#include "image/document_state.h"
#include "support/clipboard_fixtures.h"
#include "support/command_fixtures.h"
#include "support/document_fixtures.h"

namespace {

using namespace docfix;
using harness::dialog_action;
using harness::dialog_answerer;

void set_ctrl(bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

LRESULT send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  return SendMessageW(window_main->hwindow, message, wparam, lparam);
}

// Ctrl and a letter, as the keyboard gives it to the frame.
void ctrl_key(char letter) {
  set_ctrl(true);
  send(WM_CHAR, WPARAM(letter - 'a' + 1), 1);
  set_ctrl(false);
}

picture_state file_picture(const std::wstring& path) {
  TBitmap b;
  load_picture(wide_to_utf8(path), b);
  return state_of(&b);
}

PictureKind kind_on_disk(const std::wstring& path) {
  const std::vector<uint8_t> bytes = read_bytes(path);
  return picture_kind_of_content(bytes.data(), bytes.size());
}

bool has_text(const harness::dialog_seen& box, const std::wstring& text) {
  return std::find(box.texts.begin(), box.texts.end(), text) != box.texts.end();
}

bool undo_greyed() {
  send(WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), LPARAM(window_main->un_menu));
  return (GetMenuState(window_main->un_menu, cmd_annuler, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

class own_file : public harness::frame_fixture {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    reset_document();
    paint_pattern(a_picture, 40, 30, 1);
    paint_pattern(b_picture, 20, 10, 2);
    write_picture(a, a_picture, PictureKind::png);
    write_picture(b, b_picture, PictureKind::png);
    a_bytes = read_bytes(a);
  }
  void TearDown() override {
    set_ctrl(false);
    reset_document();
    frame_fixture::TearDown();
  }
  // A copy of one of the made picture files in the test's folder, under `name`.
  std::wstring copy_of_kind(const char* kind, const std::wstring& name) {
    const std::wstring path = folder.path(name);
    write_bytes(path, read_bytes(harness::windows_path(std::string(ONDRELLE_PICTURE_KINDS) + "/" + kind)));
    return path;
  }

  temp_folder folder{"own"};
  std::wstring a = folder.path(L"a.png"), b = folder.path(L"b.png");
  TBitmap a_picture, b_picture;
  std::vector<uint8_t> a_bytes;
};

// Opening starts a new history: undo right after it has nothing to bring back (it beeps
// and changes nothing), so no earlier picture ever comes back under the new name. Opening
// a pasted file list does the same.
TEST_F(own_file, undo_after_an_opening_brings_back_no_other_files_picture) {
  const struct {
    const char* name;
    std::function<void()> open_b;
  } openings[] = {
      {"open", [this] { window_main->Ouverture_d_une_image(b.c_str()); }},
      {"paste of a file list",
       [this] {
         put_on_clipboard({true, {b}, nullptr, 24, L""});
         dialog_answerer answerer({dialog_action::button(IDNO)});  // the changed a.png is dropped
         send(WM_COMMAND, cmd_coller);
       }},
  };
  for (const auto& opening : openings) {
    SCOPED_TRACE(opening.name);
    window_main->Ouverture_d_une_image(a.c_str());
    send(WM_COMMAND, cmd_negatif);
    ASSERT_FALSE(undo_greyed());
    opening.open_b();
    ASSERT_EQ(current_file_name, lower_ascii(b));
    EXPECT_TRUE(undo_greyed());
    ctrl_key('z');
    send(WM_COMMAND, cmd_annuler);
    EXPECT_EQ(bgr_of(*image_bitmap), bgr_of(b_picture));
    EXPECT_EQ(current_file_name, lower_ascii(b));
    EXPECT_FALSE(picture_modified);
    // Nothing to save, so nothing is written over b.png at the end.
    dialog_answerer answerer({dialog_action::button(IDYES)});
    send(WM_COMMAND, cmd_quitter);
    EXPECT_EQ(answerer.answered(), 0);
    harness::pump_until_idle();
    harness::forget_quit();
  }
  EXPECT_EQ(read_bytes(a), a_bytes);
}

// A new picture and a pasted bitmap belong to no file: the title shows none, and Ctrl+E
// asks for a name instead of writing over the file shown before.
TEST_F(own_file, a_new_or_pasted_picture_is_saved_only_under_a_name_asked_for) {
  const struct {
    const char* name;
    std::function<void()> bring_in;
  } cases[] = {
      {"Nouveau", [] { send(WM_COMMAND, cmd_nouveau); }},
      {"pasted bitmap",
       [this] {
         put_on_clipboard({false, {}, &b_picture, 24, L""});
         send(WM_COMMAND, cmd_coller);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window_main->Ouverture_d_une_image(a.c_str());
    c.bring_in();
    const picture_state brought = state_of(image_bitmap);
    EXPECT_EQ(current_file_name, L"");
    EXPECT_EQ(window_title(window_main->hwindow), L"Ondrelle");
    {
      // Cancelled: nothing written, the picture still unnamed.
      dialog_answerer answerer({dialog_action::cancel()});
      ctrl_key('e');
      ASSERT_EQ(answerer.answered(), 1);
      EXPECT_TRUE(has_text(answerer.seen()[0], L"Fichier image Bmp (*.bmp)"));  // the save dialog
    }
    EXPECT_EQ(current_file_name, L"");
    const std::wstring c_path = folder.path(L"c.bmp");
    {
      dialog_answerer answerer({dialog_action::type_path(c_path)});
      ctrl_key('e');
      ASSERT_EQ(answerer.answered(), 1);
    }
    EXPECT_EQ(read_bytes(a), a_bytes);
    EXPECT_EQ(file_picture(c_path).bgr, brought.bgr);
    EXPECT_EQ(current_file_name, lower_ascii(c_path));
    EXPECT_EQ(window_title(window_main->hwindow), L"Ondrelle " + lower_ascii(c_path));
    DeleteFileW(c_path.c_str());
  }
}

// A name with two extensions: the last one written decides the format of a new file, and
// a file opens as what its content is, and is saved over in that format.
TEST_F(own_file, names_with_two_extensions_keep_their_files_readable) {
  {
    SCOPED_TRACE("scan.bmp.png saved and reopened");
    const std::wstring scan = folder.path(L"Scan.bmp.png");
    paint_pattern(*image_bitmap, 23, 17, 5);
    const picture_state saved = state_of(image_bitmap);
    {
      dialog_answerer answerer({dialog_action::type_path(scan)});
      send(WM_COMMAND, cmd_enregistrer_sous);
      ASSERT_EQ(answerer.answered(), 1);
    }
    EXPECT_EQ(kind_on_disk(scan), PictureKind::png);
    paint_pattern(*image_bitmap, 5, 5, 6);
    window_main->Ouverture_d_une_image(scan.c_str());
    EXPECT_EQ(state_of(image_bitmap), saved);
    send(WM_COMMAND, cmd_negatif);
    const picture_state changed = state_of(image_bitmap);
    ctrl_key('e');
    EXPECT_EQ(kind_on_disk(scan), PictureKind::png);
    EXPECT_EQ(file_picture(scan), changed);
  }
  {
    SCOPED_TRACE("image.jpg.webp opened and saved over");
    const std::wstring webp = copy_of_kind("webp-lossless.webp", L"Image.jpg.webp");
    TBitmap expected;
    load_picture(wide_to_utf8(webp), expected, PictureKind::webp);
    window_main->Ouverture_d_une_image(webp.c_str());
    EXPECT_EQ(current_file_name, lower_ascii(webp));
    EXPECT_EQ(bgr_of(*image_bitmap), bgr_of(expected));
    ctrl_key('e');  // a picture of many colours: written lossy, in the file's own format
    EXPECT_EQ(kind_on_disk(webp), PictureKind::webp);
    EXPECT_EQ(file_picture(webp).width, expected.Width());
  }
  {
    SCOPED_TRACE("a PNG named .bmp is saved over as a PNG");
    const std::wstring misnamed = folder.path(L"really-a-png.bmp");
    write_bytes(misnamed, a_bytes);
    window_main->Ouverture_d_une_image(misnamed.c_str());
    EXPECT_EQ(bgr_of(*image_bitmap), bgr_of(a_picture));
    send(WM_COMMAND, cmd_mirroir_horizontal);
    ctrl_key('e');
    EXPECT_EQ(kind_on_disk(misnamed), PictureKind::png);
    EXPECT_EQ(file_picture(misnamed), state_of(image_bitmap));
  }
}

// Saving over a file that holds what the save cannot keep asks first, naming it: Non
// leaves the file as it was and the picture changed; Oui writes the picture in the file's
// own format, after which there is nothing left to ask. Another name asks nothing.
TEST_F(own_file, saving_over_what_a_save_cannot_keep_asks_first) {
  picture_losses transparency, animation, pages, depth;
  transparency.transparency = true;
  animation.frames = 2;
  pages.pages = 3;
  depth.bits_per_sample = 16;
  const struct {
    const char* made;
    const wchar_t* name;
    PictureKind kind;
    picture_losses lost;
  } cases[] = {
      {"holds-transparency.png", L"transparent.png", PictureKind::png, transparency},
      {"gif-animated.gif", L"animated.gif", PictureKind::gif, animation},
      {"holds-3-pages.tif", L"pages.tif", PictureKind::tiff, pages},
      {"holds-16-bits.png", L"deep.png", PictureKind::png, depth},
  };
  for (const auto& c : cases) {
    for (const int answer : {IDNO, IDYES}) {
      SCOPED_TRACE(testing::Message() << c.made << (answer == IDYES ? ", Oui" : ", Non"));
      const std::wstring path = copy_of_kind(c.made, c.name);
      const std::vector<uint8_t> before = read_bytes(path);
      window_main->Ouverture_d_une_image(path.c_str());
      send(WM_COMMAND, cmd_negatif);
      const picture_state edited = state_of(image_bitmap);
      {
        dialog_answerer answerer({dialog_action::button(answer)});
        ctrl_key('e');
        ASSERT_EQ(answerer.answered(), 1);
        EXPECT_EQ(answerer.seen()[0].title, L"Ondrelle");
        EXPECT_TRUE(has_text(answerer.seen()[0], overwrite_question_text(lower_ascii(path), c.lost)));
        EXPECT_TRUE(has_text(answerer.seen()[0], L"&Oui") && has_text(answerer.seen()[0], L"&Non"));
      }
      EXPECT_EQ(state_of(image_bitmap), edited);
      EXPECT_EQ(current_file_name, lower_ascii(path));
      if (answer == IDNO) {
        EXPECT_EQ(read_bytes(path), before);
        EXPECT_TRUE(picture_modified);
        // Under another name nothing is asked and the other file is written.
        const std::wstring other = folder.path(L"copie-" + std::wstring(c.name));
        dialog_answerer answerer({dialog_action::button(IDNO)});
        window_main->Enregistrer_ce_fichier(other.c_str());
        EXPECT_EQ(answerer.answered(), 0);
        EXPECT_EQ(file_picture(other), edited);
        EXPECT_EQ(read_bytes(path), before);
      } else {
        EXPECT_EQ(kind_on_disk(path), c.kind);
        EXPECT_EQ(file_picture(path), edited);
        EXPECT_FALSE(picture_modified);
        // What the file holds now is what was saved: nothing more to ask.
        send(WM_COMMAND, cmd_mirroir_horizontal);
        dialog_answerer answerer({dialog_action::button(IDNO)});
        ctrl_key('e');
        EXPECT_EQ(answerer.answered(), 0);
        EXPECT_EQ(file_picture(path), state_of(image_bitmap));
      }
    }
  }
}

// The question about unsaved changes leads to the same question: Non to it keeps the file
// and the frame, so closing goes on only once the picture is safe.
TEST_F(own_file, closing_with_a_change_asks_before_overwriting_too) {
  const std::wstring path = copy_of_kind("holds-transparency.png", L"logo.png");
  const std::vector<uint8_t> before = read_bytes(path);
  window_main->Ouverture_d_une_image(path.c_str());
  send(WM_COMMAND, cmd_negatif);
  {
    dialog_answerer answerer({dialog_action::button(IDYES), dialog_action::button(IDNO)});
    send(WM_CLOSE);
    ASSERT_EQ(answerer.answered(), 2);
    EXPECT_TRUE(has_text(answerer.seen()[0], save_question_text(lower_ascii(path))));
    EXPECT_TRUE(has_text(answerer.seen()[1], overwrite_question_text(lower_ascii(path), [] {
                           picture_losses lost;
                           lost.transparency = true;
                           return lost;
                         }())));
  }
  harness::pump_until_idle();
  ASSERT_NE(window_main, nullptr);  // the frame stays
  EXPECT_FALSE(harness::quit_posted());
  EXPECT_EQ(read_bytes(path), before);
  EXPECT_TRUE(picture_modified);
}

}  // namespace
