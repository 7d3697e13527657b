#include "frame/program_windows.h"

#include "frame/U_tavelle.h"
#include "views/U_chrominance.h"
#include "views/U_main_window.h"

Twindow_Main* window_main = nullptr;

namespace {

// The program-wide window pointers never outlive their object: code that tests one of
// them for none must not reach a dead window.
template <class T>
void forget_if(T*& global, TWinbase* dying) {
  if (global && static_cast<TWinbase*>(global) == dying) global = nullptr;
}

void forget_program_windows(TWinbase* dying) {
  forget_if(window_main, dying);
  forget_if(panel_chrome_slider, dying);
  forget_if(panel_chrominance, dying);
  forget_if(main_window, dying);
  forget_if(tool_window, dying);
  forget_if(state_window, dying);
}

bool cursor_over(TWinbase* view, POINT cursor) {
  RECT r;
  return view && GetWindowRect(view->hwindow, &r) && PtInRect(&r, cursor);
}

// The wheel goes to the view under the mouse, whichever window has the focus. The
// cursor's current position decides, not the one carried by the message.
void route_wheel_to_views(TMessage& msg) {
  POINT cursor;
  if (!GetCursorPos(&cursor)) return;
  switch (wheel_view_under(cursor)) {
    case wheel_view::chrominance: panel_chrominance->WMMOUSEWHEEL(msg); break;
    case wheel_view::slider: panel_chrome_slider->WMMOUSEWHEEL(msg); break;
    case wheel_view::image: main_window->WMMOUSEWHEEL(msg, view_wheel_t{}); break;
    case wheel_view::none: break;
  }
}

// Installed before main runs, in every program that links the frame: the pointers above
// exist exactly when this file is linked, so they can never miss their teardown hook.
[[maybe_unused]] const bool hooks_installed = [] {
  window_teardown_hook = forget_program_windows;
  default_wheel_hook = route_wheel_to_views;
  return true;
}();

}  // namespace

wheel_view wheel_view_under(POINT cursor) {
  if (cursor_over(panel_chrominance, cursor)) return wheel_view::chrominance;
  if (cursor_over(panel_chrome_slider, cursor)) return wheel_view::slider;
  if (cursor_over(main_window, cursor)) return wheel_view::image;
  return wheel_view::none;
}
