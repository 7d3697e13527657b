// Placeholder bodies: the panels exist with their class names and styles and paint white.
#include "views/U_chrominance.h"

namespace {
void paint_white(HDC dc, const PAINTSTRUCT& ps) { FillRect(dc, &ps.rcPaint, (HBRUSH)GetStockObject(WHITE_BRUSH)); }
}  // namespace

DWORD twpanel_chrominance::Getstyle() { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER; }
const wchar_t* twpanel_chrominance::GetClassName() { return L"Chrominance"; }
void twpanel_chrominance::WMMousemove(TMessage&) {}
void twpanel_chrominance::WMLBUTTONDOWN(TMessage&) {}
void twpanel_chrominance::WMRButtonDown(TMessage&) {}
void twpanel_chrominance::WMMOUSEWHEEL(TMessage&) {}
void twpanel_chrominance::Paint(HDC dc, PAINTSTRUCT& ps) { paint_white(dc, ps); }
uint32_t twpanel_chrominance::Get_color(TMessage&) { return 0xFFFFFF; }

DWORD twpanel_chrome_slider::Getstyle() { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN; }
const wchar_t* twpanel_chrome_slider::GetClassName() { return L"Panel_chrome_slider"; }
void twpanel_chrome_slider::WMMousemove(TMessage&) {}
void twpanel_chrome_slider::WMLBUTTONDOWN(TMessage&) {}
void twpanel_chrome_slider::WMRButtonDown(TMessage&) {}
void twpanel_chrome_slider::WMLBUTTONUP(TMessage&) {}
void twpanel_chrome_slider::WMMOUSEWHEEL(TMessage&) {}
void twpanel_chrome_slider::Paint(HDC dc, PAINTSTRUCT& ps) { paint_white(dc, ps); }
