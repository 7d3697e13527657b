// Start-up, the message loop and the splash and about window.
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Ondrelle.h"
#include "app/application.h"
#include "frame/U_tavelle.h"
#include "image/document.h"
#include "support/harness.h"

namespace {

// The form made by start-up or by a test, destroyed after each test.
class app : public ::testing::Test {
 protected:
  void SetUp() override { Application_Initialize(); }
  void TearDown() override {
    delete Form_ouvrir_l_imprimante;
    Form_ouvrir_l_imprimante = nullptr;
    harness::destroy_frame();
  }
  TForm_ouvrir_l_imprimante* make_form() {
    Form_ouvrir_l_imprimante = TForm_ouvrir_l_imprimante::Create();
    return Form_ouvrir_l_imprimante;
  }
  static bool shown(const TForm_ouvrir_l_imprimante* f) { return IsWindowVisible(f->Handle) != FALSE; }
};

TEST_F(app, start_up_makes_the_frame_then_a_hidden_splash_whose_timer_hides_it_once) {
  start_up();
  ASSERT_NE(window_main, nullptr);
  ASSERT_NE(Form_ouvrir_l_imprimante, nullptr);
  EXPECT_TRUE(IsWindowVisible(window_main->hwindow));
  TForm_ouvrir_l_imprimante* f = Form_ouvrir_l_imprimante;
  EXPECT_FALSE(shown(f));
  EXPECT_FALSE(f->Visible());
  EXPECT_TRUE(f->Timer1_Enabled);
  EXPECT_EQ(f->print_dialog_owner(), f->Handle);

  wchar_t caption[32] = {};
  GetWindowTextW(f->Handle, caption, 32);
  EXPECT_STREQ(caption, L"Ondrelle...");
  const LONG style = GetWindowLongW(f->Handle, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_EQ(style & WS_POPUP, WS_POPUP);
  EXPECT_EQ(style & (WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX), 0);  // no close box, fixed size
  EXPECT_NE(GetWindowLongW(f->Handle, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);
  RECT client, outer;
  GetClientRect(f->Handle, &client);
  EXPECT_EQ(client.right, 199);
  EXPECT_EQ(client.bottom, 207 + 32);  // the picture and the name, then the licences button
  GetWindowRect(f->Handle, &outer);
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);

  // The first tick, about 50 ms later, hides the (already hidden) form and stops the timer.
  EXPECT_TRUE(harness::pump_until([f] { return !f->Timer1_Enabled; }, 3000));
  EXPECT_FALSE(shown(f));
  EXPECT_FALSE(harness::quit_posted());
}

TEST_F(app, a_form_shown_before_the_first_tick_is_hidden_by_it_and_later_showings_stay) {
  TForm_ouvrir_l_imprimante* f = make_form();
  f->show_about();
  EXPECT_TRUE(shown(f));
  EXPECT_TRUE(harness::pump_until([f] { return !f->Timer1_Enabled; }, 3000));
  EXPECT_FALSE(shown(f));
  EXPECT_FALSE(f->Visible());
  f->show_about();
  harness::pump_for(200);
  EXPECT_TRUE(shown(f));
}

TEST_F(app, show_click_on_the_picture_and_show_again) {
  TForm_ouvrir_l_imprimante* f = make_form();
  harness::pump_until([f] { return !f->Timer1_Enabled; }, 3000);
  for (int round = 0; round < 3; ++round) {
    f->show_about();
    EXPECT_TRUE(shown(f)) << round;
    EXPECT_TRUE(f->Visible());
    // A click outside the picture does nothing.
    SendMessageW(f->Handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageW(f->Handle, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_TRUE(shown(f));
    SendMessageW(f->Handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 60));
    SendMessageW(f->Handle, WM_LBUTTONUP, 0, MAKELPARAM(100, 60));
    EXPECT_FALSE(shown(f)) << round;
    EXPECT_TRUE(f->Visible());  // only the native window was hidden
  }
}

TEST_F(app, the_form_shows_its_picture_unscaled_and_the_name_in_white) {
  TForm_ouvrir_l_imprimante* f = make_form();
  harness::pump_until([f] { return !f->Timer1_Enabled; }, 3000);
  f->show_about();
  const harness::captured_pixels shot = harness::capture_client(f->Handle);
  ASSERT_EQ(shot.width, 199);
  ASSERT_EQ(shot.height, 207 + 32);

  // The picture resource itself, as 32-bit rows top-down.
  HBITMAP picture = static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), L"SPLASH", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(picture, nullptr);
  BITMAP info{};
  GetObjectW(picture, sizeof(info), &info);
  ASSERT_EQ(info.bmWidth, 186);
  ASSERT_EQ(info.bmHeight, 193);
  ASSERT_EQ(info.bmBitsPixel, 24);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = 186;
  bi.bmiHeader.biHeight = -193;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> expected(186 * 193);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, picture, 0, 193, expected.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(picture);
  auto picture_at = [&](int x, int y) {
    uint32_t v = expected[static_cast<size_t>(y) * 186 + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  };

  // Outside the label, every pixel of the picture sits at Image1's corner (8, 8).
  int differing = 0;
  for (int y = 0; y < 193; ++y)
    for (int x = 0; x < 186; ++x) {
      const int fx = 8 + x, fy = 8 + y;
      if (fx >= 48 && fx < 48 + 131 && fy >= 144 && fy < 144 + 25) continue;
      if (shot.at(fx, fy) != picture_at(x, y)) ++differing;
    }
  EXPECT_EQ(differing, 0);
  // Around it, the form's face colour, including the part of Image1 the picture leaves.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(shot.at(3, 3), face);
  EXPECT_EQ(shot.at(8 + 190, 8 + 100), face);
  EXPECT_EQ(shot.at(8 + 50, 8 + 197), face);
  // The name: white strokes over the dark water, picture between them.
  int white = 0, picture_kept = 0;
  for (int y = 144; y < 169; ++y)
    for (int x = 48; x < 179; ++x) {
      if (shot.at(x, y) == RGB(255, 255, 255)) ++white;
      if (shot.at(x, y) == picture_at(x - 8, y - 8)) ++picture_kept;
    }
  EXPECT_GT(white, 40);
  EXPECT_GT(picture_kept, 131 * 25 / 2);  // drawn transparent: no box behind the text
}

// The button below the picture opens the licence and the notices shipped beside the
// program (the build puts them beside the tests too); a second click brings the same
// window back; a missing file is said, not left blank.
TEST_F(app, the_licences_button_shows_the_licence_and_the_notices) {
  TForm_ouvrir_l_imprimante* f = make_form();
  harness::pump_until([f] { return !f->Timer1_Enabled; }, 3000);
  f->show_about();
  HWND button = GetDlgItem(f->Handle, TForm_ouvrir_l_imprimante::Licences_id);
  ASSERT_NE(button, nullptr);
  wchar_t label[32] = {};
  GetWindowTextW(button, label, 32);
  EXPECT_STREQ(label, L"Licences…");
  RECT r;
  GetWindowRect(button, &r);
  MapWindowPoints(nullptr, f->Handle, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_GE(r.top, 207) << "below the picture and the name";

  SendMessageW(button, BM_CLICK, 0, 0);
  HWND window = f->licences_window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  HWND edit = GetWindow(window, GW_CHILD);
  ASSERT_NE(edit, nullptr);
  std::wstring text(size_t(GetWindowTextLengthW(edit)) + 1, L'\0');
  text.resize(GetWindowTextW(edit, text.data(), int(text.size())));
  for (const wchar_t* part : {L"MIT License", L"Copyright (c) 2026 the Ondrelle authors", L"libjpeg-turbo", L"libpng",
                              L"giflib", L"libwebp", L"libtiff", L"libdeflate", L"zlib",
                              L"Independent JPEG Group"})
    EXPECT_NE(text.find(part), std::wstring::npos) << std::string(part, part + wcslen(part));
  EXPECT_GT(text.size(), 32767u) << "beyond the edit control's first limit";
  EXPECT_EQ(text.find(L"introuvable"), std::wstring::npos);

  SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(f->licences_window(), window);
  DestroyWindow(window);
  EXPECT_EQ(f->licences_window(), nullptr);
  EXPECT_FALSE(harness::quit_posted()) << "closing the licences does not end the program";

  const std::wstring none = TForm_ouvrir_l_imprimante::licences_text(L"C:\\nowhere-at-all");
  EXPECT_NE(none.find(L"Le fichier « LICENSE.txt » est introuvable à côté du programme."), std::wstring::npos);
  EXPECT_NE(none.find(L"Le fichier « THIRD-PARTY-NOTICES.txt » est introuvable"), std::wstring::npos);
}

// Closing the about window, by a message or by Alt+F4, only hides it: with a changed
// picture nothing is asked and nothing ends; the frame's own ways end the program.
TEST_F(app, closing_the_form_hides_it_and_the_program_goes_on) {
  harness::create_frame();
  TForm_ouvrir_l_imprimante* f = make_form();
  // The form's one-shot tick hides it: it must have passed before the showings below.
  harness::pump_until([f] { return !f->Timer1_Enabled; }, 3000);
  Twindow_Main* frame = window_main;
  picture_modified = true;  // the frame would ask about it before ending
  harness::dialog_answerer answerer({harness::dialog_action::button(IDCANCEL)});
  // The splash's one tick hides the form about 50 ms after its creation: let it pass first.
  ASSERT_TRUE(harness::pump_until([f] { return !f->Timer1_Enabled; }, 3000));
  const struct {
    const char* name;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  } ways[] = {
      {"WM_CLOSE", WM_CLOSE, 0, 0},
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, LPARAM(1) << 29},  // bit 29: Alt held
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    f->show_about();
    harness::pump_until_idle();
    ASSERT_TRUE(shown(f));
    SendMessageW(f->Handle, way.message, way.wparam, way.lparam);
    harness::pump_until_idle();
    EXPECT_FALSE(shown(f));
    EXPECT_FALSE(f->Visible());
    EXPECT_FALSE(harness::quit_posted());
    EXPECT_EQ(window_main, frame);
    EXPECT_TRUE(IsWindow(f->Handle));
    EXPECT_TRUE(picture_modified);
  }
  f->show_about();  // and it comes back as before
  EXPECT_TRUE(shown(f));
  EXPECT_EQ(answerer.answered(), 0);  // no question was asked
  picture_modified = false;
}

// ---- the loop

std::vector<WPARAM> handled;
class command_window : public TWinbase {
 public:
  const wchar_t* GetClassName() override { return L"Ondrelle_test_commands"; }
  void WMCOMMAND(TMessage& m) override {
    if (m.WParam == 1) throw std::runtime_error("the picture could not be read");
    handled.push_back(m.WParam);
  }
};

TEST_F(app, the_loop_discards_a_handler_exception_and_dispatches_what_was_queued_before_quitting) {
  auto* w = new command_window;
  w->create(nullptr, L"commands", 0, 0, 100, 100);
  harness::pump_until_idle();
  handled.clear();
  const unsigned long discarded = discarded_handler_exceptions;
  PostMessageW(w->hwindow, WM_COMMAND, 1, 0);
  PostMessageW(w->hwindow, WM_COMMAND, 2, 0);
  PostQuitMessage(7);
  PostMessageW(w->hwindow, WM_COMMAND, 3, 0);  // queued before the loop sees the quit
  EXPECT_EQ(run_message_loop(), 7);
  EXPECT_EQ(handled, (std::vector<WPARAM>{2, 3}));
  EXPECT_EQ(discarded_handler_exceptions, discarded + 1);
  HWND h = w->hwindow;
  w->Destroy();
  DestroyWindow(h);
}

TEST_F(app, closing_the_frame_ends_the_loop) {
  start_up();
  HWND frame = window_main->hwindow;
  PostMessageW(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(run_message_loop(), -1);
  EXPECT_EQ(window_main, nullptr);
  EXPECT_TRUE(window_list->empty());
  EXPECT_TRUE(IsWindow(frame));
  DestroyWindow(frame);
}

}  // namespace
