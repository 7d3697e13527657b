// Placeholder bodies: the views exist with their class names and styles and paint white.
#include "views/U_main_window.h"

namespace {
void paint_white(HDC dc, const PAINTSTRUCT& ps) { FillRect(dc, &ps.rcPaint, (HBRUSH)GetStockObject(WHITE_BRUSH)); }
}  // namespace

DWORD Tmain_window::Getstyle() { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN; }
const wchar_t* Tmain_window::GetClassName() { return L"Tavelle_Main_Window"; }
void Tmain_window::Setupwindow() {}
void Tmain_window::Paint(HDC dc, PAINTSTRUCT& ps) { paint_white(dc, ps); }
void Tmain_window::WMMOUSEWHEEL(TMessage&, view_wheel_t) {}

DWORD Tstate_window::Getstyle() { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER; }
const wchar_t* Tstate_window::GetClassName() { return L"Tavelle_state"; }
void Tstate_window::Setupwindow() {}
void Tstate_window::WMTIMER(TMessage&) {}
void Tstate_window::Paint(HDC dc, PAINTSTRUCT& ps) { paint_white(dc, ps); }
void Tstate_window::Afficher_le_contexte(int32_t) {}

DWORD TTool_window::Getstyle() { return WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER; }
const wchar_t* TTool_window::GetClassName() { return L"Tavelle_outils"; }
void TTool_window::WMMousemove(TMessage&) {}
void TTool_window::WMLBUTTONDOWN(TMessage&) {}
void TTool_window::Paint(HDC dc, PAINTSTRUCT& ps) { paint_white(dc, ps); }
