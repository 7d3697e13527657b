#include "app/Ondrelle.h"

#include "framework/gdi_raii.h"

TForm_ouvrir_l_imprimante* Form_ouvrir_l_imprimante = nullptr;

namespace {

// A dialog frame with a caption and no system menu, hence no close box. Without a system
// menu no minimise or maximise box would be drawn either, and a caption double click
// would still maximise a window that has WS_MAXIMIZEBOX: the form has neither.
constexpr DWORD form_style = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS;
constexpr DWORD form_ex_style = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;

bool inside(const RECT& r, LPARAM lparam) {
  POINT p{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  return PtInRect(&r, p) != FALSE;
}

}  // namespace

TForm_ouvrir_l_imprimante* TForm_ouvrir_l_imprimante::Create() {
  auto* form = new TForm_ouvrir_l_imprimante;
  HINSTANCE module = GetModuleHandleW(nullptr);
  form->picture_ = static_cast<HBITMAP>(LoadImageW(module, L"SPLASH", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));

  RECT outer{0, 0, client_width, client_height};
  AdjustWindowRectEx(&outer, form_style, FALSE, form_ex_style);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  form->Handle = CreateWindowExW(form_ex_style, class_name, L"Ondrelle...", form_style, x, y, width, height,
                                 nullptr, nullptr, module, form);
  SetTimer(form->Handle, Timer1_id, Timer1_interval, nullptr);
  form->Timer1_Enabled = true;
  return form;
}

TForm_ouvrir_l_imprimante::~TForm_ouvrir_l_imprimante() {
  if (Handle) {
    SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
    DestroyWindow(Handle);
  }
  if (picture_) DeleteObject(picture_);
}

void TForm_ouvrir_l_imprimante::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  ShowWindow(Handle, value ? SW_SHOW : SW_HIDE);
}

void TForm_ouvrir_l_imprimante::Show() {
  SetVisible(true);
  SetWindowPos(Handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TForm_ouvrir_l_imprimante::Hide() { SetVisible(false); }

void TForm_ouvrir_l_imprimante::show_about() {
  Show();
  SetVisible(true);
  ShowWindow(Handle, SW_SHOW);
}

void TForm_ouvrir_l_imprimante::Timer1Timer() {
  Hide();
  KillTimer(Handle, Timer1_id);
  Timer1_Enabled = false;
}

void TForm_ouvrir_l_imprimante::Image1Click() { ShowWindow(Handle, SW_HIDE); }

void TForm_ouvrir_l_imprimante::paint(HDC dc) {
  memory_dc off(dc, client_width, client_height);
  RECT all{0, 0, client_width, client_height};
  FillRect(off.dc(), &all, GetSysColorBrush(COLOR_BTNFACE));
  if (picture_) {
    BITMAP info{};
    GetObjectW(picture_, sizeof(info), &info);
    compatible_dc source(dc);
    gdi_select keep(source.get(), picture_);
    const RECT& r = Image1_bounds;
    const int w = info.bmWidth < r.right - r.left ? info.bmWidth : r.right - r.left;
    const int h = info.bmHeight < r.bottom - r.top ? info.bmHeight : r.bottom - r.top;
    BitBlt(off.dc(), r.left, r.top, w, h, source.get(), 0, 0, SRCCOPY);
  }
  gdi_object<HFONT> font(CreateFontW(-20, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                     L"MS Sans Serif"));
  gdi_select keep_font(off.dc(), font.get());
  SetBkMode(off.dc(), TRANSPARENT);
  SetTextColor(off.dc(), RGB(255, 255, 255));
  RECT label = Label1_bounds;
  DrawTextW(off.dc(), L"Ondrelle", -1, &label, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  BitBlt(dc, 0, 0, client_width, client_height, off.dc(), 0, 0, SRCCOPY);
}

LRESULT TForm_ouvrir_l_imprimante::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Handle, &ps);
      paint(dc);
      EndPaint(Handle, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole client area
    case WM_TIMER:
      if (wparam == Timer1_id && Timer1_Enabled) Timer1Timer();
      return 0;
    case WM_LBUTTONDOWN:
      if (inside(Image1_bounds, lparam)) {
        image_pressed_ = true;
        SetCapture(Handle);
      }
      return 0;
    case WM_LBUTTONUP:
      if (image_pressed_) {
        image_pressed_ = false;
        ReleaseCapture();
        if (inside(Image1_bounds, lparam)) Image1Click();
      }
      return 0;
    case WM_CLOSE:
      // Alt+F4 on the form only hides it, as a click on its picture does: the program
      // ends through the frame alone, which asks first about a changed picture.
      Hide();
      return 0;
  }
  return DefWindowProcW(Handle, message, wparam, lparam);
}

LRESULT CALLBACK TForm_ouvrir_l_imprimante::form_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* form = static_cast<TForm_ouvrir_l_imprimante*>(create->lpCreateParams);
    form->Handle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm_ouvrir_l_imprimante*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return DefWindowProcW(window, message, wparam, lparam);
  try {
    return form->handle(message, wparam, lparam);
  } catch (...) {
    // Like the frame's handlers: a failure in the form's own handler is dropped here.
    return 0;
  }
}
