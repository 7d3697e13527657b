// The image view, the status bar and the tool bar. What they decide lives in
// view_geometry; here it is drawn and wired to the messages.
#include "views/U_main_window.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <windowsx.h>

#include "frame/U_tavelle.h"
#include "framework/gdi_raii.h"
#include "image/animation.h"
#include "image/document.h"
#include "image/picture_file.h"
#include "image/pixel_store.h"
#include "image/rounding.h"
#include "views/display_colour.h"
#include "views/ui_scale.h"
#include "views/utile_win.h"
#include "views/view_geometry.h"
#include "views/view_scaling.h"

namespace {

// The cursor in a window's client coordinates, wherever it is on the screen.
POINT cursor_in(HWND window) {
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  return p;
}

void text_at(HDC dc, int x, int y, const std::wstring& text) { TextOutW(dc, x, y, text.c_str(), int(text.size())); }

SIZE text_extent(HDC dc, const std::wstring& text) {
  SIZE s{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &s);
  return s;
}

// Heights at 96 DPI, drawn at the frame's DPI.
gdi_object<HFONT> state_font(int height) {
  const LOGFONTW lf = fill_logfont(ui_px(height), L"Calibri");
  return gdi_object<HFONT>(CreateFontIndirectW(&lf));
}

// Top-down rows of 32-bit pixels onto the visible part of the view.
void draw_pixels(HDC dc, const view_box& v, const uint32_t* pixels) {
  const int vw = v.right - v.left, vh = v.bottom - v.top;
  const std::vector<uint8_t> info = dib_info_bytes(vw, -vh, pf32bit, {});  // top-down rows
  SetDIBitsToDevice(dc, v.left, v.top, DWORD(vw), DWORD(vh), 0, 0, 0, UINT(vh), pixels,
                    reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
}

// The picture into its rectangle, nearest pixel (the effect of StretchBlt in COLORONCOLOR).
// 24- and 32-bit pictures, the usual ones, are sampled here over the visible part only:
// the cost stays that of the client area at every zoom, and GDI never sees a coordinate
// beyond it. Other formats (a BMP file just opened) go through StretchBlt over the
// visible picture pixels.
void draw_picture(HDC dc, HDC reference, const TBitmap& picture, const view_rect64& image, int cw, int ch) {
  const int W = picture.Width(), H = picture.Height();
  if (scale_nearest_reads(picture)) {
    const view_box v = visible_part(image, cw, ch);
    const int vw = v.right - v.left, vh = v.bottom - v.top;
    if (vw <= 0 || vh <= 0 || W <= 0 || H <= 0) return;
    // Kept from paint to paint: a new buffer each time would pay for fresh memory pages.
    static std::vector<uint32_t> pixels;
    if (pixels.size() < size_t(vw) * size_t(vh)) pixels.resize(size_t(vw) * size_t(vh));
    if (!scale_nearest(picture, image, v, pixels.data())) return;
    draw_pixels(dc, v, pixels.data());
    return;
  }
  const stretch_plan plan = plan_image_stretch(image, W, H, cw, ch);
  if (!plan.draw || !picture.Handle()) return;
  compatible_dc source(reference);
  gdi_select keep(source.get(), static_cast<HBITMAP>(picture.Handle()));
  StretchBlt(dc, plan.dst_x, plan.dst_y, plan.dst_w, plan.dst_h, source.get(), plan.src_x, plan.src_y, plan.src_w,
             plan.src_h, SRCCOPY);
}

// The selection: a dashed outline, black dashes over white so that it shows on any
// picture, with its eight handles as small white squares outlined in black.
void draw_selection(HDC dc, const view_rect64& r, int cw, int ch) {
  const int left = clamp_to_view(r.left, cw), right = clamp_to_view(r.right, cw);
  const int top = clamp_to_view(r.top, ch), bottom = clamp_to_view(r.bottom, ch);
  gdi_object<HPEN> dashes(CreatePen(PS_DASH, 1, RGB(0, 0, 0)));
  {
    gdi_select pen(dc, dashes.get());
    gdi_select brush(dc, GetStockObject(NULL_BRUSH));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    Rectangle(dc, left, top, right, bottom);
  }
  const int g = ui_px(selection_grip);
  const int xs[] = {left, (left + right) / 2, right - 1}, ys[] = {top, (top + bottom) / 2, bottom - 1};
  gdi_select pen(dc, GetStockObject(BLACK_PEN));
  gdi_select brush(dc, GetStockObject(WHITE_BRUSH));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != 1 || j != 1) Rectangle(dc, xs[i] - g, ys[j] - g, xs[i] + g + 1, ys[j] + g + 1);
}

// Where the view shows the picture now.
view_rect64 picture_on_screen(HWND view) {
  const RECT c = client_rect(view);
  return image_placement(c.right, c.bottom, image_bitmap->Width(), image_bitmap->Height(), zoom_coefficient,
                         picture_pan);
}

void selection_shown_again() {
  if (main_window) InvalidateRect(main_window->hwindow, nullptr, FALSE);
  if (state_window) InvalidateRect(state_window->hwindow, nullptr, FALSE);
}

// The picture reduced by area averaging, prepared once per picture and shown size and
// kept until either changes: paints (ten a second with the reticle) only copy from it.
struct smooth_picture {
  const TBitmap* picture = nullptr;
  uint64_t generation = 0;
  int64_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

const smooth_picture* prepared_smooth(const TBitmap& picture, const view_rect64& image) {
  static smooth_picture kept;
  const int64_t w = image.width(), h = image.height();
  if (w <= 0 || h <= 0 || w > picture.Width() || h > picture.Height()) return nullptr;
  if (kept.picture != &picture || kept.generation != picture_generation || kept.width != w || kept.height != h) {
    kept.picture = nullptr;
    try {
      if (!scale_area_average(picture, int32_t(w), int32_t(h), kept.pixels)) return nullptr;
    } catch (const std::bad_alloc&) {
      kept.pixels = {};
      return nullptr;  // shown as usual
    }
    kept.picture = &picture;
    kept.generation = picture_generation;
    kept.width = w;
    kept.height = h;
  }
  return &kept;
}

// The visible part of the prepared picture copied out, then drawn as draw_picture does.
bool draw_smooth(HDC dc, const TBitmap& picture, const view_rect64& image, int cw, int ch) {
  const smooth_picture* smooth = prepared_smooth(picture, image);
  if (!smooth) return false;
  const view_box v = visible_part(image, cw, ch);
  const int vw = v.right - v.left, vh = v.bottom - v.top;
  if (vw <= 0 || vh <= 0) return true;
  static std::vector<uint32_t> pixels;
  if (pixels.size() < size_t(vw) * size_t(vh)) pixels.resize(size_t(vw) * size_t(vh));
  for (int y = 0; y < vh; ++y)
    std::memcpy(pixels.data() + size_t(y) * size_t(vw),
                smooth->pixels.data() + size_t(v.top + y - image.top) * size_t(smooth->width) + size_t(v.left - image.left),
                size_t(vw) * 4);
  const std::vector<uint8_t> info = dib_info_bytes(vw, -vh, pf32bit, {});
  SetDIBitsToDevice(dc, v.left, v.top, DWORD(vw), DWORD(vh), 0, 0, 0, UINT(vh), pixels.data(),
                    reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
  return true;
}

}  // namespace

bool view_draws_smoothly() {
  return (smooth_display || (window_main && window_main->full_screen)) && zoom_coefficient < 1.0;
}

view_rect64 shown_picture_rect() {
  if (!main_window || !image_bitmap) return {};
  const RECT client = client_rect(main_window->hwindow);
  return image_placement(client.right, client.bottom, image_bitmap->Width(), image_bitmap->Height(),
                         zoom_coefficient, picture_pan);
}

// ---- Image view ---------------------------------------------------------------------

Tmain_window* Tmain_window::Create(TWinbase* un_parent) {
  auto* view = new Tmain_window;
  view->create(un_parent, L"Tavelle_Main_Window", 0, 0, 0, 0);
  // The first picture: blank, the size of the frame's client area. The frame's own
  // "new picture" cannot serve here: the frame object is not published yet.
  if (!image_bitmap) {
    const RECT r = un_parent ? client_rect(un_parent->hwindow) : RECT{};
    const auto* frame = dynamic_cast<const Twindow_Main*>(un_parent);
    const picture_size size = frame ? frame->new_picture_size() : blank_picture_size(r.right, r.bottom, {}, {1, 1});
    new_blank_picture(image_bitmap, size.width, size.height);
    zoom_coefficient = 0.5;
  }
  // An animation opened from the command line, before the view existed, plays from now.
  view->start_playing();
  return view;
}

DWORD Tmain_window::Getstyle() { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN; }
const wchar_t* Tmain_window::GetClassName() { return L"Tavelle_Main_Window"; }
void Tmain_window::Setupwindow() {}

// Background, picture, frame, grid, reticle, all off screen, then one copy.
void Tmain_window::Paint(HDC PaintDC, PAINTSTRUCT&) {
  // A command changed the picture while the animation was stopped: its frames are let go
  // now rather than at a tick that will not come.
  if (shown_animation.frames && !animation_shown()) drop_animation();
  const RECT client = client_rect(hwindow);
  const int cw = client.right, ch = client.bottom;
  if (cw <= 0 || ch <= 0) return;
  memory_dc off(PaintDC, cw, ch);
  const HDC dc = off.dc();
  SetStretchBltMode(dc, COLORONCOLOR);

  {
    // Full screen shows the picture alone, on black.
    const bool black = window_main && window_main->full_screen;
    gdi_object<HBRUSH> field(CreateSolidBrush(black ? RGB(0, 0, 0) : RGB(255, 255, 255)));
    gdi_select brush(dc, field.get());
    gdi_select pen(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, -1, -1, cw + 1, ch + 1);
  }

  if (image_bitmap) {
    const int W = image_bitmap->Width(), H = image_bitmap->Height();
    const view_rect64 image = image_placement(cw, ch, W, H, zoom_coefficient, picture_pan);
    // A picture with a colour profile: only what shows is converted, unless the drawing
    // needs the whole picture.
    const bool whole = view_draws_smoothly() || !scale_nearest_reads(*image_bitmap);
    const view_box visible = visible_part(image, cw, ch);
    const shown_part part = whole ? shown_part{} : converted_visible_part(hwindow, image, visible);
    if (part.converted) {
      if (part.pixels) draw_pixels(dc, visible, part.pixels);
    } else {
      const TBitmap& shown = displayed_picture(hwindow);
      if (!view_draws_smoothly() || !draw_smooth(dc, shown, image, cw, ch)) draw_picture(dc, PaintDC, shown, image, cw, ch);
    }

    // Coordinates far outside the view are brought back to just outside it: what shows
    // is the same, and GDI keeps to 32-bit coordinates.
    const int left = clamp_to_view(image.left, cw), right = clamp_to_view(image.right, cw);
    const int top = clamp_to_view(image.top, ch), bottom = clamp_to_view(image.bottom, ch);
    if (show_frame && frame_is_drawn(W, H, zoom_coefficient, cw) && image.width() > 0 && image.height() > 0) {
      gdi_object<HPEN> red(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
      gdi_select pen(dc, red.get());
      gdi_select brush(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, left, top, right, bottom);
    }
    if (show_grid) {
      const grid_lines_t grid = grid_lines(image, show_tiles, -1, cw, -1, ch);
      gdi_object<HPEN> magenta(CreatePen(PS_SOLID, 1, RGB(255, 0, 255)));
      gdi_object<HPEN> cyan(CreatePen(PS_SOLID, 1, RGB(0, 255, 255)));
      {
        gdi_select pen(dc, magenta.get());
        for (int64_t x : grid.xs) {
          MoveToEx(dc, int(x), top, nullptr);
          LineTo(dc, int(x), bottom);
        }
      }
      gdi_select pen(dc, cyan.get());
      for (int64_t y : grid.ys) {
        MoveToEx(dc, left, int(y), nullptr);
        LineTo(dc, right, int(y));
      }
    }
    const picture_rect selected = clip_selection(picture_selection, W, H);
    if (!selected.empty()) draw_selection(dc, selection_on_screen(image, W, H, selected), cw, ch);
  }

  if (show_reticle) {
    const POINT p = cursor_in(hwindow);
    gdi_object<HPEN> red(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
    gdi_select pen(dc, red.get());
    MoveToEx(dc, p.x, 0, nullptr);
    LineTo(dc, p.x, ch);
    MoveToEx(dc, 0, p.y, nullptr);
    LineTo(dc, cw, p.y);
  }

  BitBlt(PaintDC, 0, 0, cw, ch, dc, 0, 0, SRCCOPY);
}

void Tmain_window::WMMOUSEWHEEL(TMessage& Msg, view_wheel_t) {
  const view_wheel_action action =
      view_wheel(zoom_coefficient, wheel_delta(Msg.WParam), key_down(VK_SHIFT), key_down(VK_CONTROL));
  if (action.rotate) {
    if (window_main) window_main->Rotation_dans_ce_sens(action.degrees);
    return;
  }
  zoom_coefficient = action.zoom;
  InvalidateRect(hwindow, nullptr, FALSE);
  UpdateWindow(hwindow);
}

void Tmain_window::start_selection(TMessage& Msg) {
  if (!image_bitmap || image_bitmap->Width() <= 0 || image_bitmap->Height() <= 0) return;
  const int W = image_bitmap->Width(), H = image_bitmap->Height();
  const view_rect64 image = picture_on_screen(hwindow);
  const int x = GET_X_LPARAM(Msg.LParam), y = GET_Y_LPARAM(Msg.LParam);
  const picture_rect current = clip_selection(picture_selection, W, H);
  drag_.part = current.empty() ? selection_part::none
                               : selection_part_at(selection_on_screen(image, W, H, current), x, y,
                                                   ui_px(selection_grip) + 1);
  drag_.start = picture_pixel_at(image, W, H, x, y);
  drag_.before = current;
  drag_from_ = {x, y};
  dragging_ = true;
  drag_moved_ = false;
  SetCapture(hwindow);
}

void Tmain_window::move_selection(TMessage& Msg) {
  if (!image_bitmap) return;
  const int W = image_bitmap->Width(), H = image_bitmap->Height();
  const int x = GET_X_LPARAM(Msg.LParam), y = GET_Y_LPARAM(Msg.LParam);
  // Any move on screen makes a drag, even within one picture pixel: that pixel is selected.
  if (x != drag_from_.x || y != drag_from_.y) drag_moved_ = true;
  const picture_pixel now = picture_pixel_at(picture_on_screen(hwindow), W, H, x, y);
  if (!drag_moved_) return;
  const picture_rect next = drag_selection(drag_, now, W, H);
  if (next == picture_selection) return;
  picture_selection = next;
  selection_shown_again();
}

void Tmain_window::end_selection(TMessage& Msg) {
  if (!dragging_) return;
  move_selection(Msg);  // the release's own position counts
  dragging_ = false;
  ReleaseCapture();
  // A click that drew nothing drops the selection, as clicking beside it does elsewhere.
  if (!drag_moved_ && drag_.part == selection_part::none && !picture_selection.empty()) {
    picture_selection = {};
    selection_shown_again();
  }
}

// Plain left drag moves a picture larger than the view (Ctrl and the right button are
// the crop selection's); the hand shows while it can move.
namespace {
bool picture_movable_in(HWND view) {
  if (!image_bitmap) return false;
  const RECT client = client_rect(view);
  return picture_can_move(client.right, client.bottom, image_bitmap->Width(), image_bitmap->Height(),
                          zoom_coefficient);
}
void show_hand() { SetCursor(LoadCursorW(nullptr, IDC_HAND)); }
}  // namespace

void Tmain_window::WMLBUTTONDOWN(TMessage& Msg) {
  if (window_main && window_main->slideshow) {
    window_main->arreter_le_diaporama();
    return;
  }
  if (Msg.WParam & MK_CONTROL) {
    start_selection(Msg);
    return;
  }
  if (!picture_movable_in(hwindow)) return;
  dragging = true;
  drag_x = lparam_x_signed(Msg.LParam);
  drag_y = lparam_y_signed(Msg.LParam);
  SetCapture(hwindow);
  show_hand();
}

void Tmain_window::WMMousemove(TMessage& Msg) {
  if (dragging_) {
    move_selection(Msg);
    return;
  }
  if (!dragging) {
    if (picture_movable_in(hwindow)) show_hand();
    return;
  }
  const int x = lparam_x_signed(Msg.LParam), y = lparam_y_signed(Msg.LParam);
  show_hand();
  if (x == drag_x && y == drag_y) return;
  move_picture_by(x - drag_x, y - drag_y);
  drag_x = x;
  drag_y = y;
}

void Tmain_window::WMLBUTTONUP(TMessage& Msg) {
  if (dragging_) {
    end_selection(Msg);
    return;
  }
  if (!dragging) return;
  dragging = false;
  ReleaseCapture();
}

void Tmain_window::WMRButtonDown(TMessage& Msg) {
  if (window_main && window_main->slideshow) {
    window_main->arreter_le_diaporama();
    return;
  }
  start_selection(Msg);
}
void Tmain_window::WMRBUTTONUP(TMessage& Msg) { end_selection(Msg); }

void Tmain_window::move_picture_by(int64_t dx, int64_t dy) {
  if (!image_bitmap) return;
  const RECT client = client_rect(hwindow);
  picture_pan = pan_moved_by(picture_pan, dx, dy, client.right, client.bottom, image_bitmap->Width(),
                             image_bitmap->Height(), zoom_coefficient);
  InvalidateRect(hwindow, nullptr, FALSE);
  UpdateWindow(hwindow);
}

// ---- Status bar ---------------------------------------------------------------------

Tstate_window* Tstate_window::Create(TWinbase* un_parent) {
  auto* bar = new Tstate_window;
  bar->create(un_parent, L"Tavelle_state", 0, 0, 0, 0);
  bar->timer = 0;
  return bar;
}

DWORD Tstate_window::Getstyle() { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER; }
const wchar_t* Tstate_window::GetClassName() { return L"Tavelle_state"; }

void Tstate_window::Setupwindow() {
  TWinbase::Setupwindow();
  SetTimer(hwindow, 1, 100, nullptr);
}

void Tstate_window::WMTIMER(TMessage&) {
  if (status_tick(timer)) InvalidateRect(hwindow, nullptr, FALSE);
  if (show_reticle && main_window) {
    InvalidateRect(main_window->hwindow, nullptr, FALSE);
    UpdateWindow(main_window->hwindow);
  }
}

void Tstate_window::Paint(HDC PaintDC, PAINTSTRUCT&) {
  const RECT client = client_rect(hwindow);
  {
    gdi_object<HBRUSH> white(CreateSolidBrush(RGB(255, 255, 255)));
    gdi_select brush(PaintDC, white.get());
    Rectangle(PaintDC, -1, -1, client.right + 1, client.bottom + 1);
  }
  SetBkMode(PaintDC, TRANSPARENT);

  // Each text is measured in its own font first, and placed from the widths.
  std::wstring position;
  if (main_window) {
    const POINT p = cursor_in(main_window->hwindow);
    position = position_text(p.x, p.y);
  }
  const std::wstring zoom = zoom_text(zoom_coefficient);
  // While a selection exists its size takes the picture's place.
  const picture_rect selected =
      image_bitmap ? clip_selection(picture_selection, image_bitmap->Width(), image_bitmap->Height()) : picture_rect{};
  const std::wstring dimension = !selected.empty() ? selection_text(selected)
                                 : image_bitmap    ? dimension_text(image_bitmap->Width(), image_bitmap->Height())
                                                   : L"";
  gdi_object<HFONT> large = state_font(32);
  // The position and the zoom are laid out by the room their widest values take, not by
  // what they say now: moving the mouse or zooming never moves or hides another text.
  // Where the bar is too short for all three at their size at a high DPI (on a small
  // screen), the zoom and the dimension take a smaller font rather than come and go.
  int32_t position_width = 0;
  {
    gdi_select keep(PaintDC, large.get());
    position_width = std::max(text_extent(PaintDC, position).cx, text_extent(PaintDC, widest_position_text).cx);
  }
  gdi_object<HFONT> small;
  status_layout at;
  for (int height : {20, 18, 16, 14, 12}) {
    small = state_font(height);
    gdi_select keep(PaintDC, small.get());
    const int32_t zoom_width =
        std::max(text_extent(PaintDC, zoom).cx, text_extent(PaintDC, zoom_text(widest_zoom_shown)).cx);
    const int32_t dimension_width = text_extent(PaintDC, dimension).cx;
    at = place_status_texts(client.right, position_width, zoom_width, dimension_width);
    // At 96 DPI the bar keeps its one size of text, as it always had.
    if ((at.show_zoom && at.show_dimension) || !status_shows_dimension(client.right) || ui_dpi == base_dpi) break;
  }
  if (main_window) {
    gdi_select keep(PaintDC, large.get());
    text_at(PaintDC, ui_px(6), ui_px(-2), position);
  }
  gdi_select keep(PaintDC, small.get());
  if (at.show_zoom) text_at(PaintDC, at.zoom_x, ui_px(4), zoom);
  if (at.show_dimension && image_bitmap) text_at(PaintDC, at.dimension_x, ui_px(4), dimension);
}

void Tstate_window::Afficher_le_contexte(int32_t un_message) {
  const wchar_t* hint = hint_text(un_message);
  if (!hint) return;  // only the six buttons have hints
  timer = hint_ticks;
  const RECT client = client_rect(hwindow);
  window_dc dc(hwindow);
  if (!dc.get()) return;
  Rectangle(dc.get(), -1, -1, client.right + 1, client.bottom + 1);
  gdi_object<HFONT> font = state_font(20);
  gdi_select keep(dc.get(), font.get());
  text_at(dc.get(), ui_px(5), ui_px(4), hint);
}

// ---- Tool bar -----------------------------------------------------------------------

namespace {

std::unique_ptr<TBitmap> TTool_window::*const tool_pictures[tool_button_count] = {
    &TTool_window::bitmap_new,  &TTool_window::bitmap_load,  &TTool_window::bitmap_save,
    &TTool_window::bitmap_copy, &TTool_window::bitmap_paste, &TTool_window::bitmap_print,
};
RECT TTool_window::*const tool_rects[tool_button_count] = {
    &TTool_window::rect_new,  &TTool_window::rect_load,  &TTool_window::rect_save,
    &TTool_window::rect_copy, &TTool_window::rect_paste, &TTool_window::rect_print,
};

// The button under a message's mouse point (halves of lParam read unsigned), or -1.
int tool_button_under(const TTool_window& tools, LPARAM lparam) {
  view_box boxes[tool_button_count];
  for (int i = 0; i < tool_button_count; ++i) {
    const RECT& r = tools.*tool_rects[i];
    boxes[i] = {r.left, r.top, r.right, r.bottom};
  }
  return tool_button_at(boxes, lparam_x_unsigned(lparam), lparam_y_unsigned(lparam));
}

bool has_picture(const std::unique_ptr<TBitmap>& b) { return b && b->Width() > 0 && b->Height() > 0 && b->Handle(); }

}  // namespace

TTool_window* TTool_window::Create(TWinbase* un_parent) {
  auto* tools = new TTool_window;
  tools->create(un_parent, L"Tavelle_state", 0, 0, 0, 0);
  const std::wstring directory = executable_directory();
  // The first picture that fails to load ends the loading: it stays empty and the later
  // ones are never made. Paint shows a placeholder for each of them.
  try {
    for (int i = 0; i < tool_button_count; ++i) {
      auto& picture = tools->*tool_pictures[i];
      picture = std::make_unique<TBitmap>();
      picture->LoadFromFile(wide_to_utf8(directory + tool_button_table(i).file));
    }
  } catch (...) {
  }
  return tools;
}

TTool_window::~TTool_window() = default;

DWORD TTool_window::Getstyle() { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER; }
const wchar_t* TTool_window::GetClassName() { return L"Tavelle_outils"; }

void TTool_window::WMMousemove(TMessage& Msg) {
  const int button = tool_button_under(*this, Msg.LParam);
  if (button >= 0 && state_window) state_window->Afficher_le_contexte(tool_button_table(button).hint_code);
}

void TTool_window::WMLBUTTONDOWN(TMessage& Msg) {
  const int button = tool_button_under(*this, Msg.LParam);
  if (button < 0 || !window_main) return;
  switch (button) {
    case tool_new: window_main->Initialisation_d_une_image(); break;
    case tool_load: window_main->Lecture_d_une_image(); break;
    case tool_save: window_main->Enregistrer(); break;
    case tool_copy: window_main->Copier_une_image(); break;
    case tool_paste: window_main->Coller_une_image(); break;
    case tool_print: window_main->Imprimer_une_image(); break;
  }
}

void TTool_window::Paint(HDC PaintDC, PAINTSTRUCT&) {
  const RECT client = client_rect(hwindow);
  if (client.bottom <= 2) return;
  memory_dc off(PaintDC, client.right, client.bottom);
  const HDC dc = off.dc();
  Rectangle(dc, -1, -1, client.right + 1, client.bottom + 1);  // default black pen, white brush

  // At another DPI than 96, or in a column too short for the six buttons, the pictures are
  // drawn from smoothly resized copies, made once per DPI and scale; at 96 in a column
  // that holds them they are drawn as loaded.
  const unsigned dpi = ui_dpi;
  const double fit = tool_fit_scale(client.bottom, dpi);
  const bool resized = dpi != base_dpi || fit < 1.0;
  if (resized && (scaled_dpi != dpi || scaled_fit != fit)) {
    for (int i = 0; i < tool_button_count; ++i) {
      const auto& picture = this->*tool_pictures[i];
      scaled_pictures[i].reset();
      if (!has_picture(picture)) continue;
      auto scaled = std::make_unique<TBitmap>();
      resize_smooth(*picture, std::max(1, int(nearest64(ui_px(picture->Width()) * fit))),
                    std::max(1, int(nearest64(ui_px(picture->Height()) * fit))), *scaled);
      scaled_pictures[i] = std::move(scaled);
    }
    scaled_dpi = dpi;
    scaled_fit = fit;
  }
  compatible_dc source(PaintDC);
  for (int i = 0; i < tool_button_count; ++i) {
    const tool_button_info& info = tool_button_table(i);
    const auto& loaded = this->*tool_pictures[i];
    const auto& picture = resized ? scaled_pictures[i] : loaded;
    const int32_t px = ui_px(info.picture_x);
    const int32_t py = tool_fitted_rect(i, 0, 0, dpi, fit).top;
    view_box hit;
    if (has_picture(loaded) && has_picture(picture)) {
      gdi_select keep(source.get(), static_cast<HBITMAP>(picture->Handle()));
      BitBlt(dc, px, py, picture->Width(), picture->Height(), source.get(), 0, 0, SRCCOPY);
      hit = tool_fitted_rect(i, picture->Width(), picture->Height(), dpi, fit);
    } else {
      // A missing picture: an empty grey-framed box of the usual size, which still
      // answers the mouse, so the button and its hint keep working.
      const int32_t size = std::max(1, int32_t(nearest64(ui_px(tool_placeholder_size) * fit))), inset = ui_px(2);
      gdi_object<HPEN> grey(CreatePen(PS_SOLID, std::max(1, ui_px(1)), RGB(160, 160, 160)));
      gdi_select pen(dc, grey.get());
      gdi_select brush(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, px + inset, py + inset, px + size - inset, py + size - inset);
      hit = tool_fitted_rect(i, size, size, dpi, fit);
    }
    SetRect(&(this->*tool_rects[i]), hit.left, hit.top, hit.right, hit.bottom);
  }
  BitBlt(PaintDC, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
}
