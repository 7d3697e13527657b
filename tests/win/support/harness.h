// Support for the Windows tests (run under wine, null display driver, one thread).
//
// Messages
//   pump_until_idle()          dispatches what is queued (DispatchMessageW, so through the
//                              program's window procedure) until the queue stays empty.
//   pump_until(cond, ms)       pumps until cond() holds or the time is up; returns cond().
//   pump_for(ms)               pumps for a while (timers: the status bar's 100 ms tick...).
//   A WM_QUIT taken from the queue is not re-posted: quit_posted() tells it was seen and
//   quit_code() its exit code; forget_quit() clears that.
//   Exceptions thrown by handlers are caught by the window procedure and counted in
//   discarded_handler_exceptions (framework/U_Windows_base.h): a test can check that a
//   command failed quietly.
//
// The program's frame
//   class frame_fixture : public ::testing::Test   -- TEST_F(frame_fixture, ...)
//     SetUp: window_main (and application_window) = Twindow_Main::Create(nullptr), as at
//     start-up, then pumps until
//     the posted WM_SIZE has laid the five children out. The globals main_window,
//     tool_window, state_window, panel_chrominance, panel_chrome_slider are set.
//     TearDown: destroys the frame object (and with it the children) if it still lives,
//     then its native window, pumps, and forgets any WM_QUIT. Each test gets a new frame.
//     The document globals (image_bitmap, zoom...) are NOT reset, except that the
//     picture counts as unchanged (so no question about saving appears unasked for):
//     tests that change them put them back or reset them themselves.
//   create_frame() / destroy_frame() do the same outside a fixture; destroy_frame also
//   cleans up a frame made some other way (start_up) as long as window_main is set.
//   Tests that make the program's top-level windows or move the cursor belong in a file
//   named *_serial_test.cpp (never run beside another serial test).
//
// Modal dialogs (open/save dialogs, message boxes, the print dialog)
//   dialog_answerer answer({dialog_action::type_path(L"C:\\x\\a.bmp"), dialog_action::cancel()});
//   ... call the code that opens the dialog(s) ...
//   It answers the dialogs that appear, in order, one action each: a timer (its callback
//   runs inside the dialog's own modal loop) finds a visible enabled "#32770" window of
//   this process, then types the path into the file name control (id 0x47c, else 0x480,
//   else the first Edit child) and presses OK, or presses Cancel, or presses a given
//   button id (IDOK, IDYES...). answered() counts the dialogs answered; seen() gives each
//   one's title and the texts of its children (a message box's text is among them).
//   Keep the answerer alive until the dialog has returned; its destructor stops the timer.
//   Paths for the dialogs: windows_path("/tmp/x.bmp") gives the wine path (Z:\tmp\x.bmp).
//
// Pixels
//   capture_client(hwnd)    what the window shows now: UpdateWindow, then a BitBlt of its
//                           client area from the window's DC into a 32-bit DIB section.
//   render_paint(object)    calls object.Paint on a memory DC over a fresh DIB section as
//                           big as the client area (paint structure: the whole client
//                           area), independent of the screen. Pixels start black (0).
//   captured_pixels::at(x, y) returns a colour value 0x00BBGGRR (as RGB() makes).
//   expect_paint_hash(name, pixels)  the whole paint against its stored hash (see below).
//
// Mouse
//   move_cursor_to(hwnd, x, y)  puts the cursor at client point (x, y) of a window and
//                               returns whether GetCursorPos now reports it there.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/U_Windows_base.h"

namespace harness {

int pump_until_idle(int max_ms = 2000);
bool pump_until(const std::function<bool()>& cond, int timeout_ms = 5000);
void pump_for(int ms);
bool quit_posted();
int quit_code();
void forget_quit();

void create_frame();
void destroy_frame();

class frame_fixture : public ::testing::Test {
 protected:
  void SetUp() override { create_frame(); }
  void TearDown() override { destroy_frame(); }
};

struct dialog_action {
  enum kind_t { type_path_and_ok, press_cancel, press_button, run_custom } kind;
  std::wstring path;
  int button_id = 0;
  std::function<void(HWND)> custom;  // run_custom: fills the dialog's fields, presses its buttons
  static dialog_action type_path(std::wstring p) { return {type_path_and_ok, std::move(p), IDOK, {}}; }
  static dialog_action cancel() { return {press_cancel, L"", IDCANCEL, {}}; }
  static dialog_action button(int id) { return {press_button, L"", id, {}}; }
  static dialog_action with(std::function<void(HWND)> f) { return {run_custom, L"", 0, std::move(f)}; }
};

struct dialog_seen {
  std::wstring title;
  std::vector<std::wstring> texts;  // window texts of the dialog's children, in Z order
  std::vector<std::wstring> choices;  // the lines of its combo boxes, in order
  HWND owner = nullptr;             // the window that owns the dialog
  bool owner_enabled = false;       // whether its owner took input while it was open
};

class dialog_answerer {
 public:
  explicit dialog_answerer(std::vector<dialog_action> actions);
  ~dialog_answerer();
  dialog_answerer(const dialog_answerer&) = delete;
  dialog_answerer& operator=(const dialog_answerer&) = delete;
  int answered() const { return static_cast<int>(seen_.size()); }
  const std::vector<dialog_seen>& seen() const { return seen_; }

 private:
  static void CALLBACK on_timer(HWND, UINT, UINT_PTR, DWORD);
  void tick();
  std::vector<dialog_action> actions_;
  std::vector<dialog_seen> seen_;
  std::vector<HWND> handled_;
  UINT_PTR timer_ = 0;
};

std::wstring windows_path(const std::string& unix_path);

struct captured_pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> bgrx;  // top-down rows, 0x00RRGGBB in memory order B,G,R,X
  COLORREF at(int x, int y) const {
    uint32_t v = bgrx[static_cast<size_t>(y) * width + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
};
captured_pixels capture_client(HWND window);
captured_pixels render_paint(TWinbase& object);

// A hash of the whole paint (its size and every pixel's colour), so that a change no
// sampled pixel sees still shows. expect_paint_hash compares it with the value stored
// under `name` in tests/win/paint_hashes.txt (lines "name hash"); a missing or different
// entry fails and prints the line to store once the new paint has been looked at.
uint64_t pixels_hash(const captured_pixels& p);
void expect_paint_hash(const std::string& name, const captured_pixels& p);

bool move_cursor_to(HWND window, int x, int y);

}  // namespace harness
