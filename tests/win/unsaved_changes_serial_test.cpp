// A changed picture is never thrown away unasked: every command that would replace it or
// end the program asks first, and the answer (Oui, Non, Annuler) is checked against the
// files on disk and against whether the command went on.
#include <functional>

#include "frame/U_tavelle_menu.h"
#include "frame/messages.h"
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

bool all_white(const TBitmap& b) {
  for (uint8_t v : bgr_of(b))
    if (v != 255) return false;
  return true;
}

picture_state file_picture(const std::wstring& path) {
  TBitmap b;
  load_picture(wide_to_utf8(path), b);
  return state_of(&b);
}

// The frame and its files for one command: a.png opened and then changed by an effect,
// b.png another picture to bring in.
struct edited_document {
  temp_folder folder{"unsaved"};
  std::wstring a = folder.path(L"a.png"), b = folder.path(L"b.png");
  TBitmap other;
  picture_state edited;
  std::vector<uint8_t> a_bytes;

  edited_document() {
    harness::create_frame();
    reset_document();
    TBitmap first;
    paint_pattern(first, 40, 30, 1);
    paint_pattern(other, 20, 10, 2);
    write_picture(a, first, PictureKind::png);
    write_picture(b, other, PictureKind::png);
    a_bytes = read_bytes(a);
    window_main->Ouverture_d_une_image(a.c_str());
  }
  void change() {
    window_main->effectuer_un_negatif();
    edited = state_of(image_bitmap);
  }
  ~edited_document() {
    set_ctrl(false);
    harness::destroy_frame();
    harness::reset_document();
  }
};

// A command that would throw the picture away, and how to tell that it went on.
struct command_case {
  const char* name;
  std::function<void(edited_document&)> run;
  std::function<bool(const edited_document&)> went_on;
  bool file_dialog_follows = false;  // the open command shows its dialog after the question
};

bool quit_seen(const edited_document&) {
  harness::pump_until_idle();
  return harness::quit_posted();
}
bool frame_closed(const edited_document&) {
  harness::pump_until_idle();
  return window_main == nullptr && harness::quit_posted();
}
bool b_opened(const edited_document& d) { return current_file_name == lower_ascii(d.b); }

LRESULT send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  return SendMessageW(window_main->hwindow, message, wparam, lparam);
}

LRESULT end_session_answer = 0;

const std::vector<command_case>& commands() {
  static const std::vector<command_case> table = {
      {"Quitter", [](edited_document&) { send(WM_COMMAND, cmd_quitter); }, quit_seen},
      {"Ctrl+Q",
       [](edited_document&) {
         set_ctrl(true);
         send(WM_CHAR, 17, 1);
         set_ctrl(false);
       },
       quit_seen},
      {"WM_CLOSE", [](edited_document&) { send(WM_CLOSE); }, frame_closed},
      {"close box", [](edited_document&) { send(WM_SYSCOMMAND, SC_CLOSE); }, frame_closed},
      {"Alt+F4",
       [](edited_document&) {
         send(WM_SYSKEYDOWN, VK_F4, LPARAM(1) | LPARAM(KF_ALTDOWN) << 16);
         harness::pump_until_idle();
       },
       frame_closed},
      {"Nouveau", [](edited_document&) { send(WM_COMMAND, cmd_nouveau); },
       [](const edited_document&) { return !picture_modified && all_white(*image_bitmap); }},
      {"Ouvrir", [](edited_document&) { send(WM_COMMAND, cmd_ouvrir); }, b_opened, true},
      {"drop", [](edited_document& d) { send(WM_DROPFILES, WPARAM(harness::make_drop({d.b}))); }, b_opened},
      {"paste files",
       [](edited_document& d) {
         put_on_clipboard({true, {d.b}, nullptr, 24, L""});
         send(WM_COMMAND, cmd_coller);
       },
       b_opened},
      {"paste bitmap",
       [](edited_document& d) {
         put_on_clipboard({false, {}, &d.other, 24, L""});
         send(WM_COMMAND, cmd_coller);
       },
       [](const edited_document& d) { return bgr_of(*image_bitmap) == bgr_of(d.other); }},
      {"WM_QUERYENDSESSION", [](edited_document&) { end_session_answer = send(WM_QUERYENDSESSION); },
       [](const edited_document&) { return end_session_answer != 0; }},
  };
  return table;
}

bool has_text(const harness::dialog_seen& box, const std::wstring& text) {
  return std::find(box.texts.begin(), box.texts.end(), text) != box.texts.end();
}

TEST(unsaved_changes, each_answer_to_each_command) {
  struct answer_case {
    const char* name;
    int button;
  };
  for (const answer_case answer : {answer_case{"Oui", IDYES}, {"Non", IDNO}, {"Annuler", IDCANCEL}}) {
    for (const command_case& command : commands()) {
      SCOPED_TRACE(testing::Message() << command.name << ", " << answer.name);
      edited_document d;
      d.change();
      ASSERT_TRUE(picture_modified);
      std::vector<dialog_action> actions{dialog_action::button(answer.button)};
      if (command.file_dialog_follows && answer.button != IDCANCEL) actions.push_back(dialog_action::type_path(d.b));
      {
        dialog_answerer answerer(actions);
        command.run(d);
        ASSERT_GE(answerer.answered(), 1);
        const harness::dialog_seen& box = answerer.seen()[0];
        EXPECT_EQ(box.title, L"Ondrelle");
        EXPECT_TRUE(has_text(box, save_question_text(lower_ascii(d.a))));
        EXPECT_TRUE(has_text(box, L"&Oui") && has_text(box, L"&Non") && has_text(box, L"Annuler"));
        EXPECT_EQ(answerer.answered(), int(actions.size()));
      }
      // Oui wrote the changed picture over its file; otherwise the file is as it was.
      if (answer.button == IDYES)
        EXPECT_EQ(file_picture(d.a).bgr, d.edited.bgr);
      else
        EXPECT_EQ(read_bytes(d.a), d.a_bytes);
      EXPECT_EQ(command.went_on(d), answer.button != IDCANCEL);
      if (answer.button == IDCANCEL) {
        ASSERT_NE(window_main, nullptr);
        EXPECT_EQ(state_of(image_bitmap), d.edited);
        EXPECT_TRUE(picture_modified);
        EXPECT_EQ(current_file_name, lower_ascii(d.a));
      }
    }
  }
}

TEST(unsaved_changes, an_unchanged_picture_is_never_asked_about) {
  for (const command_case& command : commands()) {
    SCOPED_TRACE(command.name);
    edited_document d;
    std::vector<dialog_action> actions;
    if (command.file_dialog_follows) actions.push_back(dialog_action::type_path(d.b));
    dialog_answerer answerer(actions);
    command.run(d);
    EXPECT_TRUE(command.went_on(d));
    EXPECT_EQ(answerer.answered(), int(actions.size()));
    if (command.file_dialog_follows && answerer.answered() == 1) EXPECT_NE(answerer.seen()[0].title, L"Ondrelle");
  }
}

// Oui goes on only when the save really happened: through "Enregistrer sous..." when the
// picture has no name, and not at all when that dialog is cancelled or the file cannot
// be written.
TEST(unsaved_changes, oui_goes_on_only_after_a_successful_save) {
  {
    SCOPED_TRACE("no name, saved as c.bmp");
    edited_document d;
    d.change();
    current_file_name.clear();
    const std::wstring c = d.folder.path(L"c.bmp");
    dialog_answerer answerer({dialog_action::button(IDYES), dialog_action::type_path(c)});
    send(WM_COMMAND, cmd_nouveau);
    EXPECT_TRUE(has_text(answerer.seen().at(0), L"Enregistrer les modifications de l'image sans nom ?"));
    EXPECT_EQ(file_picture(c).bgr, d.edited.bgr);
    EXPECT_TRUE(all_white(*image_bitmap));
  }
  {
    SCOPED_TRACE("no name, save dialog cancelled");
    edited_document d;
    d.change();
    current_file_name.clear();
    dialog_answerer answerer({dialog_action::button(IDYES), dialog_action::cancel()});
    send(WM_COMMAND, cmd_quitter);
    EXPECT_EQ(answerer.answered(), 2);
    EXPECT_FALSE(quit_seen(d));
    EXPECT_EQ(state_of(image_bitmap), d.edited);
    EXPECT_TRUE(picture_modified);
  }
  {
    SCOPED_TRACE("the file cannot be replaced");
    edited_document d;
    d.change();
    SetFileAttributesW(d.a.c_str(), FILE_ATTRIBUTE_READONLY);
    // The question, then the box telling that the save failed.
    dialog_answerer answerer({dialog_action::button(IDYES), dialog_action::button(IDOK)});
    send(WM_CLOSE);
    EXPECT_FALSE(frame_closed(d));
    EXPECT_EQ(read_bytes(d.a), d.a_bytes);
    EXPECT_TRUE(picture_modified);
    SetFileAttributesW(d.a.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// What counts as a change: every effect, turn, rotation step, undo and pasted bitmap;
// opening, saving and a new picture start again from unchanged; reading the picture
// (the colour count, a copy) changes nothing.
TEST(unsaved_changes, what_marks_the_picture_changed) {
  edited_document d;
  struct step {
    const char* name;
    std::function<void()> run;
    bool modified_after;
  };
  const step steps[] = {
      {"open", [&] { window_main->Ouverture_d_une_image(d.a.c_str()); }, false},
      {"copy", [] { window_main->Copier_une_image(); }, false},
      {"filter", [] { send(WM_COMMAND, cmd_filtre_rouge); }, true},
      {"save", [] { window_main->Enregistrer(); }, false},
      {"quarter turn", [] { send(WM_COMMAND, cmd_rotation_gauche); }, true},
      {"save as", [&] {
         dialog_answerer answerer({dialog_action::type_path(d.folder.path(L"d.jpg"))});
         window_main->Enregistrer_sous();
       }, false},
      {"free rotation", [] { send(WM_CHAR, L'!'); }, true},
      {"new", [] {
         dialog_answerer answerer({dialog_action::button(IDNO)});
         send(WM_COMMAND, cmd_nouveau);
       }, false},
      {"undo", [] { send(WM_COMMAND, cmd_annuler); }, true},
      {"blur", [] { send(WM_COMMAND, cmd_flou_gaussien); }, true},
      {"paste bitmap", [&] {
         put_on_clipboard({false, {}, &d.other, 24, L""});
         dialog_answerer answerer({dialog_action::button(IDNO)});
         send(WM_COMMAND, cmd_coller);
       }, true},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.name);
    s.run();
    EXPECT_EQ(picture_modified, s.modified_after);
  }
  // The colour count only reads: it leaves the mark as it is, set or not.
  dialog_answerer answerer({dialog_action::button(IDOK)});
  send(WM_COMMAND, cmd_compter_couleurs);
  EXPECT_TRUE(picture_modified);
}

}  // namespace
