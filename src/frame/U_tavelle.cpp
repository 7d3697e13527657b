// The frame's creation, teardown and layout.
#include "frame/U_tavelle.h"

#include "frame/layout.h"
#include "views/U_chrominance.h"
#include "views/ui_scale.h"
#include "views/U_main_window.h"
#include "views/display_colour.h"

twpanel_chrome_slider* panel_chrome_slider = nullptr;
twpanel_chrominance* panel_chrominance = nullptr;
Tmain_window* main_window = nullptr;
TTool_window* tool_window = nullptr;
Tstate_window* state_window = nullptr;

std::wstring Twindow_Main::argument_at_start;

Twindow_Main* Twindow_Main::Create(TWinbase* un_parent) {
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  // The primary screen's DPI places the frame; once it exists, its own monitor's DPI
  // sizes everything inside it.
  const layout_rect at = frame_placement(screen_width, screen_height, GetDpiForSystem());
  auto* frame = new Twindow_Main;
  // Setupwindow runs inside this call, before any child exists; the layout it asks for
  // arrives later through the queue.
  frame->create(un_parent, L"Ondrelle", at.x, at.y, at.width, at.height);
  ui_dpi = GetDpiForWindow(frame->hwindow);
  if (ui_dpi == 0) ui_dpi = base_dpi;
  // Each global is set as soon as its window exists: the windows created after it may
  // already rely on it.
  panel_chrome_slider = twpanel_chrome_slider::Create(frame);
  panel_chrominance = twpanel_chrominance::Create(frame);
  main_window = Tmain_window::Create(frame);
  tool_window = TTool_window::Create(frame);
  state_window = Tstate_window::Create(frame);
  frame->angle_de_depart = 0;
  return frame;
}

// What was copied stays on the clipboard after the frame; the children die with the frame
// through the framework's teardown; the menu and the document's bitmaps live until the
// process ends.
Twindow_Main::~Twindow_Main() {
  try {
    leave_the_copy_on_the_clipboard();
  } catch (...) {
  }
}

DWORD Twindow_Main::Getstyle() { return 0x00CF0000; }  // WS_OVERLAPPEDWINDOW, children not clipped

picture_size Twindow_Main::new_picture_size() const {
  RECT client{};
  GetClientRect(hwindow, &client);
  const picture_size last{last_client_width, last_client_height};
  // The screen is asked only when neither area has a size: each question is a round
  // trip to the wine server, and the frame's first picture is made at start.
  if ((client.right > 0 && client.bottom > 0) || (last.width > 0 && last.height > 0))
    return blank_picture_size(client.right, client.bottom, last, {1, 1});
  // Roughly the client area of the frame as created: its outer size less a border.
  const picture_size first{GetSystemMetrics(SM_CXSCREEN) - 300 - 16, GetSystemMetrics(SM_CYSCREEN) - 200 - 60};
  return blank_picture_size(client.right, client.bottom, last, first);
}

void Twindow_Main::WMSize(TMessage&) {
  RECT client;
  GetClientRect(hwindow, &client);
  if (client.right > 0 && client.bottom > 0) {
    last_client_width = client.right;
    last_client_height = client.bottom;
  }
  if (full_screen) {
    // The picture alone: the view takes the whole client area, the others are hidden.
    if (main_window) MoveWindow(main_window->hwindow, 0, 0, client.right, client.bottom, FALSE);
    InvalidateRect(hwindow, nullptr, FALSE);
    return;
  }
  const frame_layout l = compute_frame_layout(client.right, client.bottom, ui_dpi);
  auto place = [](TWinbase* child, const layout_rect& r, bool repaint) {
    if (child) MoveWindow(child->hwindow, r.x, r.y, r.width, r.height, repaint);
  };
  // Raising in this order leaves the status bar on top, then the tool bar, then the view,
  // which decides what shows when a small frame makes the rectangles overlap.
  auto raise = [](TWinbase* child) {
    if (child) BringWindowToTop(child->hwindow);
  };
  place(panel_chrominance, l.chrominance, true);
  place(panel_chrome_slider, l.slider, true);
  place(main_window, l.view, false);
  raise(main_window);
  place(tool_window, l.tools, false);
  raise(tool_window);
  place(state_window, l.state, false);
  raise(state_window);
  // The views moved without repainting have not been asked to paint at their new size
  // (at start they grow from nothing): the frame does not clip its children, so
  // invalidating it has every child paint itself once over its whole new area.
  InvalidateRect(hwindow, nullptr, FALSE);
}

// Moved onto another monitor: a picture with a colour profile is shown for that
// monitor's profile.
void Twindow_Main::WMMOVE(TMessage&) {
  if (main_window && display_monitor_changed(main_window->hwindow)) InvalidateRect(main_window->hwindow, nullptr, FALSE);
}

// Moved to a monitor of another DPI (or its scale changed): take the size the system
// proposes for the new DPI, lay the children out at it and have everything repaint.
void Twindow_Main::WMDPICHANGED(TMessage& msg) {
  const unsigned dpi = LOWORD(msg.WParam);
  ui_dpi = dpi ? dpi : base_dpi;
  if (const RECT* proposed = reinterpret_cast<const RECT*>(msg.LParam))
    SetWindowPos(hwindow, nullptr, proposed->left, proposed->top, proposed->right - proposed->left,
                 proposed->bottom - proposed->top, SWP_NOZORDER | SWP_NOACTIVATE);
  TMessage size{WM_SIZE, 0, 0, 0};
  WMSize(size);
  forget_monitor_profile();  // the picture is converted again for this monitor's profile
  RedrawWindow(hwindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}
