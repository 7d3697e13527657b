// The real frame as start-up makes it: placement, its five children, their layout after
// the posted WM_SIZE and after resizing, the wheel routing between the views, closing.
#include <algorithm>
#include <ostream>
#include <string>

#include "frame/U_tavelle.h"
#include "frame/layout.h"
#include "image/document.h"
#include "image/rounding.h"
#include "support/harness.h"
#include "views/U_chrominance.h"
#include "views/U_main_window.h"
#include "views/ui_scale.h"

// gtest prints rectangles with this (found by argument lookup: global namespace).
inline void PrintTo(const layout_rect& r, std::ostream* os) {
  *os << "{" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << "}";
}

namespace {

using harness::frame_fixture;

// GetClassNameW writes at most 64 wide characters including the terminator; the zeroed buffer
// means a failed call returns an empty string, and the comparison then fails cleanly.
std::wstring class_of(HWND h) {
  wchar_t name[64] = {};
  GetClassNameW(h, name, 64);
  return name;
}
// Same scheme as class_of with a 128-character buffer: a caption longer than 127 characters comes
// back cut short, and a failed call comes back empty.
std::wstring text_of(HWND h) {
  wchar_t text[128] = {};
  GetWindowTextW(h, text, 128);
  return text;
}

// A child's rectangle in its parent's client coordinates.
layout_rect placed(TWinbase* child) {
  // GetWindowRect gives screen coordinates, which are then moved into the parent's client space so
  // they can be compared with compute_frame_layout's rectangles.
  RECT r;
  GetWindowRect(child->hwindow, &r);
  // A RECT is two POINTs in a row, so mapping two points converts both corners. For example, with
  // the parent's client origin at screen (108, 131), a child at screen (308, 131)-(500, 400)
  // becomes {200, 0, 192 x 269}.
  MapWindowPoints(nullptr, GetParent(child->hwindow), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Rebuilds the expected layout from the frame's current client size and ui_dpi, so it holds after
// any resize or DPI change once the frame has handled the WM_SIZE that followed.
void expect_laid_out() {
  RECT client;
  GetClientRect(window_main->hwindow, &client);
  const frame_layout l = compute_frame_layout(client.right, client.bottom, ui_dpi);
  EXPECT_EQ(placed(panel_chrominance), l.chrominance);
  EXPECT_EQ(placed(panel_chrome_slider), l.slider);
  EXPECT_EQ(placed(main_window), l.view);
  EXPECT_EQ(placed(tool_window), l.tools);
  EXPECT_EQ(placed(state_window), l.state);
}

// The expected position and size are derived from the system DPI, while ui_dpi must equal the
// frame's own DPI. At 96 DPI the frame sits at (100, 100) and is 300 by 200 smaller than the
// screen.
TEST_F(frame_fixture, frame_opens_at_100_100_with_the_screen_size_less_300_by_200) {
  // Those lengths at 96 DPI; at another DPI scaled like every other length.
  const unsigned dpi = GetDpiForSystem();
  EXPECT_EQ(ui_dpi, GetDpiForWindow(window_main->hwindow));
  RECT r;
  GetWindowRect(window_main->hwindow, &r);
  EXPECT_EQ(r.left, scale_to_dpi(100, dpi));
  EXPECT_EQ(r.top, scale_to_dpi(100, dpi));
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN) - scale_to_dpi(300, dpi));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN) - scale_to_dpi(200, dpi));
  // The native class and the caption carry the same name.
  EXPECT_EQ(class_of(window_main->hwindow), L"Ondrelle");
  EXPECT_EQ(text_of(window_main->hwindow), L"Ondrelle");
  const LONG style = GetWindowLongW(window_main->hwindow, GWL_STYLE);
  EXPECT_EQ(style & 0x00CF0000, 0x00CF0000);
  EXPECT_EQ(style & WS_CLIPCHILDREN, 0);  // invalidating the frame repaints the children
  EXPECT_TRUE(IsWindowVisible(window_main->hwindow));
  // The frame is top-level, with no parent object, and its starting angle is zero.
  EXPECT_EQ(window_main->angle_de_depart, 0.0);
  EXPECT_EQ(window_main->parent, nullptr);
}

// The table lists the children in creation order, which is also the order that window_list and the
// frame's childlist must hold.
TEST_F(frame_fixture, five_children_made_in_order_with_their_classes_and_styles) {
  struct expected {
    TWinbase* object;
    const wchar_t* class_name;
    const wchar_t* text;
    DWORD style;
  };
  const expected children[] = {
      {panel_chrome_slider, L"Panel_chrome_slider", L"Sliderchrome", 0x52000000},
      {panel_chrominance, L"Chrominance", L"Chrominance", 0x52800000},
      {main_window, L"Tavelle_Main_Window", L"Tavelle_Main_Window", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN},
      {tool_window, L"Tavelle_outils", L"Tavelle_state", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER},
      {state_window, L"Tavelle_state", L"Tavelle_state", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER},
  };
  // Six entries: the frame first, then its five children.
  ASSERT_EQ(window_list->size(), 6u);
  EXPECT_EQ((*window_list)[0], window_main);
  std::vector<TWinbase*> in_order;
  for (const expected& c : children) {
    ASSERT_NE(c.object, nullptr);
    in_order.push_back(c.object);
    EXPECT_EQ(class_of(c.object->hwindow), c.class_name);
    EXPECT_EQ(text_of(c.object->hwindow), c.text) << c.class_name;
    // The whole style is compared rather than masked, so any extra or missing bit fails.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(c.object->hwindow, GWL_STYLE)), c.style) << c.class_name;
    EXPECT_EQ(c.object->parent, window_main);
    EXPECT_EQ(GetParent(c.object->hwindow), window_main->hwindow);
  }
  // window_list after the frame and the frame's childlist must both list the children in exactly
  // the table's order.
  EXPECT_EQ(std::vector<TWinbase*>(window_list->begin() + 1, window_list->end()), in_order);
  EXPECT_EQ(window_main->childlist, in_order);
}

// The fixture's frame has handled its posted WM_SIZE. GW_CHILD returns the topmost child and
// GW_HWNDNEXT walks down the sibling order. Only the first three places are checked.
TEST_F(frame_fixture, posted_size_lays_the_children_out_and_raises_status_tools_view) {
  expect_laid_out();
  // Top of the sibling order: status bar, then tool bar, then image view.
  HWND top = GetWindow(window_main->hwindow, GW_CHILD);
  EXPECT_EQ(top, state_window->hwindow);
  HWND second = GetWindow(top, GW_HWNDNEXT);
  EXPECT_EQ(second, tool_window->hwindow);
  EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), main_window->hwindow);
}

// This is a plain TEST because it must create the frame itself and pump only posted messages.
// WM_PAINT is never posted, so PM_QS_POSTMESSAGE leaves every paint pending.
TEST(frame, after_the_first_layout_every_child_has_its_whole_area_to_paint) {
  window_main = Twindow_Main::Create(nullptr);
  // Only the posted messages (the layout), none of the paints yet.
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE)) DispatchMessageW(&m);
  // After the layout, each child's pending update region must cover its whole client area, which
  // must not be empty.
  for (TWinbase* child : window_main->childlist) {
    RECT client, update;
    GetClientRect(child->hwindow, &client);
    ASSERT_GT(client.right, 0);
    ASSERT_TRUE(GetUpdateRect(child->hwindow, &update, FALSE));
    EXPECT_TRUE(EqualRect(&update, &client));
  }
  harness::destroy_frame();
}

// 180 by 120 leaves a client width below 260, the 200-wide chrominance column plus the 60-wide
// tool column at 96 DPI, so the view's width clamps to 0.
TEST_F(frame_fixture, resizing_minimising_and_restoring_lay_everything_out_again) {
  // A frame smaller than the columns: rectangles overlap, sizes stop at 0.
  MoveWindow(window_main->hwindow, 100, 100, 180, 120, TRUE);
  harness::pump_until_idle();
  expect_laid_out();
  RECT client;
  GetClientRect(window_main->hwindow, &client);
  EXPECT_LT(client.right, 260);
  EXPECT_EQ(placed(main_window).width, 0);

  // Minimised, the client area is 0 by 0. The chrominance column is anchored to the right edge, so
  // its x is 0 − 200 = −200, and the view starts after the 60-wide tool column.
  ShowWindow(window_main->hwindow, SW_MINIMIZE);
  harness::pump_until_idle();
  GetClientRect(window_main->hwindow, &client);
  EXPECT_EQ(client.right, 0);
  EXPECT_EQ(client.bottom, 0);
  EXPECT_EQ(placed(main_window), (layout_rect{60, 0, 0, 0}));
  EXPECT_EQ(placed(panel_chrominance), (layout_rect{-200, 0, 200, 0}));

  // The frame is restored and enlarged well past both columns, so every rectangle is positive
  // again.
  ShowWindow(window_main->hwindow, SW_RESTORE);
  MoveWindow(window_main->hwindow, 100, 100, 900, 700, TRUE);
  harness::pump_until_idle();
  GetClientRect(window_main->hwindow, &client);
  EXPECT_GT(client.right, 800);
  expect_laid_out();
}

// wheel_view_under takes a screen point. Only the chrominance panel, the slider and the image view
// are wheel targets; the tool bar and the status bar give none.
TEST_F(frame_fixture, wheel_goes_to_the_view_under_the_cursor) {
  auto centre = [](TWinbase* w) {
    RECT r;
    GetWindowRect(w->hwindow, &r);
    // The centre in screen coordinates is computed with integer halving.
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  EXPECT_EQ(wheel_view_under(centre(panel_chrominance)), wheel_view::chrominance);
  EXPECT_EQ(wheel_view_under(centre(panel_chrome_slider)), wheel_view::slider);
  EXPECT_EQ(wheel_view_under(centre(main_window)), wheel_view::image);
  EXPECT_EQ(wheel_view_under(centre(tool_window)), wheel_view::none);
  EXPECT_EQ(wheel_view_under(centre(state_window)), wheel_view::none);
  // Right and bottom edges are outside, as PtInRect has them.
  RECT view;
  GetWindowRect(main_window->hwindow, &view);
  EXPECT_EQ(wheel_view_under(POINT{view.left, view.top}), wheel_view::image);
  EXPECT_EQ(wheel_view_under(POINT{view.right - 1, view.bottom - 1}), wheel_view::image);
  // The pixel just right of the view belongs to a neighbour, so the test only requires that it is
  // not the image.
  EXPECT_NE(wheel_view_under(POINT{view.right, view.top}), wheel_view::image);
  EXPECT_EQ(wheel_view_under(POINT{view.left, view.bottom}), wheel_view::none);  // status bar
}

// A chrominance panel that reports its wheel turns, put in place of the real one.
int panel_wheels = 0;
// Counts wheel turns in the global panel_wheels, so the count can be read without reaching into
// the object.
class counting_panel : public twpanel_chrominance {
 public:
  void WMMOUSEWHEEL(TMessage&) override { ++panel_wheels; }
};

TEST_F(frame_fixture, a_wheel_turn_on_the_tool_bar_follows_the_cursor) {
  // The spy is made with zero size; the synchronous WM_SIZE sent after it is swapped into
  // panel_chrominance lays it out in the real panel's place, so the cursor can be put inside it.
  auto* spy = new counting_panel;
  spy->create(window_main, L"Chrominance", 0, 0, 0, 0);
  twpanel_chrominance* real = panel_chrominance;
  panel_chrominance = spy;
  SendMessageW(window_main->hwindow, WM_SIZE, SIZE_RESTORED, 0);
  // Reset after the layout, so only the turns sent below are counted.
  panel_wheels = 0;

  ASSERT_TRUE(harness::move_cursor_to(spy->hwindow, 20, 20));
  // With the cursor over the panel, wheel turns sent to the tool bar and to the status bar are
  // both forwarded, whatever their sign, and each returns 0.
  EXPECT_EQ(SendMessageW(tool_window->hwindow, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0), 0);
  EXPECT_EQ(SendMessageW(state_window->hwindow, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0), 0);
  EXPECT_EQ(panel_wheels, 2);

  // With the cursor over the tool bar there is no wheel view beneath it, so the turn is dropped
  // and the count stays at 2.
  ASSERT_TRUE(harness::move_cursor_to(tool_window->hwindow, 10, 10));
  SendMessageW(tool_window->hwindow, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(panel_wheels, 2);

  panel_chrominance = real;
}

// zoom_coefficient is global and is put back at the end, so later tests start from the same zoom.
TEST_F(frame_fixture, a_wheel_turn_on_the_status_bar_zooms_the_view_under_the_cursor_only) {
  const double start = zoom_coefficient;
  ASSERT_TRUE(harness::move_cursor_to(tool_window->hwindow, 10, 10));
  SendMessageW(state_window->hwindow, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(zoom_coefficient, start);
  ASSERT_TRUE(harness::move_cursor_to(main_window->hwindow, 30, 30));
  SendMessageW(state_window->hwindow, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_NE(zoom_coefficient, start);
  zoom_coefficient = start;
}

TEST_F(frame_fixture, closing_the_frame_destroys_its_objects_keeps_its_window_and_quits) {
  HWND frame = window_main->hwindow;
  HWND view = main_window->hwindow;
  // Closing must clear every global object pointer and empty the registry, yet both native windows
  // must still exist.
  EXPECT_EQ(SendMessageW(frame, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(window_main, nullptr);
  EXPECT_TRUE(window_list->empty());
  EXPECT_EQ(main_window, nullptr);
  EXPECT_EQ(panel_chrominance, nullptr);
  EXPECT_EQ(state_window, nullptr);
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_TRUE(IsWindow(view));
  // Messages for the orphaned windows now go to the default procedure.
  SendMessageW(frame, WM_SIZE, SIZE_RESTORED, 0);
  EXPECT_TRUE(harness::pump_until([] { return harness::quit_posted(); }, 2000));
  EXPECT_EQ(harness::quit_code(), -1);
}

// Each pass sends WM_DPICHANGED with the DPI in both halves of wParam and lParam pointing at the
// suggested rectangle. The passes end at 96, so a move back to the starting scale is covered too.
TEST_F(frame_fixture, a_move_to_a_monitor_of_another_dpi_lays_the_frame_out_at_its_scale) {
  harness::pump_until_idle();
  for (unsigned dpi : {144u, 192u, 96u}) {
    SCOPED_TRACE(dpi);
    RECT proposed;
    GetWindowRect(window_main->hwindow, &proposed);
    proposed.right += 10;  // the system proposes a size of its own: it is taken
    SendMessageW(window_main->hwindow, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&proposed));
    EXPECT_EQ(ui_dpi, dpi);
    RECT now;
    GetWindowRect(window_main->hwindow, &now);
    // The frame must take the system's suggested rectangle as given, including the extra 10
    // pixels.
    EXPECT_EQ(now.right, proposed.right);
    expect_laid_out();
    EXPECT_EQ(placed(tool_window).width, scale_to_dpi(60, dpi));
    EXPECT_EQ(placed(state_window).height, scale_to_dpi(32, dpi));
    EXPECT_EQ(placed(panel_chrominance).width, scale_to_dpi(200, dpi));
    // Everything repaints; the tool bar's buttons answer the mouse at the scaled size.
    EXPECT_TRUE(GetUpdateRect(tool_window->hwindow, nullptr, FALSE));
    UpdateWindow(tool_window->hwindow);
    // A column too short for the six buttons at this size draws them all smaller.
    const RECT& save = tool_window->rect_save;
    RECT column;
    GetClientRect(tool_window->hwindow, &column);
    // fit shrinks the 50-long button side when the column is too short. For example, a scaled side
    // of 100 with a fit of 0.8 gives drawn = 80, and rect_save must be an 80-by-80 square at the
    // top that tool_fitted_rect gives.
    const double fit = tool_fit_scale(column.bottom, dpi);
    const int drawn = int(nearest64(scale_to_dpi(50, dpi) * fit));
    EXPECT_EQ(save.top, tool_fitted_rect(tool_save, drawn, drawn, dpi, fit).top);
    EXPECT_EQ(save.bottom - save.top, drawn);
    EXPECT_EQ(save.right - save.left, drawn);
    // The last drawn button must still end inside the column.
    EXPECT_LE(tool_window->rect_print.bottom, column.bottom);
  }
}

}  // namespace
