// The selection drawn with the mouse on the real image view and what uses it: "Recadrer"
// keeps exactly the pixels shown inside it, at several zooms and with the picture cut off
// by the view; its handles and inside adjust it; Échap and a plain click drop it; "Copier"
// copies only it; and without one the view paints and the commands act as before.
#include <windowsx.h>

#include "effects/crop.h"
#include "effects/effect_commands.h"
#include "frame/U_tavelle_menu.h"
#include "support/document_fixtures.h"
#include "views/U_main_window.h"
#include "views/selection.h"

namespace {

using namespace docfix;
using harness::frame_fixture;
using harness::captured_pixels;
using harness::render_paint;

void command(UINT id) { SendMessageW(window_main->hwindow, WM_COMMAND, id, 0); }

LPARAM at(int64_t x, int64_t y) { return MAKELPARAM(WORD(int16_t(x)), WORD(int16_t(y))); }

// A drag in the image view as the mouse reports it: with the right button, or the left
// one with Ctrl held.
void drag(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool right_button = true) {
  const HWND view = main_window->hwindow;
  const WPARAM held = right_button ? MK_RBUTTON : (MK_LBUTTON | MK_CONTROL);
  SendMessageW(view, right_button ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, held, at(x0, y0));
  SendMessageW(view, WM_MOUSEMOVE, held, at((x0 + x1) / 2, (y0 + y1) / 2));
  SendMessageW(view, WM_MOUSEMOVE, held, at(x1, y1));
  SendMessageW(view, right_button ? WM_RBUTTONUP : WM_LBUTTONUP, right_button ? 0 : MK_CONTROL, at(x1, y1));
}

view_rect64 picture_on_screen() {
  RECT c;
  GetClientRect(main_window->hwindow, &c);
  return image_placement(c.right, c.bottom, image_bitmap->Width(), image_bitmap->Height(), zoom_coefficient);
}

// The pixels of `r` in `b`, as a picture of their own.
picture_state part_of(TBitmap& b, const picture_rect& r) {
  TBitmap part;
  effects::recadrer_depuis(b, r, part);
  return state_of(&part);
}

class crop_test : public frame_fixture {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    reset_document(37, 23, 4);
    picture_selection = {};
  }
  void TearDown() override {
    picture_selection = {};
    reset_document();
    frame_fixture::TearDown();
  }
};

TEST_F(crop_test, a_crop_by_mouse_keeps_exactly_the_pixels_inside_at_every_zoom) {
  struct crop_case {
    double zoom;
    picture_rect want;
    bool right_button;
  } cases[] = {
      {1.0, {0, 0, 37, 23}, true},    {2.0, {0, 0, 1, 1}, false},   {2.0, {36, 22, 37, 23}, true},
      {3.5, {5, 3, 17, 22}, false},   {1.5, {36, 0, 37, 23}, true}, {7.0, {0, 4, 37, 9}, true},
      {40.0, {17, 10, 21, 13}, false},  // the picture far larger than the view, cut off around its middle
  };
  for (const crop_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " rect " << c.want.left << "," << c.want.top << ","
                                    << c.want.right << "," << c.want.bottom);
    reset_document(37, 23, 4);
    zoom_coefficient = c.zoom;
    const picture_state before = state_of(image_bitmap);
    const picture_state want = part_of(*image_bitmap, c.want);
    const view_rect64 shown = selection_on_screen(picture_on_screen(), 37, 23, c.want);
    // From the first screen pixel showing the rectangle's first pixel to the last one
    // showing its last, whichever way the drag goes.
    if (c.right_button) drag(shown.right - 1, shown.bottom - 1, shown.left, shown.top);
    else drag(shown.left, shown.top, shown.right - 1, shown.bottom - 1, false);
    ASSERT_EQ(picture_selection, c.want);
    validate_all();
    command(cmd_recadrer);
    EXPECT_EQ(state_of(image_bitmap), want);
    EXPECT_TRUE(picture_selection.empty());
    EXPECT_TRUE(invalidated(state_window->hwindow));
    command(cmd_annuler);
    EXPECT_EQ(state_of(image_bitmap), before);
    command(cmd_retablir);
    EXPECT_EQ(state_of(image_bitmap), want);
  }
}

TEST_F(crop_test, handles_and_inside_adjust_the_selection_and_escape_or_a_click_drops_it) {
  zoom_coefficient = 4.0;
  const captured_pixels unselected = render_paint(*main_window);
  const view_rect64 image = picture_on_screen();
  const picture_rect first{10, 5, 20, 15};
  const view_rect64 r = selection_on_screen(image, 37, 23, first);
  drag(r.left, r.top, r.right - 1, r.bottom - 1);
  ASSERT_EQ(picture_selection, first);
  EXPECT_NE(render_paint(*main_window).bgrx, unselected.bgrx);  // the dashed outline and handles

  drag((r.left + r.right) / 2, (r.top + r.bottom) / 2, (r.left + r.right) / 2 + 12, (r.top + r.bottom) / 2 - 8);
  EXPECT_EQ(picture_selection, (picture_rect{13, 3, 23, 13}));  // moved 3 and -2 pixels
  const view_rect64 moved = selection_on_screen(image, 37, 23, picture_selection);
  drag(moved.right - 1, moved.bottom - 1, moved.right - 1 + 40, moved.bottom - 1 + 400);
  EXPECT_EQ(picture_selection, (picture_rect{13, 3, 33, 23}));  // stretched, stopped at the bottom

  SendMessageW(window_main->hwindow, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(picture_selection.empty());
  EXPECT_EQ(render_paint(*main_window).bgrx, unselected.bgrx);  // painted exactly as before

  drag(r.left, r.top, r.right - 1, r.bottom - 1);
  ASSERT_FALSE(picture_selection.empty());
  drag(image.left + 2, image.top + 2, image.left + 2, image.top + 2);  // a click beside it
  EXPECT_TRUE(picture_selection.empty());

  // Without a selection "Recadrer" only beeps.
  const picture_state picture = state_of(image_bitmap);
  command(cmd_recadrer);
  EXPECT_EQ(state_of(image_bitmap), picture);
  EXPECT_FALSE(document_history.can_undo());
}

TEST_F(crop_test, copy_with_a_selection_puts_only_it_on_the_clipboard) {
  zoom_coefficient = 2.0;
  const picture_rect part{3, 4, 30, 20};
  const picture_state want = part_of(*image_bitmap, part);
  const view_rect64 r = selection_on_screen(picture_on_screen(), 37, 23, part);
  drag(r.left, r.top, r.right - 1, r.bottom - 1);
  ASSERT_EQ(picture_selection, part);
  command(cmd_copier);
  // Pasted back: the clipboard held the selection's pixels alone.
  picture_modified = false;
  paint_pattern(*image_bitmap, 5, 5, 9);
  command(cmd_coller);
  ASSERT_EQ(image_bitmap->Width(), part.width());
  ASSERT_EQ(image_bitmap->Height(), part.height());
  EXPECT_EQ(bgr_of(*image_bitmap), want.bgr);
  EXPECT_TRUE(picture_selection.empty());  // another picture came in
}

}  // namespace
