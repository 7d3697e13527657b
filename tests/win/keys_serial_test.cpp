// The real frame's characters and wheel: WM_CHAR with and without Ctrl held (as the
// keyboard state reports it), and WM_MOUSEWHEEL given to the frame.
#include <cmath>
#include <string>

#include "frame/U_tavelle.h"
#include "image/document.h"
#include "support/command_fixtures.h"
#include "support/harness.h"
#include "views/U_main_window.h"

using namespace harness;

namespace {

// Used to turn the degree steps of the rotation keys into radians: a 10-degree step is expected to
// add 10 / 180 * pi to angle_de_depart.
constexpr double pi = 3.141592653589793;

// Ctrl as the keyboard state of this thread reports it to GetKeyState.
void set_ctrl(bool down) {
  // The whole table is read first, so only the Ctrl entries change and every other key keeps this
  // thread's state; 0x80 is the high bit, which GetKeyState reports as a negative value.
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

// Holds Ctrl for one scope and releases it in the destructor, so Ctrl is let go even when an
// ASSERT leaves the test early.
struct ctrl_held {
  ctrl_held() { set_ctrl(true); }
  ~ctrl_held() { set_ctrl(false); }
};

// SendMessageW returns only after the frame has handled the character, so a test can check the
// result on the next line; lParam 1 is a repeat count of one.
void type(wchar_t ch) { SendMessageW(window_main->hwindow, WM_CHAR, ch, 1); }
void wheel(short delta) {
  // The delta sits in the high word of wParam, cast to WORD so a negative delta keeps its bits;
  // the low word 0 means no button or modifier key is held.
  SendMessageW(window_main->hwindow, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(300, 300));
}

void validate_all() {
  // Clears the pending update region of every registered window, so a later needs_paint sees only
  // what the next message invalidated.
  for (TWinbase* w : *window_list) ValidateRect(w->hwindow, nullptr);
}
// With a null rectangle GetUpdateRect returns nonzero only when the window has a region waiting to
// be painted.
bool needs_paint(TWinbase* w) { return GetUpdateRect(w->hwindow, nullptr, FALSE) != 0; }

// SetUp resets the document and releases Ctrl before the base SetUp, then validates every window,
// so each test starts at the default zoom of 0.5 with nothing to repaint.
class keys_test : public frame_fixture {
 protected:
  void SetUp() override {
    reset_document();
    set_ctrl(false);
    frame_fixture::SetUp();
    validate_all();
  }
  void TearDown() override {
    set_ctrl(false);
    frame_fixture::TearDown();
  }
  // True only when both the view and the status window were invalidated; one of them alone does
  // not count.
  bool views_asked_to_repaint() { return needs_paint(reinterpret_cast<TWinbase*>(main_window)) && needs_paint(reinterpret_cast<TWinbase*>(state_window)); }
};

TEST_F(keys_test, CtrlStateReachesGetKeyState) {
  // The other tests rely on this way of holding Ctrl.
  {
    ctrl_held ctrl;
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  }
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

// Each '+' multiplies the zoom by 1.2 from 0.5: after 21 presses 0.5 * 1.2^21 is about 23.0026,
// and the 22nd press would give about 27.6, which is clamped to 24.
TEST_F(keys_test, PlusEnlargesUpTo24AndEveryStepRepaints) {
  for (int press = 1; press <= 21; ++press) type(L'+');
  EXPECT_NEAR(zoom_coefficient, 23.0026, 1e-4);
  validate_all();
  type(L'+');
  EXPECT_EQ(zoom_coefficient, 24.0);
  EXPECT_TRUE(views_asked_to_repaint());
  validate_all();
  type(L'+');  // at the bound: unchanged, repainted all the same
  EXPECT_EQ(zoom_coefficient, 24.0);
  EXPECT_TRUE(views_asked_to_repaint());
}

// Each '-' multiplies by 0.8: 0.5 * 0.8^7 is about 0.1049, and the 8th press would give about
// 0.084, which is clamped to 0.1.
TEST_F(keys_test, MinusReducesDownTo01) {
  for (int press = 1; press <= 7; ++press) type(L'-');
  EXPECT_NEAR(zoom_coefficient, 0.1049, 1e-4);
  type(L'-');
  EXPECT_EQ(zoom_coefficient, 0.1);
  type(L'-');
  EXPECT_EQ(zoom_coefficient, 0.1);
}

// 0.5 * 1.2 * 0.8 = 0.48, so the two steps do not cancel; with Ctrl held '+' still gives 0.48 *
// 1.2 = 0.576.
TEST_F(keys_test, PlusThenMinusLeaves096TimesTheZoomAndCtrlDoesNotMatter) {
  type(L'+');
  type(L'-');
  EXPECT_DOUBLE_EQ(zoom_coefficient, 0.48);
  ctrl_held ctrl;
  type(L'+');
  EXPECT_DOUBLE_EQ(zoom_coefficient, 0.576);
}

// Space only invalidates the view and the status window: the frame and the tool window stay valid,
// and the zoom and the pixels are unchanged.
TEST_F(keys_test, SpaceRepaintsTheViewAndTheStatusBarOnly) {
  fill_test_pattern(*image_bitmap, 8, 8);
  const picture start = picture_of(*image_bitmap);
  validate_all();
  type(L' ');
  EXPECT_TRUE(views_asked_to_repaint());
  EXPECT_FALSE(needs_paint(window_main));
  EXPECT_FALSE(needs_paint(reinterpret_cast<TWinbase*>(tool_window)));
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_EQ(picture_of(*image_bitmap), start);
}

// Only the sign of the delta counts, and a zero delta reduces, like a negative one. From 20 the
// first notch would give 24 and the second stays at the bound.
TEST_F(keys_test, WheelMakesOneStepPerMessageByTheSignOfTheDelta) {
  struct {
    short delta;
    double zoom;
  } cases[] = {{120, 0.6}, {30, 0.6}, {1, 0.6}, {-120, 0.4}, {-30, 0.4}, {0, 0.4}};
  for (auto c : cases) {
    zoom_coefficient = 0.5;
    validate_all();
    wheel(c.delta);
    EXPECT_DOUBLE_EQ(zoom_coefficient, c.zoom) << c.delta;
    EXPECT_TRUE(views_asked_to_repaint()) << c.delta;
  }
  zoom_coefficient = 20;
  wheel(120);
  wheel(120);
  EXPECT_EQ(zoom_coefficient, 24.0);
}

// The control codes are the ones Ctrl+letter produces, sent here with Ctrl up in the key state, so
// the frame must check the key state and not only the character. The two cancels would answer any
// dialog that opened, and pump_for runs any posted message.
TEST_F(keys_test, CtrlLettersWithoutCtrlDoNothing) {
  fill_test_pattern(*image_bitmap, 8, 8);
  window_main->Attribuer_ce_fichier(L"c:\\nowhere\\x.bmp");
  const picture start = picture_of(*image_bitmap);
  dialog_answerer answer({dialog_action::cancel(), dialog_action::cancel()});
  for (wchar_t ch : std::wstring(L"aAcCeEiInNoOqQsSvVzZ") + L"\x01\x03\x05\x09\x0e\x0f\x11\x13\x16\x1a") type(ch);
  pump_for(200);
  EXPECT_EQ(answer.answered(), 0);
  EXPECT_FALSE(quit_posted());
  EXPECT_EQ(picture_of(*image_bitmap), start);
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_EQ(current_file_name, L"c:\\nowhere\\x.bmp");
}

// The control code and both letter cases each post WM_QUIT with exit code -1; forget_quit clears
// it so each form is checked on its own, and the frame object stays registered.
TEST_F(keys_test, CtrlQInEveryFormQuitsAndKeepsTheFrame) {
  Twindow_Main* frame = window_main;
  ctrl_held ctrl;
  for (wchar_t ch : {L'\x11', L'Q', L'q'}) {
    type(ch);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << int(ch);
    EXPECT_EQ(static_cast<int>(msg.wParam), -1);
    pump_until_idle();
    EXPECT_TRUE(quit_posted());
    forget_quit();
    EXPECT_EQ(window_main, frame);
    EXPECT_EQ(find_window_object(frame->hwindow), frame);
  }
}

// PM_REMOVE takes the posted command 999 out of the queue, so the next form's post is checked on
// its own.
TEST_F(keys_test, CtrlAPostsTheAboutCommand) {
  ctrl_held ctrl;
  for (wchar_t ch : {L'\x01', L'A', L'a'}) {
    type(ch);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, window_main->hwindow, WM_COMMAND, WM_COMMAND, PM_REMOVE)) << int(ch);
    EXPECT_EQ(LOWORD(msg.wParam), 999);
  }
}

// With no snapshot Ctrl+Z leaves the picture as it is; after a negative, and again after a left
// turn, it brings back the start.
TEST_F(keys_test, CtrlZRestoresTheSnapshotAndWithoutOneChangesNothing) {
  fill_test_pattern(*image_bitmap, 8, 6);
  const picture start = picture_of(*image_bitmap);
  ctrl_held ctrl;
  type(L'\x1a');  // no snapshot yet: a beep only
  EXPECT_EQ(picture_of(*image_bitmap), start);
  window_main->effectuer_un_negatif();
  ASSERT_NE(picture_of(*image_bitmap), start);
  type(L'z');
  EXPECT_EQ(picture_of(*image_bitmap), start);
  window_main->Rotation_circulaire_a_gauche();
  type(L'Z');
  EXPECT_EQ(picture_of(*image_bitmap), start);
}

TEST_F(keys_test, CtrlNMakesANewPicture) {
  fill_test_pattern(*image_bitmap, 8, 6);
  ctrl_held ctrl;
  // The control code makes a picture the size of the frame's client area, and so does the plain
  // 'n' below.
  type(L'\x0e');
  RECT client;
  GetClientRect(window_main->hwindow, &client);
  EXPECT_EQ(image_bitmap->Width(), client.right);
  EXPECT_EQ(image_bitmap->Height(), client.bottom);
  fill_test_pattern(*image_bitmap, 8, 6);
  type(L'n');
  EXPECT_EQ(image_bitmap->Width(), client.right);
}

TEST_F(keys_test, CtrlCThenCtrlVBringsThePictureBack) {
  fill_test_pattern(*image_bitmap, 7, 5);
  const picture start = picture_of(*image_bitmap);
  ctrl_held ctrl;
  type(L'c');
  window_main->Initialisation_d_une_image();
  zoom_coefficient = 3;
  // Pasting puts the copied picture back and resets the zoom to 0.5 from 3.
  type(L'\x16');
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_EQ(picture_of(*image_bitmap), start);
}

// The zoom is set to 2 before each key; only the open keys reset it to 0.5, even when their dialog
// is cancelled. Every dialog is cancelled, so no file name is set.
TEST_F(keys_test, DialogKeysOpenTheirDialogsWhateverTheMenuStates) {
  // Ctrl+E without a file name asks for one (its menu item would be greyed); Ctrl+S and
  // Ctrl+O ask as well, Ctrl+O after setting the zoom back; Ctrl+I asks for a printer.
  ctrl_held ctrl;
  struct {
    wchar_t ch;
  } keys[] = {{L'\x05'}, {L'e'}, {L'\x13'}, {L'S'}, {L'\x0f'}, {L'o'}, {L'\x09'}, {L'I'}};
  for (auto k : keys) {
    zoom_coefficient = 2;
    dialog_answerer answer({dialog_action::cancel()});
    type(k.ch);
    EXPECT_EQ(answer.answered(), 1) << int(k.ch);
    const bool opens = k.ch == L'\x0f' || k.ch == L'o';
    EXPECT_EQ(zoom_coefficient, opens ? 0.5 : 2.0) << int(k.ch);
  }
  EXPECT_TRUE(current_file_name.empty());
}

// The angle is never reset in the loop, so each key is checked against the value read just before
// it; '/' and the section sign both add 0.25 degrees.
TEST_F(keys_test, RotationKeysTurnByTheirSteps) {
  struct {
    wchar_t ch;
    double degree;
  } keys[] = {{L'!', 1}, {L':', -1}, {L';', 10}, {L',', -10}, {L'/', 0.25}, {L'\x00a7', 0.25}};
  for (auto k : keys) {
    fill_test_pattern(*image_bitmap, 12, 8);
    const double before = window_main->angle_de_depart;
    type(k.ch);
    EXPECT_DOUBLE_EQ(window_main->angle_de_depart, before + k.degree / 180 * pi) << int(k.ch);
    ASSERT_TRUE(document_history.can_undo());
  }
  // With Ctrl held the plain characters act the same.
  ctrl_held ctrl;
  const double before = window_main->angle_de_depart;
  type(L';');
  EXPECT_DOUBLE_EQ(window_main->angle_de_depart, before + 10.0 / 180 * pi);
}

// Letters, punctuation, a digit, other control codes, Escape, CR, LF and non-ASCII characters are
// each typed with Ctrl up and then down. No dialog, quit, pixel, zoom, angle or history change may
// follow.
TEST_F(keys_test, OtherCharactersDoNothing) {
  fill_test_pattern(*image_bitmap, 8, 8);
  const picture start = picture_of(*image_bitmap);
  dialog_answerer answer({dialog_action::cancel()});
  for (bool ctrl : {false, true}) {
    set_ctrl(ctrl);
    for (wchar_t ch : std::wstring(L"bBxX=.?0\x02\x04\x1b\r\n\x00e9\x00a6\x20ac")) type(ch);
  }
  set_ctrl(false);
  pump_for(100);
  EXPECT_EQ(answer.answered(), 0);
  EXPECT_FALSE(quit_posted());
  EXPECT_EQ(picture_of(*image_bitmap), start);
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_EQ(window_main->angle_de_depart, 0.0);
  EXPECT_FALSE(document_history.can_undo());
}

}  // namespace
