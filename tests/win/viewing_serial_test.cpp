// Looking at pictures through the real frame: fitting, moving the picture, the smooth
// reduced display, full screen, the slideshow and sending a file to the Recycle Bin.
#include "frame/U_tavelle_menu.h"
#include "frame/messages.h"
#include "support/document_fixtures.h"
#include "views/U_main_window.h"
#include "views/view_geometry.h"

namespace {

using namespace docfix;
using harness::captured_pixels;
using harness::frame_fixture;

constexpr COLORREF white = RGB(255, 255, 255);

// Holds keys down for GetKeyState while it lives.
class held_keys {
 public:
  // Starts from a copy of the thread's current keyboard state and sets the high bit 0x80, the bit
  // GetKeyState reports as down, for each listed key, so other keys keep whatever state they had.
  explicit held_keys(std::initializer_list<int> keys) {
    GetKeyboardState(saved_);
    BYTE state[256];
    std::copy(saved_, saved_ + 256, state);
    for (int k : keys) state[k] = 0x80;
    SetKeyboardState(state);
  }
  // Puts back the whole array saved at construction, so a key held by this object is released when
  // the scope ends and keys that were already down stay down.
  ~held_keys() { SetKeyboardState(saved_); }

 private:
  BYTE saved_[256];
};

// Sets the size and the 24-bit format before attaching the fast bitmap, then asks the colour
// function once per pixel. Colours are laid out as a COLORREF, with red in the low byte: 0xFF0000
// paints blue, as the halves helper and the red fill shown as blue further down rely on.
void fill(TBitmap& b, int w, int h, const std::function<uint32_t(int, int)>& colour) {
  b.SetSize(w, h);
  b.SetPixelFormat(pf24bit);
  TFast_bitmap fb;
  fb.attach(b);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) fb.set_pixel(x, y, colour(x, y));
}

// Each test starts and ends with a reset document, no pan, and fit, smooth display and every
// drawing aid off, so no zoom, pan or option carries into the next test.
class viewing : public frame_fixture {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    reset_document();
    picture_pan = view_pan{};
    always_fit = smooth_display = false;
    show_grid = show_frame = show_tiles = show_reticle = false;
  }
  void TearDown() override {
    // The slideshow is stopped and full screen left before the document is reset, so the frame's
    // layout is back to normal for the next test.
    if (window_main) {
      window_main->arreter_le_diaporama();
      window_main->quitter_le_plein_ecran();
    }
    always_fit = smooth_display = false;
    picture_pan = view_pan{};
    reset_document();
    frame_fixture::TearDown();
  }
  // The pixels are all written before note_picture_changed is called.
  static void use(int w, int h, const std::function<uint32_t(int, int)>& colour) {
    fill(*image_bitmap, w, h, colour);
    note_picture_changed();
  }
  // FALSE skips the repaint on the move; paint_view renders the view on demand instead.
  static void size_view(int w, int h) { MoveWindow(main_window->hwindow, 60, 0, w, h, FALSE); }
  static captured_pixels paint_view() { return harness::render_paint(*main_window); }
  // Commands, keys and characters go to the frame window, while mouse messages go to the image
  // view; an lParam of 1 is a repeat count of one.
  static void command(UINT id) { SendMessageW(window_main->hwindow, WM_COMMAND, id, 0); }
  static void key(UINT vk) { SendMessageW(window_main->hwindow, WM_KEYDOWN, vk, 1); }
  static void character(wchar_t c) { SendMessageW(window_main->hwindow, WM_CHAR, c, 1); }
  static void view_mouse(UINT msg, int x, int y, WPARAM keys = 0) {
    SendMessageW(main_window->hwindow, msg, keys, MAKELPARAM(x, y));
  }
  static RECT view_client() {
    RECT r;
    GetClientRect(main_window->hwindow, &r);
    return r;
  }
  // When the name holds no backslash, find_last_of gives npos and npos + 1 wraps to 0, so the
  // whole name is returned.
  std::wstring shown() const { return current_file_name.substr(current_file_name.find_last_of(L'\\') + 1); }
};

// Blue left half, red right half: where the picture is shows in its colours.
uint32_t halves(int x, int, int w) { return x < w / 2 ? 0xFF0000 : 0x0000FF; }

// ---- Fit --------------------------------------------------------------------------

TEST_F(viewing, fit_sets_the_zoom_that_shows_the_whole_picture_never_above_one) {
  size_view(1000, 700);
  // In a 1000 x 700 view, 4000 x 3000 gives 0.25 across and 0.2333 down, so the height decides:
  // 933 wide, left (1000 - 933) / 2 = 33. 3000 x 600 gives 0.333 across and 1.17 down, so the
  // width decides: 200 high, top 250. 300 x 200 would fit above 1, so zoom 1 centres it at 350,
  // 250.
  struct {
    int w, h;
    double zoom;
    RECT rect;
  } cases[] = {
      {4000, 3000, 700.0 / 3000, {33, 0, 967, 700}},  // larger: the height decides
      {3000, 600, 1000.0 / 3000, {0, 250, 1000, 450}},  // wider: the width decides
      {300, 200, 1.0, {350, 250, 650, 450}},            // smaller: its own size
  };
  for (const auto& c : cases) {
    use(c.w, c.h, [](int, int) { return 0x00FF00u; });
    // The zoom is set away from the expected value first, so each case shows that the command
    // itself sets it.
    zoom_coefficient = 0.5;
    command(cmd_ajuster);
    EXPECT_NEAR(zoom_coefficient, c.zoom, 1e-12) << c.w;
    const view_rect64 r = shown_picture_rect();
    EXPECT_EQ(r, (view_rect64{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom})) << c.w;
    const captured_pixels p = paint_view();
    // The first and last pixels inside the rectangle are green, and the pixels just left of it and
    // just above it are the white field.
    EXPECT_EQ(p.at(c.rect.left, c.rect.top), RGB(0, 255, 0)) << c.w;
    EXPECT_EQ(p.at(c.rect.right - 1, c.rect.bottom - 1), RGB(0, 255, 0)) << c.w;
    if (c.rect.left > 0) EXPECT_EQ(p.at(c.rect.left - 1, c.rect.top), white) << c.w;
    if (c.rect.top > 0) EXPECT_EQ(p.at(c.rect.left, c.rect.top - 1), white) << c.w;
  }
  // The "*" key does the same.
  use(4000, 3000, [](int, int) { return 0u; });
  // Zoom 2 differs from the fitted 0.2333, so the "*" key is seen to fit.
  zoom_coefficient = 2;
  character(L'*');
  EXPECT_NEAR(zoom_coefficient, 700.0 / 3000, 1e-12);
}

TEST_F(viewing, always_fit_fits_every_picture_that_comes_in_until_turned_off) {
  temp_folder folder{"viewing-fit"};
  TBitmap big, small;
  fill(big, 2000, 1000, [](int, int) { return 0x102030u; });
  fill(small, 100, 80, [](int, int) { return 0x302010u; });
  write_picture(folder.path(L"a.png"), big, PictureKind::png);
  write_picture(folder.path(L"b.png"), small, PictureKind::png);
  const RECT v = view_client();

  command(cmd_toujours_ajuster);
  // The menu item carries a check mark while the option is on.
  EXPECT_EQ(GetMenuState(window_main->un_menu, cmd_toujours_ajuster, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  window_main->Ouverture_d_une_image(folder.path(L"a.png").c_str());
  EXPECT_EQ(zoom_coefficient, fit_zoom(v.right, v.bottom, 2000, 1000));
  key(VK_NEXT);  // a folder step
  ASSERT_EQ(shown(), L"b.png");
  // The 100 x 80 picture fits at any zoom above 1, so fitting caps it at 1.0.
  EXPECT_EQ(zoom_coefficient, 1.0);

  command(cmd_toujours_ajuster);
  EXPECT_EQ(GetMenuState(window_main->un_menu, cmd_toujours_ajuster, MF_BYCOMMAND) & MF_CHECKED, 0u);
  zoom_coefficient = 0.7;
  key(VK_NEXT);
  // With the option off, a step through the folder keeps 0.7 instead of fitting again.
  EXPECT_EQ(zoom_coefficient, 0.7);  // as without the option: the zoom stays
}

// ---- Moving around --------------------------------------------------------------------

TEST_F(viewing, dragging_moves_a_large_picture_to_its_edges_and_no_further) {
  size_view(1000, 700);
  use(2000, 1500, [](int x, int) { return halves(x, 0, 2000); });
  zoom_coefficient = 1;
  // At zoom 1 a 2000 x 1500 picture centred in 1000 x 700 starts at (1000 - 2000) / 2 = -500 and
  // (700 - 1500) / 2 = -400.
  EXPECT_EQ(shown_picture_rect(), (view_rect64{-500, -400, 1500, 1100}));

  view_mouse(WM_LBUTTONDOWN, 500, 350, MK_LBUTTON);
  view_mouse(WM_MOUSEMOVE, 600, 400, MK_LBUTTON);
  // A drag of (100, 50) moves the picture by the same amount.
  EXPECT_EQ(shown_picture_rect(), (view_rect64{-400, -350, 1600, 1150}));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  view_mouse(WM_MOUSEMOVE, 5000, 5000, MK_LBUTTON);  // far beyond: the top-left corner shows
  view_mouse(WM_LBUTTONUP, 5000, 5000);
  // The drag is held at the edge, so the picture's top-left corner stops at the view's top-left
  // corner.
  EXPECT_EQ(shown_picture_rect(), (view_rect64{0, 0, 2000, 1500}));
  captured_pixels p = paint_view();
  EXPECT_EQ(p.at(0, 0), RGB(0, 0, 255));  // the picture's own corner, not the white field

  view_mouse(WM_LBUTTONDOWN, 500, 350, MK_LBUTTON);
  view_mouse(WM_MOUSEMOVE, -5000, -5000, MK_LBUTTON);
  view_mouse(WM_LBUTTONUP, -5000, -5000);
  // The other way the drag stops with the picture's bottom-right at the view's corner: 1000 - 2000
  // = -1000 and 700 - 1500 = -800.
  EXPECT_EQ(shown_picture_rect(), (view_rect64{-1000, -800, 1000, 700}));
  p = paint_view();
  EXPECT_EQ(p.at(999, 699), RGB(255, 0, 0));

  // A move after the button is up, or a Ctrl drag (the crop's), moves nothing.
  view_mouse(WM_MOUSEMOVE, 100, 100);
  // The rectangle is compared after the button comes up, so neither the plain move nor the Ctrl
  // drag may have moved it.
  view_mouse(WM_LBUTTONDOWN, 500, 350, MK_LBUTTON | MK_CONTROL);
  view_mouse(WM_MOUSEMOVE, 700, 450, MK_LBUTTON | MK_CONTROL);
  view_mouse(WM_LBUTTONUP, 700, 450);
  EXPECT_EQ(shown_picture_rect(), (view_rect64{-1000, -800, 1000, 700}));
}

TEST_F(viewing, a_picture_that_fits_does_not_move) {
  size_view(1000, 700);
  // At 0.5 the picture is 400 x 300 inside a 1000 x 700 view, so neither a drag nor Ctrl+Right
  // moves it.
  use(800, 600, [](int, int) { return 0u; });
  zoom_coefficient = 0.5;
  const view_rect64 before = shown_picture_rect();
  view_mouse(WM_LBUTTONDOWN, 500, 350, MK_LBUTTON);
  view_mouse(WM_MOUSEMOVE, 700, 450, MK_LBUTTON);
  view_mouse(WM_LBUTTONUP, 700, 450);
  {
    // Scoped so that Ctrl is up again before the checks.
    held_keys ctrl({VK_CONTROL});
    key(VK_RIGHT);
  }
  EXPECT_EQ(shown_picture_rect(), before);
  EXPECT_FALSE(picture_pan.moved);
}

TEST_F(viewing, ctrl_arrows_move_by_a_tenth_and_zoom_then_keeps_the_centre_point) {
  size_view(1000, 700);
  use(4000, 3000, [](int, int) { return 0u; });
  zoom_coefficient = 1;
  const view_rect64 centred = shown_picture_rect();
  {
    held_keys ctrl({VK_CONTROL});
    key(VK_RIGHT);
    key(VK_DOWN);
    key(VK_DOWN);
  }
  const view_rect64 moved = shown_picture_rect();
  // One press moves the picture by a tenth of the view: 1000 / 10 = 100 to the right, and twice
  // 700 / 10 = 70 = 140 down.
  EXPECT_EQ(moved.left - centred.left, 100);
  EXPECT_EQ(moved.top - centred.top, 140);
  // No file is open, so a step through the folder would have changed nothing here; the empty name
  // only shows that no picture was opened.
  EXPECT_EQ(current_file_name, L"") << "Ctrl+arrows are not the folder's keys";

  // Maps the view's centre (500, 350) to picture coordinates before and after a zoom step; they
  // must agree within one picture pixel.
  const picture_point before = view_to_picture(moved, 4000, 3000, 500, 350);
  character(L'+');
  const picture_point after = view_to_picture(shown_picture_rect(), 4000, 3000, 500, 350);
  EXPECT_NEAR(after.x, before.x, 1.0);
  EXPECT_NEAR(after.y, before.y, 1.0);

  // "Ajuster" centres it again.
  command(cmd_ajuster);
  // Fitting clears the pan, so the zoom steps that follow must give the same rectangle as the
  // centred placement at the new zoom.
  EXPECT_FALSE(picture_pan.moved);
  character(L'+');
  character(L'+');
  character(L'+');
  character(L'+');
  character(L'+');
  character(L'+');
  character(L'+');
  character(L'+');
  EXPECT_EQ(shown_picture_rect(),
            image_placement(1000, 700, 4000, 3000, zoom_coefficient));  // centred, as before any move
}

// ---- Smooth display -------------------------------------------------------------------

TEST_F(viewing, smooth_display_averages_below_zoom_one_and_keeps_sharp_squares_above) {
  size_view(400, 300);
  use(200, 160, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; });  // 1-pixel checkerboard
  zoom_coefficient = 0.5;
  // 200 x 160 at 0.5 is 100 x 80, centred in 400 x 300 at (400 - 100) / 2 = 150 and (300 - 80) / 2
  // = 110.
  const view_rect64 r = shown_picture_rect();  // (150, 110) to (250, 190)

  // Off (the default): rows and columns are dropped, so no grey appears.
  captured_pixels p = paint_view();
  // Sampled every seventh pixel: without smoothing each shown pixel is one picture pixel, so only
  // 0 or 255 can appear.
  for (int y = int(r.top); y < r.bottom; y += 7)
    for (int x = int(r.left); x < r.right; x += 7) {
      const int level = GetRValue(p.at(x, y));
      ASSERT_TRUE(level == 0 || level == 255) << x << "," << y;
    }

  command(cmd_affichage_lisse);
  EXPECT_EQ(GetMenuState(window_main->un_menu, cmd_affichage_lisse, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  p = paint_view();
  // With smoothing each shown pixel averages a 2 x 2 block of the checkerboard, two black and two
  // white, giving 128 within 2 in every channel.
  for (int y = int(r.top); y < r.bottom; ++y)
    for (int x = int(r.left); x < r.right; ++x) {
      const COLORREF c = p.at(x, y);
      ASSERT_NEAR(GetRValue(c), 128, 2) << x << "," << y;
      ASSERT_NEAR(GetGValue(c), 128, 2) << x << "," << y;
      ASSERT_NEAR(GetBValue(c), 128, 2) << x << "," << y;
    }
  EXPECT_EQ(p.at(int(r.left) - 1, int(r.top)), white);

  // An effect changes the picture in place: what is shown follows it (nothing stale is kept).
  use(200, 160, [](int, int) { return 0xFF0000u; });
  // (200, 150) is the middle of the picture rectangle. 0xFF0000 shows as blue, and its negative is
  // yellow (255, 255, 0).
  EXPECT_EQ(paint_view().at(200, 150), RGB(0, 0, 255));
  command(cmd_negatif);
  EXPECT_EQ(paint_view().at(200, 150), RGB(255, 255, 0));

  // At zoom 2 each picture pixel is a sharp 2 x 2 square.
  use(200, 160, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; });
  // At zoom 2 the picture is 400 x 320 in a 400 x 300 view, so it spans the width and runs 10 rows
  // past each edge.
  zoom_coefficient = 2;
  p = paint_view();
  const view_rect64 big = shown_picture_rect();
  for (int y = 0; y < 300; y += 2)
    for (int x = 0; x < 400; x += 2) {
      // Maps a view pixel back to the picture pixel it shows. The check of (x + 1, y + 1) tests
      // the other corner of the same 2 x 2 square.
      const int px = int((x - big.left) / 2), py = int((y - big.top) / 2);
      const COLORREF want = (px + py) % 2 ? white : RGB(0, 0, 0);
      ASSERT_EQ(p.at(x, y), want) << x << "," << y;
      ASSERT_EQ(p.at(x + 1, y + 1), want) << x << "," << y;
    }
  command(cmd_affichage_lisse);
  EXPECT_FALSE(smooth_display);
}

// ---- Full screen and slideshow ----------------------------------------------------------

struct window_layout {
  // A snapshot of the rectangles of the frame, the image view, the tool bar, the status bar, the
  // panel and the slider, together with the frame's menu handle and style, so that a return from
  // full screen can be compared exactly.
  RECT frame, view, tools, state, panel, slider;
  HMENU menu;
  LONG_PTR style;
  bool operator==(const window_layout& o) const {
    return EqualRect(&frame, &o.frame) && EqualRect(&view, &o.view) && EqualRect(&tools, &o.tools) &&
           EqualRect(&state, &o.state) && EqualRect(&panel, &o.panel) && EqualRect(&slider, &o.slider) &&
           menu == o.menu && style == o.style;
  }
};
window_layout layout_now() {
  // panel_chrominance and panel_chrome_slider are read through TWinbase* to reach their hwindow.
  auto rect = [](TWinbase* w) {
    RECT r{};
    GetWindowRect(w->hwindow, &r);
    return r;
  };
  return {rect(window_main),
          rect(main_window),
          rect(tool_window),
          rect(state_window),
          rect(reinterpret_cast<TWinbase*>(panel_chrominance)),
          rect(reinterpret_cast<TWinbase*>(panel_chrome_slider)),
          GetMenu(window_main->hwindow),
          GetWindowLongPtrW(window_main->hwindow, GWL_STYLE)};
}

TEST_F(viewing, full_screen_shows_the_picture_alone_fitted_and_returns_exactly) {
  // Shows the frame and lets the queue settle before the snapshot, so the layout compared later is
  // the one really on screen.
  ShowWindow(window_main->hwindow, SW_SHOW);
  harness::pump_until_idle();
  use(4000, 3000, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; });
  zoom_coefficient = 0.5;
  const window_layout before = layout_now();
  ASSERT_NE(before.menu, nullptr);

  // Enters by F11 or Enter and leaves by Escape or by the same key: four rounds, each checked
  // against the first snapshot.
  for (UINT in_key : {UINT(VK_F11), UINT(VK_RETURN)}) {
    for (UINT out_key : {UINT(VK_ESCAPE), in_key}) {
      key(in_key);
      harness::pump_until_idle();
      ASSERT_TRUE(window_main->full_screen);
      MONITORINFO m{};
      m.cbSize = sizeof m;
      GetMonitorInfoW(MonitorFromWindow(window_main->hwindow, MONITOR_DEFAULTTONEAREST), &m);
      RECT frame;
      GetWindowRect(window_main->hwindow, &frame);
      // In full screen the frame covers the whole monitor, with no menu and no tool bar or status
      // bar.
      EXPECT_TRUE(EqualRect(&frame, &m.rcMonitor));
      EXPECT_EQ(GetMenu(window_main->hwindow), nullptr);
      EXPECT_FALSE(IsWindowVisible(tool_window->hwindow));
      EXPECT_FALSE(IsWindowVisible(state_window->hwindow));
      const RECT v = view_client();
      EXPECT_EQ(v.right, m.rcMonitor.right - m.rcMonitor.left);
      EXPECT_EQ(zoom_coefficient, fit_zoom(v.right, v.bottom, 4000, 3000));
      EXPECT_TRUE(view_draws_smoothly());
      const captured_pixels p = paint_view();
      const view_rect64 r = shown_picture_rect();
      // The centre pixel is the smoothed checkerboard, about 128. The pixels just outside the
      // picture are black, where the window shows white.
      EXPECT_NEAR(GetRValue(p.at(int(r.left + r.right) / 2, int(r.top + r.bottom) / 2)), 128, 2);
      if (r.left > 0) EXPECT_EQ(p.at(int(r.left) - 1, int(r.top)), RGB(0, 0, 0));  // on black
      if (r.top > 0) EXPECT_EQ(p.at(int(r.left), int(r.top) - 1), RGB(0, 0, 0));

      key(out_key);
      harness::pump_until_idle();
      EXPECT_FALSE(window_main->full_screen);
      // The layout, the 0.5 zoom and the plain drawing all come back exactly as they were.
      EXPECT_TRUE(layout_now() == before) << in_key << " " << out_key;
      EXPECT_TRUE(IsWindowVisible(tool_window->hwindow));
      EXPECT_EQ(zoom_coefficient, 0.5);
      EXPECT_FALSE(view_draws_smoothly());
    }
  }
  // Échap in the window does nothing.
  key(VK_ESCAPE);
  EXPECT_TRUE(layout_now() == before);
}

TEST_F(viewing, slideshow_steps_through_the_folder_and_any_other_key_stops_it) {
  temp_folder folder{"viewing-show"};
  TBitmap b;
  for (int i = 1; i <= 3; ++i) {
    // The pictures are 10, 20 and 30 pixels wide, one per file.
    fill(b, 10 * i, 10, [](int, int) { return 0x405060u; });
    write_picture(folder.path(L"p" + std::to_wstring(i) + L".png"), b, PictureKind::png);
  }
  ShowWindow(window_main->hwindow, SW_SHOW);
  window_main->Ouverture_d_une_image(folder.path(L"p1.png").c_str());
  const window_layout before = layout_now();

  key(VK_F5);
  ASSERT_TRUE(window_main->slideshow);
  EXPECT_TRUE(window_main->full_screen);
  EXPECT_EQ(window_main->slideshow_interval_ms, 4000u);
  // Sends the slideshow's timer message directly, so each step happens at once instead of after
  // the interval.
  auto tick = [] { SendMessageW(window_main->hwindow, WM_TIMER, slideshow_timer_id, 0); };
  tick();
  EXPECT_EQ(shown(), L"p2.png");
  tick();
  EXPECT_EQ(shown(), L"p3.png");
  tick();
  EXPECT_EQ(shown(), L"p1.png");  // round the folder
  const double zoom = zoom_coefficient;

  // While the show runs, "+" adds 1000 ms and "-" takes off 1000 ms: 4000 to 5000, then 3000. The
  // zoom stays as it was.
  character(L'+');
  EXPECT_EQ(window_main->slideshow_interval_ms, 5000u);
  character(L'-');
  character(L'-');
  EXPECT_EQ(window_main->slideshow_interval_ms, 3000u);
  EXPECT_EQ(zoom_coefficient, zoom) << "+ and - are the interval's while the show runs";
  ASSERT_TRUE(window_main->slideshow);

  // Space stops the show and leaves the full screen it entered, restoring the layout exactly.
  key(VK_SPACE);
  EXPECT_FALSE(window_main->slideshow);
  EXPECT_FALSE(window_main->full_screen);
  EXPECT_TRUE(layout_now() == before);
  tick();
  EXPECT_EQ(shown(), L"p1.png") << "a stopped show does not step";

  // A click stops it as well; started from full screen, it leaves full screen on.
  key(VK_F11);
  command(cmd_diaporama);
  ASSERT_TRUE(window_main->slideshow);
  view_mouse(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  view_mouse(WM_LBUTTONUP, 10, 10);
  EXPECT_FALSE(window_main->slideshow);
  EXPECT_TRUE(window_main->full_screen);
  key(VK_ESCAPE);
  EXPECT_TRUE(layout_now() == before);
}

// ---- Recycle Bin ----------------------------------------------------------------------

// Wine's Recycle Bin is the desktop's trash folder; it takes files only once that exists.
std::wstring trash_folder() {
  wchar_t home[MAX_PATH] = L"";
  // Reads HOME into the buffer and falls back to /root when it comes back empty.
  GetEnvironmentVariableW(L"HOME", home, MAX_PATH);
  std::string unix_home = wide_to_utf8(home);
  if (unix_home.empty()) unix_home = "/root";
  std::wstring path = harness::windows_path(unix_home);
  // Creates one level at a time, since CreateDirectoryW makes only the last part of a path. A
  // level that already exists is simply left as it is.
  for (const wchar_t* part : {L"\\.local", L"\\share", L"\\Trash"}) {
    path += part;
    CreateDirectoryW(path.c_str(), nullptr);
  }
  // Makes the files and info folders of the desktop trash layout: the file goes into one and its
  // .trashinfo record into the other.
  CreateDirectoryW((path + L"\\files").c_str(), nullptr);
  CreateDirectoryW((path + L"\\info").c_str(), nullptr);
  return path;
}
std::wstring trashed_file(const std::wstring& name) { return trash_folder() + L"\\files\\" + name; }
// Removes both the trashed file and its .trashinfo record, so no run leaves either behind.
void empty_trash_of(const std::wstring& name) {
  DeleteFileW(trashed_file(name).c_str());
  DeleteFileW((trash_folder() + L"\\info\\" + name + L".trashinfo").c_str());
}

TEST_F(viewing, delete_asks_then_sends_the_file_to_the_recycle_bin_and_shows_the_next) {
  temp_folder folder{"viewing-bin"};
  // The trash folder is made before anything is deleted, so the Recycle Bin can take the file.
  trash_folder();
  // The process id makes the name unique, so a file left in the trash by another run cannot be
  // mistaken for this one.
  const std::wstring doomed = L"cull-" + std::to_wstring(GetCurrentProcessId()) + L"-b.png";
  TBitmap b;
  // The widths 11, 12 and 13 tell which of the three pictures is shown.
  fill(b, 11, 5, [](int, int) { return 1u; });
  write_picture(folder.path(L"a.png"), b, PictureKind::png);
  fill(b, 12, 5, [](int, int) { return 2u; });
  write_picture(folder.path(doomed), b, PictureKind::png);
  fill(b, 13, 5, [](int, int) { return 3u; });
  write_picture(folder.path(L"zz.png"), b, PictureKind::png);
  window_main->Ouverture_d_une_image(folder.path(doomed).c_str());
  ASSERT_EQ(shown(), doomed);

  // Non and Annuler leave the file and the picture as they are.
  for (int answer : {IDNO, IDCANCEL}) {
    harness::dialog_answerer asked({harness::dialog_action::button(answer)});
    key(VK_DELETE);
    ASSERT_EQ(asked.answered(), 1);
    EXPECT_TRUE(shows(asked.seen()[0].texts, L"Mettre « " + current_file_name + L" » à la corbeille ?"));
    EXPECT_TRUE(file_exists(folder.path(doomed)));
    EXPECT_EQ(shown(), doomed);
  }

  {
    harness::dialog_answerer asked({harness::dialog_action::button(IDYES)});
    command(cmd_corbeille);
    EXPECT_EQ(asked.answered(), 1);
  }
  EXPECT_FALSE(file_exists(folder.path(doomed)));
  EXPECT_TRUE(file_exists(trashed_file(doomed))) << "in wine's trash";
  empty_trash_of(doomed);
  // zz.png sorts after the deleted name, so it is the next picture; its width of 13 confirms that
  // it was loaded.
  EXPECT_EQ(shown(), L"zz.png");  // the next picture of the folder
  EXPECT_EQ(image_bitmap->Width(), 13);
  EXPECT_FALSE(picture_modified);
}

TEST_F(viewing, delete_asks_about_a_changed_picture_first_and_stops_on_annuler) {
  temp_folder folder{"viewing-bin-changed"};
  trash_folder();
  TBitmap b;
  fill(b, 11, 5, [](int, int) { return 1u; });
  write_picture(folder.path(L"a.png"), b, PictureKind::png);
  window_main->Ouverture_d_une_image(folder.path(L"a.png").c_str());
  // The negative marks the picture as changed, so Delete asks to save it before anything else.
  command(cmd_negatif);
  ASSERT_TRUE(picture_modified);
  {
    // Cancel on the save question ends the delete before any Recycle Bin question is asked.
    harness::dialog_answerer asked({harness::dialog_action::button(IDCANCEL)});
    key(VK_DELETE);
    ASSERT_EQ(asked.answered(), 1);
    EXPECT_TRUE(shows(asked.seen()[0].texts, save_question_text(current_file_name)));
  }
  EXPECT_TRUE(file_exists(folder.path(L"a.png")));
  EXPECT_TRUE(picture_modified);

  // The only picture gone: a blank picture in no file.
  {
    // No to saving, then Yes to the Recycle Bin: two dialogs in that order.
    harness::dialog_answerer asked({harness::dialog_action::button(IDNO), harness::dialog_action::button(IDYES)});
    key(VK_DELETE);
    EXPECT_EQ(asked.answered(), 2);
  }
  EXPECT_FALSE(file_exists(folder.path(L"a.png")));
  empty_trash_of(L"a.png");
  EXPECT_TRUE(current_file_name.empty());
  // With no file, the title is the bare program name.
  EXPECT_EQ(window_title(window_main->hwindow), L"Ondrelle");
  EXPECT_FALSE(picture_modified);
  // "Annuler" brings back the picture that was shown, as after "Nouveau"; the negative
  // is never undone on the blank picture.
  const int blank_width = image_bitmap->Width();
  ASSERT_NE(blank_width, 11);
  command(cmd_annuler);
  EXPECT_EQ(image_bitmap->Width(), 11);
  command(cmd_retablir);
  EXPECT_EQ(image_bitmap->Width(), blank_width);
  // The first byte of the first row is 255, as in a white picture.
  EXPECT_EQ(image_bitmap->ScanLine(0)[0], 255) << "the blank picture, white";

  // A picture in no file has nothing to send.
  harness::dialog_answerer none({harness::dialog_action::button(IDYES)});
  key(VK_DELETE);
  // Leaves 300 ms for a dialog to show; none may appear when no file is open.
  harness::pump_for(300);
  EXPECT_EQ(none.answered(), 0);
}

// ---- Read ahead ----------------------------------------------------------------------

// The read-ahead is asked for once the new picture is painted and the queue is empty.
void read_ahead_done() {
  // Pumps 50 ms so the new picture paints and the read-ahead request is made, then waits for it to
  // finish.
  harness::pump_for(50);
  wait_for_read_ahead();
}

TEST_F(viewing, the_neighbours_are_read_ahead_and_a_file_changed_since_is_read_again) {
  temp_folder folder{"viewing-ahead"};
  TBitmap b;
  for (int i = 0; i < 6; ++i) {
    fill(b, 11 + i, 5, [i](int, int) { return uint32_t(i); });
    write_picture(folder.path(std::wstring(1, wchar_t(L'a' + i)) + L".png"), b, PictureKind::png);
  }
  window_main->Ouverture_d_une_image(folder.path(L"b.png").c_str());
  read_ahead_done();
  // b's neighbours are a and c, so exactly two pictures are held.
  EXPECT_EQ(pictures_read_ahead(), 2u);  // c and a

  // c changes on disk after it was read ahead: the key shows the file as it is now.
  fill(b, 40, 5, [](int, int) { return 9u; });
  // Rewrites c, now 40 wide, after it was read ahead.
  write_picture(folder.path(L"c.png"), b, PictureKind::png);
  const unsigned long taken = pictures_taken_ahead();
  key(VK_NEXT);
  ASSERT_EQ(shown(), L"c.png");
  EXPECT_EQ(image_bitmap->Width(), 40);
  // The taken count stays the same because the stale copy is not used: the file is read again.
  EXPECT_EQ(pictures_taken_ahead(), taken);

  // d was read ahead while c was shown: Page Down takes it; Page Up takes c back.
  read_ahead_done();
  key(VK_NEXT);
  ASSERT_EQ(shown(), L"d.png");
  EXPECT_EQ(image_bitmap->Width(), 14);
  // d was read ahead while c was shown, so Page Down uses it and the count goes up by one.
  EXPECT_EQ(pictures_taken_ahead(), taken + 1);
  read_ahead_done();
  key(VK_PRIOR);
  EXPECT_EQ(shown(), L"c.png");
  EXPECT_EQ(image_bitmap->Width(), 40);
  // c, read again after the rewrite, is taken on Page Up, so the count is two above the start.
  EXPECT_EQ(pictures_taken_ahead(), taken + 2);

  // Round and round: never more than two held.
  for (int i = 0; i < 20; ++i) {
    key(VK_NEXT);
    // Pumps 20 ms only on every third step, so most steps arrive before the read-ahead has run.
    harness::pump_for(i % 3 ? 0 : 20);
    EXPECT_LE(pictures_read_ahead(), 2u);
  }
  read_ahead_done();
  EXPECT_EQ(pictures_read_ahead(), 2u);
  // A new picture is in no file: what was read ahead is dropped at once.
  SendMessageW(window_main->hwindow, WM_COMMAND, cmd_nouveau, 0);  // "Nouveau"
  EXPECT_EQ(pictures_read_ahead(), 0u);
  read_ahead_done();
  EXPECT_EQ(pictures_read_ahead(), 0u);
}

}  // namespace
