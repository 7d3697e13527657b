// The five views inside the real frame: what the image view, the tool bar, the status bar,
// the chrominance panel and the slider paint, and how they answer the mouse and the wheel.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "effects/free_rotation.h"
#include "frame/U_tavelle.h"
#include "image/U_fast_bitmap.h"
#include "image/document.h"
#include "image/hls_rvb.h"
#include "support/harness.h"
#include "views/U_chrominance.h"
#include "views/U_main_window.h"
#include "views/chrominance_chart.h"
#include "views/utile_win.h"
#include "views/ui_scale.h"
#include "views/view_geometry.h"

namespace {

using harness::captured_pixels;
using harness::frame_fixture;
using harness::render_paint;

constexpr COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0), magenta = RGB(255, 0, 255),
                   cyan = RGB(0, 255, 255), black = RGB(0, 0, 0);

// Holds keys down for GetKeyState while it lives.
class held_keys {
 public:
  explicit held_keys(std::initializer_list<int> keys) {
    GetKeyboardState(saved_);
    BYTE state[256];
    std::copy(saved_, saved_ + 256, state);
    for (int k : keys) state[k] = 0x80;
    SetKeyboardState(state);
  }
  ~held_keys() { SetKeyboardState(saved_); }

 private:
  BYTE saved_[256];
};

// A number as the names of stored paint hashes write it: 0.5, 1e+12.
std::string number_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

TMessage message(UINT msg, WPARAM wparam, LPARAM lparam) { return TMessage{msg, wparam, lparam, 0}; }
TMessage mouse(UINT msg, int x, int y) { return message(msg, 0, MAKELPARAM(x, y)); }
TMessage wheel(int delta) { return message(WM_MOUSEWHEEL, WPARAM(uint16_t(int16_t(delta))) << 16, 0); }

// A picture of one colour, made current; the document globals are put back afterwards.
class picture_fixture : public frame_fixture {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    saved_zoom_ = zoom_coefficient;
    show_grid = show_frame = show_tiles = show_reticle = false;
  }
  void TearDown() override {
    zoom_coefficient = saved_zoom_;
    show_grid = show_frame = show_tiles = show_reticle = false;
    frame_fixture::TearDown();
  }
  static void use_picture(int w, int h, uint32_t colour) {
    auto* b = new TBitmap;
    b->SetSize(w, h);
    b->SetPixelFormat(pf24bit);
    if (w > 0 && h > 1) {
      TFast_bitmap fb;
      fb.attach(*b);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) fb.set_pixel(x, y, colour);
    }
    image_bitmap.reset(b);
  }
  static void size_view(int w, int h) { MoveWindow(main_window->hwindow, 60, 0, w, h, FALSE); }
  static captured_pixels paint_view() { return render_paint(*main_window); }

 private:
  double saved_zoom_ = 0.5;
};

// ---- Image view ---------------------------------------------------------------------

TEST_F(frame_fixture, first_picture_is_blank_at_the_frame_client_size_and_zoom_one_half) {
  // The frame of this process was the first: the view made the picture.
  RECT client;
  GetClientRect(window_main->hwindow, &client);
  ASSERT_NE(image_bitmap, nullptr);
  EXPECT_EQ(image_bitmap->Width(), client.right);
  EXPECT_EQ(image_bitmap->Height(), client.bottom);
  EXPECT_EQ(image_bitmap->PixelFormat(), pf24bit);
  EXPECT_EQ(zoom_coefficient, 0.5);

  // A second frame keeps the picture that exists.
  TBitmap* first = image_bitmap.get();
  zoom_coefficient = 2.0;
  harness::destroy_frame();
  harness::create_frame();
  EXPECT_EQ(image_bitmap.get(), first);
  EXPECT_EQ(zoom_coefficient, 2.0);
  zoom_coefficient = 0.5;
}

TEST_F(picture_fixture, picture_is_centred_on_white_at_the_zoom) {
  use_picture(800, 600, 0xFF0000);  // blue
  zoom_coefficient = 0.5;
  size_view(1000, 700);
  const captured_pixels p = paint_view();
  ASSERT_EQ(p.width, 1000);
  EXPECT_EQ(p.at(299, 350), white);
  EXPECT_EQ(p.at(300, 350), RGB(0, 0, 255));
  EXPECT_EQ(p.at(699, 499), RGB(0, 0, 255));
  EXPECT_EQ(p.at(700, 350), white);
  EXPECT_EQ(p.at(500, 199), white);
  EXPECT_EQ(p.at(500, 500), white);
  EXPECT_EQ(p.at(0, 0), white);
  EXPECT_EQ(p.at(999, 699), white);
  harness::expect_paint_hash("view: 800 x 600 blue at zoom 0.5", p);
}

TEST_F(picture_fixture, frame_grid_and_tiles_are_drawn_over_the_picture) {
  use_picture(800, 600, 0x808080);
  zoom_coefficient = 0.5;
  size_view(1000, 700);
  const COLORREF grey = RGB(128, 128, 128);

  show_tiles = true;  // alone: nothing over the picture
  captured_pixels p = paint_view();
  EXPECT_EQ(p.at(320, 302), grey);
  EXPECT_EQ(p.at(310, 220), grey);
  harness::expect_paint_hash("view: tiles alone", p);

  show_tiles = false;
  show_frame = true;
  show_grid = true;
  p = paint_view();
  EXPECT_EQ(p.at(699, 357), red);      // frame, right edge (the grid's last line is at 700)
  EXPECT_EQ(p.at(505, 200), red);      // frame, top edge
  EXPECT_EQ(p.at(505, 499), red);      // frame, bottom edge
  EXPECT_EQ(p.at(320, 302), magenta);  // vertical lines every 20 from x = 300
  EXPECT_EQ(p.at(700, 302), magenta);  // ...the last one just right of the picture
  EXPECT_EQ(p.at(321, 302), grey);
  EXPECT_EQ(p.at(310, 210), cyan);     // horizontal lines at the multiples of 15
  EXPECT_EQ(p.at(310, 495), cyan);
  EXPECT_EQ(p.at(310, 220), grey);
  EXPECT_EQ(p.at(320, 500), white);    // lines stop one pixel short of their end
  harness::expect_paint_hash("view: frame and grid", p);

  show_tiles = true;  // square cells: rows every 20 too
  p = paint_view();
  EXPECT_EQ(p.at(310, 220), cyan);
  EXPECT_EQ(p.at(310, 210), grey);
  EXPECT_EQ(p.at(310, 200), cyan);
  harness::expect_paint_hash("view: frame and grid in square cells", p);
}

TEST_F(picture_fixture, wide_landscape_is_not_framed_portrait_always_is) {
  size_view(1000, 700);
  show_frame = true;
  use_picture(2000, 600, 0x00FF00);
  zoom_coefficient = 0.5;  // exactly as wide as the view
  captured_pixels p = paint_view();
  EXPECT_EQ(p.at(0, 350), RGB(0, 255, 0));
  EXPECT_EQ(p.at(500, 200), RGB(0, 255, 0));  // where the top edge would be
  harness::expect_paint_hash("view: landscape as wide as the view, framed", p);

  use_picture(600, 2000, 0x00FF00);
  zoom_coefficient = 1.0;  // taller than the view: top and bottom edges out of sight
  p = paint_view();
  EXPECT_EQ(p.at(200, 350), red);
  EXPECT_EQ(p.at(799, 350), red);
  EXPECT_EQ(p.at(500, 0), RGB(0, 255, 0));
  EXPECT_EQ(p.at(199, 350), white);
  harness::expect_paint_hash("view: portrait taller than the view, framed", p);
}

TEST_F(picture_fixture, huge_zoom_shows_the_middle_pixels) {
  // Left half red, right half blue: at any zoom the boundary stays at the view's centre.
  // A paint that walked the whole picture rectangle would never end at these zooms; the
  // test's time limit stops it.
  use_picture(4, 4, 0x0000FF);
  {
    TFast_bitmap fb;
    fb.attach(*image_bitmap);
    for (int y = 0; y < 4; ++y)
      for (int x = 2; x < 4; ++x) fb.set_pixel(x, y, 0xFF0000);
  }
  size_view(1000, 700);
  show_frame = show_grid = show_tiles = true;
  for (double z : {1000.0, 1e5, 1e12, 1e300}) {
    zoom_coefficient = z;
    const captured_pixels p = paint_view();
    EXPECT_EQ(p.at(10, 3), RGB(255, 0, 0)) << z;
    EXPECT_EQ(p.at(495, 351), RGB(255, 0, 0)) << z;
    EXPECT_EQ(p.at(505, 351), RGB(0, 0, 255)) << z;
    EXPECT_EQ(p.at(990, 697), RGB(0, 0, 255)) << z;
    harness::expect_paint_hash("view: red and blue halves with every aid at zoom " + number_text(z), p);
  }
}

TEST_F(picture_fixture, empty_picture_paints_white) {
  use_picture(0, 0, 0);
  size_view(300, 200);
  show_frame = show_grid = true;
  const captured_pixels p = paint_view();
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 300; x += 7) ASSERT_EQ(p.at(x, y), white) << x << "," << y;
  harness::expect_paint_hash("view: empty picture with frame and grid", p);
}

TEST_F(picture_fixture, reticle_follows_the_cursor) {
  use_picture(10, 10, 0);
  size_view(400, 300);
  show_reticle = true;
  ASSERT_TRUE(harness::move_cursor_to(main_window->hwindow, 123, 77));
  const captured_pixels p = paint_view();
  EXPECT_EQ(p.at(123, 0), red);
  EXPECT_EQ(p.at(123, 299), red);
  EXPECT_EQ(p.at(0, 77), red);
  EXPECT_EQ(p.at(399, 77), red);
  EXPECT_EQ(p.at(124, 5), white);
  harness::expect_paint_hash("view: reticle at 123, 77", p);
}

TEST_F(picture_fixture, the_views_wheel_zooms_out_away_and_in_towards_the_user) {
  zoom_coefficient = 0.5;
  TMessage away = wheel(120), towards = wheel(-120);
  main_window->WMMOUSEWHEEL(away, view_wheel_t{});
  EXPECT_DOUBLE_EQ(zoom_coefficient, 0.45);
  zoom_coefficient = 0.5;
  main_window->WMMOUSEWHEEL(towards, view_wheel_t{});
  EXPECT_DOUBLE_EQ(zoom_coefficient, 0.55);
}

TEST_F(picture_fixture, shift_and_ctrl_wheel_turn_the_picture_instead) {
  use_picture(40, 30, 0x00FF00);
  zoom_coefficient = 0.5;
  window_main->angle_de_depart = 0;
  TMessage away = wheel(120);
  {
    held_keys shift({VK_SHIFT});
    main_window->WMMOUSEWHEEL(away, view_wheel_t{});
  }
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_DOUBLE_EQ(window_main->angle_de_depart, effects::angle_apres_le_pas(0, 1));
  {
    held_keys ctrl({VK_CONTROL});
    TMessage towards = wheel(-120);
    main_window->WMMOUSEWHEEL(towards, view_wheel_t{});
  }
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_DOUBLE_EQ(window_main->angle_de_depart,
                   effects::angle_apres_le_pas(effects::angle_apres_le_pas(0, 1), -5));
}

// ---- Status bar ---------------------------------------------------------------------

// Columns holding a non-white pixel, as a mask over the bar's width.
std::vector<bool> inked_columns(const captured_pixels& p) {
  std::vector<bool> ink(size_t(p.width), false);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y) != white) ink[size_t(x)] = true;
  return ink;
}
bool any_ink(const std::vector<bool>& ink, int from, int to) {
  for (int x = std::max(from, 0); x < std::min<int>(to, int(ink.size())); ++x)
    if (ink[size_t(x)]) return true;
  return false;
}

// The width of a text in the status bar's font of that height, as the bar measures it.
int status_text_width(const std::wstring& text, int height) {
  const LOGFONTW lf = fill_logfont(height, L"Calibri");
  HDC dc = GetDC(state_window->hwindow);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ kept = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, kept);
  DeleteObject(font);
  ReleaseDC(state_window->hwindow, dc);
  return size.cx;
}

// Each text shows once the bar is wide enough for it and never over another one: the
// zoom text from x = 200 (or after a wider position text), the dimension text ending 6
// pixels from the right edge, after the zoom text's end.
TEST_F(picture_fixture, status_bar_shows_more_texts_as_it_widens) {
  use_picture(800, 600, 0);
  ASSERT_TRUE(harness::move_cursor_to(main_window->hwindow, 5, 5));
  // The texts are laid out by the room of their widest values.
  const int position_end = 6 + std::max(status_text_width(position_text(5, 5), 32),
                                        status_text_width(widest_position_text, 32));
  const int zoom_x = std::max(200, position_end + status_text_gap);
  const int zoom_end = zoom_x + std::max(status_text_width(zoom_text(zoom_coefficient), 20),
                                         status_text_width(zoom_text(widest_zoom_shown), 20));
  const int dimension_width = status_text_width(dimension_text(800, 600), 20);
  const int zoom_fits = std::max(400, zoom_end + 6);
  const int both_fit = std::max(520, zoom_end + status_text_gap + dimension_width + 6);
  struct {
    int width;
    bool zoom, dimension;
  } cases[] = {{399, false, false},       {zoom_fits - 1, false, false}, {zoom_fits, true, false},
               {both_fit - 1, true, false}, {both_fit, true, true},        {1400, true, true}};
  for (const auto& c : cases) {
    MoveWindow(state_window->hwindow, 0, 0, c.width + 2, 34, FALSE);  // 1-pixel border each side
    RECT client;
    GetClientRect(state_window->hwindow, &client);
    ASSERT_EQ(client.right, c.width);
    const std::vector<bool> ink = inked_columns(render_paint(*state_window));
    EXPECT_TRUE(any_ink(ink, 6, position_end)) << c.width;  // "x = 5 y = 5"
    EXPECT_FALSE(any_ink(ink, position_end + 1, zoom_x)) << c.width;
    EXPECT_EQ(any_ink(ink, zoom_x, zoom_end), c.zoom) << c.width;
    // Nothing between the zoom text and the dimension text's place.
    const int dimension_x = c.width - 6 - dimension_width;
    EXPECT_FALSE(any_ink(ink, zoom_end + 1, std::max(zoom_end + 1, dimension_x))) << c.width;
    EXPECT_EQ(any_ink(ink, std::max(zoom_end + 1, c.width - 20), c.width - 6), c.dimension) << c.width;
    EXPECT_FALSE(any_ink(ink, c.width - 5, c.width)) << c.width;
  }
}

TEST_F(picture_fixture, status_texts_keep_their_places_as_the_mouse_moves_and_the_zoom_changes) {
  // At 144 DPI on a 1920-pixel screen the bar is 1920 - 300 wide less the panel: the
  // dimension text must neither come and go nor move with the position or the zoom.
  use_picture(6000, 4000, 0);
  const unsigned kept_dpi = ui_dpi;
  ui_dpi = 144;
  const int width = 1156;  // (1920 - 450) less the borders and the panel, at 144 DPI
  MoveWindow(state_window->hwindow, 0, 0, width + 2, 50, FALSE);
  // The dimension text's side: the last quarter, whatever font it takes to fit.
  const int dimension_x = width * 3 / 4;
  std::vector<bool> first;
  const POINT places[] = {{5, 5}, {-99, 500}, {800, -20}, {123, 456}};
  for (double zoom : {0.5, 0.1, 24.0}) {
    zoom_coefficient = zoom;
    for (const POINT& at : places) {
      ASSERT_TRUE(harness::move_cursor_to(main_window->hwindow, at.x, at.y));
      const std::vector<bool> ink = inked_columns(render_paint(*state_window));
      const std::vector<bool> right_part(ink.begin() + dimension_x, ink.end());
      if (first.empty()) first = right_part;

      EXPECT_EQ(right_part, first) << at.x << "," << at.y << " zoom " << zoom;
    }
  }
  EXPECT_NE(std::find(first.begin(), first.end(), true), first.end()) << "the dimension text shows";
  ui_dpi = kept_dpi;
}

TEST_F(frame_fixture, hint_holds_the_regular_display_for_twenty_ticks) {
  state_window->Afficher_le_contexte(3);
  EXPECT_EQ(state_window->timer, 20);
  TMessage tick = message(WM_TIMER, 1, 0);
  for (int i = 0; i < 19; ++i) state_window->WMTIMER(tick);
  EXPECT_EQ(state_window->timer, 1);
  state_window->Afficher_le_contexte(4);  // the mouse still moves over a button
  EXPECT_EQ(state_window->timer, 20);
  for (int i = 0; i < 20; ++i) state_window->WMTIMER(tick);
  EXPECT_EQ(state_window->timer, 0);
  state_window->Afficher_le_contexte(9);  // no such button: nothing happens
  EXPECT_EQ(state_window->timer, 0);
}

TEST_F(frame_fixture, hint_is_drawn_at_once_in_the_bar) {
  state_window->Afficher_le_contexte(1);
  const captured_pixels p = harness::capture_client(state_window->hwindow);
  ASSERT_GT(p.width, 200);
  bool ink = false;
  for (int y = 4; y < p.height; ++y)
    for (int x = 5; x < 120; ++x) ink = ink || p.at(x, y) != white;
  EXPECT_TRUE(ink);
}

TEST_F(frame_fixture, the_timer_counts_a_hint_down_by_itself) {
  state_window->timer = 5;
  EXPECT_TRUE(harness::pump_until([] { return state_window->timer == 0; }, 3000));
}

// Scribbles black over the image view straight on its window, outside the paint cycle;
// only a repaint of the view can take it away.
void scribble_over_view() {
  HDC dc = GetDC(main_window->hwindow);
  RECT client;
  GetClientRect(main_window->hwindow, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(main_window->hwindow, dc);
}
COLORREF view_pixel_now(int x, int y) {
  HDC dc = GetDC(main_window->hwindow);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(main_window->hwindow, dc);
  return c;
}

TEST_F(picture_fixture, each_tick_repaints_the_view_while_the_reticle_is_shown) {
  use_picture(10, 10, 0xFFFFFF);
  TMessage tick = message(WM_TIMER, 1, 0);
  scribble_over_view();
  state_window->WMTIMER(tick);
  EXPECT_EQ(view_pixel_now(3, 3), black);  // no reticle: the view is left alone

  show_reticle = true;
  ASSERT_TRUE(harness::move_cursor_to(main_window->hwindow, 40, 30));
  state_window->WMTIMER(tick);  // repaints at once, without waiting for the queue
  EXPECT_EQ(view_pixel_now(3, 3), white);
  EXPECT_EQ(view_pixel_now(40, 3), red);
  EXPECT_EQ(view_pixel_now(3, 30), red);
}

TEST(utile, fill_logfont_sets_the_record) {
  const LOGFONTW lf = fill_logfont(32, L"Calibri");
  EXPECT_EQ(sizeof lf, 92u);
  EXPECT_EQ(lf.lfHeight, 32);
  EXPECT_EQ(lf.lfWidth, 0);
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(lf.lfCharSet, 0);
  EXPECT_EQ(lf.lfOutPrecision, 3);
  EXPECT_EQ(lf.lfClipPrecision, 2);
  EXPECT_EQ(lf.lfQuality, 0);
  EXPECT_EQ(lf.lfPitchAndFamily, 2);
  EXPECT_STREQ(lf.lfFaceName, L"Calibri");
  EXPECT_EQ(lf.lfFaceName[7], 0);
  EXPECT_EQ(lf.lfFaceName[31], 0);
}

TEST(utile, executable_directory_ends_with_a_backslash_and_holds_the_program) {
  const std::wstring dir = executable_directory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), L'\\');
  wchar_t path[1025];
  GetModuleFileNameW(nullptr, path, 1025);
  EXPECT_EQ(std::wstring(path).rfind(dir, 0), 0u);
  EXPECT_NE(GetFileAttributesW((dir + L"bin\\new.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

// ---- Tool bar -----------------------------------------------------------------------

TEST_F(frame_fixture, tool_bar_pictures_set_the_hit_rectangles_when_painted) {
  ASSERT_TRUE(tool_window->bitmap_print);
  EXPECT_EQ(tool_window->bitmap_new->Width(), 50);
  EXPECT_EQ(tool_window->bitmap_new->Height(), 50);

  const captured_pixels p = render_paint(*tool_window);
  const RECT expected[] = {{0, 0, 50, 50},     {0, 68, 50, 118},  {0, 126, 50, 176},
                           {0, 186, 50, 236}, {0, 248, 50, 298}, {0, 314, 50, 364}};
  const RECT* got[] = {&tool_window->rect_new,  &tool_window->rect_load,  &tool_window->rect_save,
                       &tool_window->rect_copy, &tool_window->rect_paste, &tool_window->rect_print};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(EqualRect(got[i], &expected[i])) << i;

  // The pictures' light background; the paste picture one pixel right of the others.
  const COLORREF picture_background = RGB(240, 243, 247);
  EXPECT_EQ(p.at(0, 0), picture_background);
  EXPECT_EQ(p.at(0, 248), white);
  EXPECT_EQ(p.at(1, 248), picture_background);
  EXPECT_EQ(p.at(50, 248), picture_background);
  EXPECT_EQ(p.at(51, 248), white);
  EXPECT_EQ(p.at(10, 60), white);  // between two buttons
  harness::expect_paint_hash("tool bar: six pictures", p);
}

TEST_F(frame_fixture, tool_bar_hints_on_move_and_acts_on_press) {
  render_paint(*tool_window);
  TMessage between = mouse(WM_MOUSEMOVE, 10, 60);
  tool_window->WMMousemove(between);
  EXPECT_EQ(state_window->timer, 0);
  TMessage over_save = mouse(WM_MOUSEMOVE, 10, 130);
  tool_window->WMMousemove(over_save);
  EXPECT_EQ(state_window->timer, 20);

  // The new-picture button: a blank picture at the frame's client size.
  image_bitmap = std::make_unique<TBitmap>();
  image_bitmap->SetSize(10, 10);
  TMessage press_new = mouse(WM_LBUTTONDOWN, 25, 25);
  tool_window->WMLBUTTONDOWN(press_new);
  RECT client;
  GetClientRect(window_main->hwindow, &client);
  EXPECT_EQ(image_bitmap->Width(), client.right);
  EXPECT_EQ(image_bitmap->Height(), client.bottom);

  // A press on no button does nothing.
  image_bitmap->SetSize(10, 10);
  TMessage press_between = mouse(WM_LBUTTONDOWN, 10, 60);
  tool_window->WMLBUTTONDOWN(press_between);
  EXPECT_EQ(image_bitmap->Width(), 10);
}

TEST_F(frame_fixture, tool_bar_press_before_any_paint_does_nothing) {
  TTool_window* fresh = TTool_window::Create(window_main);
  image_bitmap = std::make_unique<TBitmap>();
  image_bitmap->SetSize(10, 10);
  TMessage press_new = mouse(WM_LBUTTONDOWN, 25, 25);
  fresh->WMLBUTTONDOWN(press_new);
  EXPECT_EQ(image_bitmap->Width(), 10);
  DestroyWindow(fresh->hwindow);
}

TEST_F(frame_fixture, missing_pictures_show_a_framed_box_that_still_works) {
  // As after a failed load: save's picture stayed empty, the later ones were never made.
  tool_window->bitmap_save = std::make_unique<TBitmap>();
  tool_window->bitmap_copy.reset();
  tool_window->bitmap_paste.reset();
  tool_window->bitmap_print.reset();
  const captured_pixels p = render_paint(*tool_window);
  EXPECT_EQ(tool_window->rect_save.bottom, 176);
  EXPECT_EQ(tool_window->rect_save.right, 50);
  EXPECT_EQ(tool_window->rect_print.top, 314);
  EXPECT_EQ(tool_window->rect_print.bottom, 364);
  // The box: a grey outline inside the button's 50 x 50 square, white within.
  const COLORREF grey = RGB(160, 160, 160);
  EXPECT_EQ(p.at(2, 126 + 20), grey);
  EXPECT_EQ(p.at(47, 126 + 20), grey);
  EXPECT_EQ(p.at(20, 126 + 2), grey);
  EXPECT_EQ(p.at(25, 126 + 25), white);
  EXPECT_EQ(p.at(3, 248 + 2), grey);  // paste's box is one pixel right too
  harness::expect_paint_hash("tool bar: two pictures and four boxes", p);
  // Still a button: hovering the print box shows its hint.
  TMessage over_print = mouse(WM_MOUSEMOVE, 25, 340);
  tool_window->WMMousemove(over_print);
  EXPECT_EQ(state_window->timer, 20);
}

TEST_F(frame_fixture, short_tool_bar_paints_nothing_and_keeps_its_rectangles) {
  render_paint(*tool_window);
  const RECT before = tool_window->rect_print;
  tool_window->bitmap_print.reset();
  MoveWindow(tool_window->hwindow, 0, 0, 60, 4, FALSE);  // client height 2 inside the border
  render_paint(*tool_window);
  EXPECT_TRUE(EqualRect(&before, &tool_window->rect_print));
}

// ---- Chrominance panel and slider ----------------------------------------------------------

class chrominance_fixture : public frame_fixture {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    chrominance_saturation = 1.0;
  }
  void TearDown() override {
    chrominance_saturation = 1.0;
    frame_fixture::TearDown();
  }
  // The chart as the panel must draw it now.
  static std::vector<uint32_t> expected_chart(int w, int h) {
    TFast_bitmap fb;
    fb.create(w, h);
    fill_chrominance_chart(fb, panel_chrominance->granularite, chrominance_saturation,
                           panel_chrominance->monochrome);
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(fb.get_pixel(x, y));
    fb.release();
    return out;
  }
  // Pixels that differ from the chart, in the top and bottom bands of 40 rows.
  static void text_bands(const captured_pixels& p, int& top, int& bottom) {
    const std::vector<uint32_t> chart = expected_chart(p.width, p.height);
    top = bottom = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (p.at(x, y) != chart[size_t(y) * p.width + x]) {
          if (y < 40) ++top;
          else if (y >= p.height - 40) ++bottom;
          else ADD_FAILURE() << "chart differs at " << x << "," << y;
        }
  }
};

TEST_F(chrominance_fixture, panel_reads_the_colour_names_beside_the_program) {
  ASSERT_TRUE(panel_chrominance->col_color);
  EXPECT_GT(panel_chrominance->col_color->Count(), 200);
  EXPECT_EQ(panel_chrominance->granularite, 1);
  EXPECT_FALSE(panel_chrominance->monochrome);
}

TEST_F(chrominance_fixture, chart_is_drawn_with_the_name_away_from_the_cursor) {
  // Cursor in the lower half: the name at the top.
  RECT client;
  GetClientRect(panel_chrominance->hwindow, &client);
  ASSERT_GT(client.bottom, 200);
  ASSERT_TRUE(harness::move_cursor_to(panel_chrominance->hwindow, 100, client.bottom - 30));
  int top = 0, bottom = 0;
  text_bands(render_paint(*panel_chrominance), top, bottom);
  EXPECT_GT(top, 20);
  EXPECT_EQ(bottom, 0);
  // In the upper half (the middle row included): at the bottom.
  ASSERT_TRUE(harness::move_cursor_to(panel_chrominance->hwindow, 100, client.bottom / 2));
  text_bands(render_paint(*panel_chrominance), top, bottom);
  EXPECT_EQ(top, 0);
  EXPECT_GT(bottom, 20);
}

TEST_F(chrominance_fixture, without_names_the_default_mode_shows_no_text_but_shift_does) {
  panel_chrominance->col_color.reset();
  RECT client;
  GetClientRect(panel_chrominance->hwindow, &client);
  ASSERT_TRUE(harness::move_cursor_to(panel_chrominance->hwindow, 100, client.bottom - 30));
  int top = 0, bottom = 0;
  text_bands(render_paint(*panel_chrominance), top, bottom);
  EXPECT_EQ(top + bottom, 0);
  held_keys shift({VK_SHIFT});
  text_bands(render_paint(*panel_chrominance), top, bottom);
  EXPECT_GT(top, 20);
}

TEST_F(chrominance_fixture, wheel_ctrl_click_and_slider_change_the_chart) {
  TMessage up = wheel(120), down = wheel(-120);
  for (int i = 0; i < 40; ++i) panel_chrominance->WMMOUSEWHEEL(up);
  EXPECT_EQ(panel_chrominance->granularite, 32);
  for (int i = 0; i < 40; ++i) panel_chrominance->WMMOUSEWHEEL(down);
  EXPECT_EQ(panel_chrominance->granularite, 1);

  TMessage click = mouse(WM_LBUTTONDOWN, 5, 5);
  panel_chrominance->WMLBUTTONDOWN(click);
  EXPECT_FALSE(panel_chrominance->monochrome);  // without Ctrl: only a repaint of the frame
  {
    held_keys ctrl({VK_CONTROL});
    panel_chrominance->WMLBUTTONDOWN(click);
  }
  EXPECT_TRUE(panel_chrominance->monochrome);
  ASSERT_TRUE(harness::move_cursor_to(window_main->hwindow, 0, 0));  // away from the panel
  const captured_pixels p = render_paint(*panel_chrominance);
  for (int y = 50; y < p.height - 50; y += 13)
    for (int x = 0; x < p.width; x += 11) {
      const COLORREF c = p.at(x, y);
      ASSERT_TRUE(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c)) << x << "," << y;
    }
  harness::expect_paint_hash("chart: grey, cell size 1, cursor away", p);
}

TEST_F(chrominance_fixture, slider_press_drag_right_click_and_wheel) {
  MoveWindow(panel_chrome_slider->hwindow, 0, 0, 200, 32, FALSE);
  TMessage at0 = mouse(WM_LBUTTONDOWN, 0, 10), at100 = mouse(WM_MOUSEMOVE, 100, 10);
  panel_chrome_slider->WMLBUTTONDOWN(at0);
  EXPECT_TRUE(panel_chrome_slider->button_down);
  EXPECT_EQ(chrominance_saturation, 0.0);
  EXPECT_EQ(GetCapture(), panel_chrome_slider->hwindow);
  panel_chrome_slider->WMMousemove(at100);
  EXPECT_EQ(chrominance_saturation, 0.5);
  TMessage left_of_it = mouse(WM_MOUSEMOVE, -40, 10);  // captured: x is negative
  panel_chrome_slider->WMMousemove(left_of_it);
  EXPECT_EQ(chrominance_saturation, 0.0);
  {
    held_keys ctrl({VK_CONTROL});
    TMessage at105 = mouse(WM_MOUSEMOVE, 105, 10);
    panel_chrome_slider->WMMousemove(at105);
  }
  EXPECT_EQ(chrominance_saturation, 0.5);
  TMessage release = mouse(WM_LBUTTONUP, 105, 10);
  panel_chrome_slider->WMLBUTTONUP(release);
  EXPECT_FALSE(panel_chrome_slider->button_down);
  EXPECT_NE(GetCapture(), panel_chrome_slider->hwindow);
  TMessage after = mouse(WM_MOUSEMOVE, 190, 10);
  panel_chrome_slider->WMMousemove(after);
  EXPECT_EQ(chrominance_saturation, 0.5);  // no button, no change

  TMessage right = mouse(WM_RBUTTONDOWN, 10, 10);
  panel_chrome_slider->WMRButtonDown(right);
  EXPECT_EQ(chrominance_saturation, 1.0);
  TMessage up = wheel(120);
  panel_chrome_slider->WMMOUSEWHEEL(up);
  EXPECT_DOUBLE_EQ(chrominance_saturation, 1.2);
}

TEST_F(chrominance_fixture, slider_paints_track_and_knob_at_the_value) {
  MoveWindow(panel_chrome_slider->hwindow, 0, 0, 200, 32, FALSE);
  struct {
    double v;
    int knob;
  } cases[] = {{0.0, 12}, {0.5, 100}, {1.0, 188}};
  for (const auto& c : cases) {
    chrominance_saturation = c.v;
    const captured_pixels p = render_paint(*panel_chrome_slider);
    EXPECT_EQ(p.at(c.knob - 10, 16), black) << c.v;  // knob's left side
    EXPECT_EQ(p.at(c.knob + 9, 16), black) << c.v;   // and right side
    EXPECT_EQ(p.at(c.knob, 6), black) << c.v;        // and top
    EXPECT_EQ(p.at(199, 3), black) << c.v;           // the line down the right edge
    EXPECT_EQ(p.at(5, 3), white) << c.v;
    EXPECT_EQ(p.at(5, 31), white) << c.v;            // the bottom row is painted too
    harness::expect_paint_hash("slider: at " + number_text(c.v), p);
  }
  chrominance_saturation = 1.0;
  captured_pixels p = render_paint(*panel_chrome_slider);
  EXPECT_EQ(p.at(178, 6), black);  // the knob's corner...
  EXPECT_EQ(p.at(23, 6), white);  // ...no guide without Ctrl
  {
    held_keys ctrl({VK_CONTROL});
    p = render_paint(*panel_chrome_slider);
  }
  EXPECT_EQ(p.at(23, 6), black);  // dotted guide on odd columns
  EXPECT_EQ(p.at(24, 6), white);
  EXPECT_EQ(p.at(23, 26), black);
  harness::expect_paint_hash("slider: Ctrl's dotted guide", p);
  {
    held_keys shift({VK_SHIFT});
    p = render_paint(*panel_chrome_slider);
  }
  EXPECT_EQ(p.at(23, 6), COLORREF(hls_to_color(23 * 36.0, 0.5, 1.0)));
  EXPECT_EQ(p.at(23, 25), COLORREF(hls_to_color(23 * 36.0, 0.5, 1.0)));
  harness::expect_paint_hash("slider: Shift's hues", p);
}

}  // namespace
