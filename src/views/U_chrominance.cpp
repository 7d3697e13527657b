// The chrominance chart and its saturation slider. The chart's pixels come from
// chrominance_chart, the rules from view_geometry; here they are drawn.
#include "views/U_chrominance.h"

#include <algorithm>
#include <string>

#include "frame/U_tavelle.h"
#include "framework/gdi_raii.h"
#include "image/U_fast_bitmap.h"
#include "image/hls_rvb.h"
#include "views/chrominance_chart.h"
#include "views/utile_win.h"
#include "views/view_geometry.h"

double chrominance_saturation = 1.0;

namespace {

void invalidate(TWinbase* window) {
  if (window) InvalidateRect(window->hwindow, nullptr, FALSE);
}

// The chart's bitmap for one paint, released however the paint ends.
struct chart_bitmap {
  TFast_bitmap fb;
  chart_bitmap(int w, int h) { fb.create(w, h); }
  ~chart_bitmap() { fb.release(); }
  chart_bitmap(const chart_bitmap&) = delete;
  chart_bitmap& operator=(const chart_bitmap&) = delete;
};

}  // namespace

// ---- Chrominance panel ----------------------------------------------------------------

twpanel_chrominance* twpanel_chrominance::Create(TWinbase* un_parent) {
  auto* panel = new twpanel_chrominance;
  panel->create(un_parent, L"Chrominance", 0, 0, 0, 0);
  panel->granularite = 1;
  panel->monochrome = false;
  panel->col_color = std::make_unique<T_Col_Named>();
  if (!panel->col_color->Lecture_fichier_couleur()) panel->col_color.reset();
  return panel;
}

DWORD twpanel_chrominance::Getstyle() { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER; }
const wchar_t* twpanel_chrominance::GetClassName() { return L"Chrominance"; }

void twpanel_chrominance::WMMousemove(TMessage&) {
  InvalidateRect(hwindow, nullptr, FALSE);
  UpdateWindow(hwindow);
}

void twpanel_chrominance::WMLBUTTONDOWN(TMessage&) {
  if (key_down(VK_CONTROL)) {
    monochrome = !monochrome;
    InvalidateRect(hwindow, nullptr, FALSE);
  } else {
    invalidate(window_main);
  }
}

void twpanel_chrominance::WMRButtonDown(TMessage&) {}

void twpanel_chrominance::WMMOUSEWHEEL(TMessage& Msg) {
  granularite = granularite_after_wheel(granularite, wheel_delta(Msg.WParam));
  InvalidateRect(hwindow, nullptr, FALSE);
  UpdateWindow(hwindow);
}

// The chart and the text under the mouse are composed in the chart's own bitmap, then
// copied in one step.
void twpanel_chrominance::Paint(HDC PaintDC, PAINTSTRUCT&) {
  const RECT client = client_rect(hwindow);
  const int w = client.right, h = client.bottom;
  if (h <= 2 || w <= 1) return;
  chart_bitmap chart(w, h);
  fill_chrominance_chart(chart.fb, granularite, chrominance_saturation, monochrome);

  // The colour under the cursor, as shown: the chart's own pixel (what the screen shows
  // there), or white outside the client area, where the screen read gives the invalid
  // colour whose low bytes are all 255.
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(hwindow, &p);
  const uint32_t sample = chart.fb.get_pixel_guarded(p.x, p.y);

  std::wstring text;
  if (key_down(VK_SHIFT)) {
    text = rgb_text(sample);
  } else if (key_down(VK_CONTROL)) {
    text = L"#" + hex_color_text(sample);
  } else if (col_color) {
    T_color_name* found = nullptr;
    col_color->Recherche_couleur_plus_proche(sample, found);
    if (found) text = found->name;
  }

  compatible_dc off(PaintDC);
  gdi_select keep_chart(off.get(), static_cast<HBITMAP>(chart.fb.bitmap->Handle()));
  if (!text.empty()) {
    gdi_object<HFONT> font(calibri_font(chrominance_font_height(text.size())));
    gdi_select keep_font(off.get(), font.get());
    SetTextColor(off.get(), RGB(255, 255, 255));
    SetBkMode(off.get(), TRANSPARENT);
    SIZE extent{};
    GetTextExtentPoint32W(off.get(), text.c_str(), int(text.size()), &extent);
    TextOutW(off.get(), (w - extent.cx) / 2, chrominance_text_y(p.y, h, extent.cy), text.c_str(),
             int(text.size()));
  }
  BitBlt(PaintDC, 0, 0, w, h, off.get(), 0, 0, SRCCOPY);
}

uint32_t twpanel_chrominance::Get_color(TMessage& msg) {
  window_dc dc(hwindow);
  return GetPixel(dc.get(), lparam_x_signed(msg.LParam), lparam_y_signed(msg.LParam));
}

// ---- Slider ---------------------------------------------------------------------------

twpanel_chrome_slider* twpanel_chrome_slider::Create(TWinbase* un_parent) {
  auto* slider = new twpanel_chrome_slider;
  slider->create(un_parent, L"Sliderchrome", 0, 0, 0, 0);
  slider->button_down = false;
  return slider;
}

DWORD twpanel_chrome_slider::Getstyle() { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN; }
const wchar_t* twpanel_chrome_slider::GetClassName() { return L"Panel_chrome_slider"; }

void twpanel_chrome_slider::WMLBUTTONDOWN(TMessage& Msg) {
  SetCapture(hwindow);
  button_down = true;
  WMMousemove(Msg);
}

void twpanel_chrome_slider::WMLBUTTONUP(TMessage&) {
  button_down = false;
  ReleaseCapture();
}

void twpanel_chrome_slider::WMMousemove(TMessage& Msg) {
  if (!button_down) return;
  const RECT client = client_rect(hwindow);
  chrominance_saturation = slider_value_from_x(lparam_x_signed(Msg.LParam), client.right, key_down(VK_CONTROL));
  invalidate(panel_chrominance);
  InvalidateRect(hwindow, nullptr, FALSE);
  UpdateWindow(hwindow);
}

void twpanel_chrome_slider::WMRButtonDown(TMessage&) {
  chrominance_saturation = 1.0;
  invalidate(panel_chrominance);
  InvalidateRect(hwindow, nullptr, FALSE);
}

void twpanel_chrome_slider::WMMOUSEWHEEL(TMessage& Msg) {
  chrominance_saturation = slider_wheel_value(chrominance_saturation, wheel_delta(Msg.WParam));
  invalidate(panel_chrominance);
  InvalidateRect(hwindow, nullptr, FALSE);
}

// Track, knob, guides and value, composed off screen so that dragging does not flicker.
void twpanel_chrome_slider::Paint(HDC PaintDC, PAINTSTRUCT&) {
  const RECT client = client_rect(hwindow);
  const int r = client.right, b = client.bottom;
  if (r <= 0 || b <= 0) return;
  memory_dc off(PaintDC, r, b);
  const HDC dc = off.dc();
  const double v = chrominance_saturation;

  {
    gdi_select pen(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 0, 0, r + 1, b + 1);  // a null pen leaves the last row and column out
  }
  Rectangle(dc, 10, 12, r - 10, b - 11);  // the track
  MoveToEx(dc, r - 1, 0, nullptr);
  LineTo(dc, r - 1, b);
  const int knob_x = slider_knob_x(v, r);
  Rectangle(dc, knob_x - 10, 6, knob_x + 10, b - 6);

  // Dotted guides level with the knob's top and bottom, on odd columns, as far as they
  // can be seen.
  const bool ctrl = key_down(VK_CONTROL), shift = key_down(VK_SHIFT);
  if (ctrl || shift) {
    auto each_odd_guide_x = [&](auto&& put) {
      for (int x = std::min(knob_x - 10, r); x >= 10; --x)
        if (x & 1) put(x);
      for (int x = std::max(knob_x + 10, 0); x <= r - 10; ++x)
        if (x & 1) put(x);
    };
    if (ctrl)
      each_odd_guide_x([&](int x) {
        SetPixel(dc, x, 6, RGB(0, 0, 0));
        SetPixel(dc, x, b - 6, RGB(0, 0, 0));
      });
    if (shift)
      each_odd_guide_x([&](int x) {
        const COLORREF c = hls_to_color(double(x) * 360 / 10, 0.5, 1.0);
        SetPixel(dc, x, 6, c);
        SetPixel(dc, x, b - 7, c);
      });
  }

  gdi_object<HFONT> font(calibri_font(12));
  gdi_select keep(dc, font.get());
  SetBkMode(dc, TRANSPARENT);
  const std::wstring text = slider_text(v);
  TextOutW(dc, knob_x - 9, 10, text.c_str(), int(text.size()));

  BitBlt(PaintDC, 0, 0, r, b, dc, 0, 0, SRCCOPY);
}
