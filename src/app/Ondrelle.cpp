/*
 * Implements the splash and about window and its licences window with plain Win32 calls. Create
 * builds the form from a class that Application_Initialize must have registered already. It binds
 * the object to its window through the window's user data at WM_NCCREATE, and form_proc then hands
 * every message to handle. handle paints through an off-screen bitmap, turns a press and release
 * on the picture into Image1Click, lets the first timer tick hide the form, and opens the licences
 * window from the button's click. The licences window gets its own class and procedure on first
 * use. It reads its text from two files beside the program, and it clears the form's pointer to it
 * when it is destroyed.
 */
#include "app/Ondrelle.h"

#include <cstdio>
#include <vector>

#include "framework/gdi_raii.h"
#include "image/picture_file.h"
#include "views/utile_win.h"

// Set by start_up after the main frame has been made, and null until then.
TForm_ouvrir_l_imprimante* Form_ouvrir_l_imprimante = nullptr;

namespace {

// A dialog frame with a caption and no system menu, hence no close box. Without a system
// menu no minimise or maximise box would be drawn either, and a caption double click
// would still maximise a window that has WS_MAXIMIZEBOX: the form has neither.
constexpr DWORD form_style = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// AdjustWindowRectEx in Create sizes the window from these styles, and the same styles create it,
// so the client area comes out exactly client_width by client_height.
constexpr DWORD form_ex_style = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;

// The coordinates in lparam are signed. With the mouse captured after a press, a release left of
// or above the window gives negative values, which the casts to short keep negative so the point
// falls outside.
bool inside(const RECT& r, LPARAM lparam) {
  POINT p{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  return PtInRect(&r, p) != FALSE;
}

// A text file shipped beside the program, UTF-8 with or without its byte-order mark, with
// CR LF line ends as the edit control wants them; false when it cannot be read.
bool read_text_file(const std::wstring& path, std::wstring& text) {
  // Opened in binary mode so the run-time leaves CR LF alone; the line ends are made uniform
  // below.
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return false;
  std::string bytes;
  // Read in 64 KiB pieces until fread returns 0, at the end of the file or on a read error.
  char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
  fclose(f);
  // A file shorter than three bytes compares unequal here, so nothing is removed from it.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  const std::wstring wide = utf8_to_wide(bytes);
  text.clear();
  for (size_t i = 0; i < wide.size(); ++i) {
    // Only a lone LF gets a CR before it, and an existing CR LF is kept, so mixed endings all
    // become CR LF: "a\nb\r\n" becomes "a\r\nb\r\n".
    if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) text += L'\r';
    text += wide[i];
  }
  return true;
}

}  // namespace

// The two files are read in a fixed order, and the French notice stands in for any file that
// cannot be read.
std::wstring TForm_ouvrir_l_imprimante::licences_text(const std::wstring& folder) {
  std::wstring all;
  for (const wchar_t* name : {L"LICENSE.txt", L"THIRD-PARTY-NOTICES.txt"}) {
    std::wstring text;
    // A backslash is added only when folder lacks a final separator: "C:\prog" gives
    // "C:\prog\LICENSE.txt", while "C:\prog\" gets no second one.
    const bool ends_in_separator = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
    if (!read_text_file(folder + (ends_in_separator ? L"" : L"\\") + name, text))
      text = std::wstring(L"Le fichier « ") + name + L" » est introuvable à côté du programme.\r\n";
    // The blank line goes only between texts, so an empty first file leaves none before the
    // second.
    if (!all.empty()) all += L"\r\n\r\n";
    all += text;
  }
  return all;
}

void TForm_ouvrir_l_imprimante::show_licences() {
  // An existing window, even a minimised one, is restored and raised instead of being made a
  // second time.
  if (licences_) {
    ShowWindow(licences_, SW_SHOWNORMAL);
    SetForegroundWindow(licences_);
    return;
  }
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &licences_proc;
  cls.hInstance = module;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  cls.lpszClassName = licences_class_name;
  RegisterClassExW(&cls);  // a second form finds it registered already
  // this travels in lpCreateParams so that licences_proc can clear licences_ on WM_DESTROY. Owned
  // by Handle, the window stays above the form.
  licences_ = CreateWindowExW(0, licences_class_name, L"Licences", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              720, 540, Handle, nullptr, module, this);
  // When creation fails, licences_ stays null, so the next click tries again.
  if (!licences_) return;
  // Made with a zero size, the edit is fitted to the client area below and on each WM_SIZE, where
  // licences_proc finds it as the window's first child.
  HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                  ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                              0, 0, 0, 0, licences_, nullptr, module, nullptr);
  // Made once per form and reused by later licences windows; the destructor deletes it.
  if (!licences_font_)
    licences_font_ = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(licences_font_), FALSE);
  // The notices are far longer than an edit control's first limit of 32767 characters.
  SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
  // The files are read again each time the window is made, not once per program.
  SetWindowTextW(edit, licences_text(executable_directory()).c_str());
  RECT r;
  GetClientRect(licences_, &r);
  MoveWindow(edit, 0, 0, r.right, r.bottom, FALSE);
  ShowWindow(licences_, SW_SHOWNORMAL);
}

LRESULT CALLBACK TForm_ouvrir_l_imprimante::licences_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages before WM_NCCREATE find no pointer in the user data, so form is null for them.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<TForm_ouvrir_l_imprimante*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_SIZE:
      // On WM_SIZE, lparam holds the new client width and height.
      if (HWND edit = GetWindow(window, GW_CHILD)) MoveWindow(edit, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
      return 0;
    case WM_DESTROY:
      // Clearing licences_ makes the next click build a new window, and it leaves the destructor
      // nothing to destroy.
      if (form && form->licences_ == window) form->licences_ = nullptr;
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

TForm_ouvrir_l_imprimante* TForm_ouvrir_l_imprimante::Create() {
  auto* form = new TForm_ouvrir_l_imprimante;
  HINSTANCE module = GetModuleHandleW(nullptr);
  // Without the SPLASH resource this is null, and paint then draws only the background and the
  // name.
  form->picture_ = static_cast<HBITMAP>(LoadImageW(module, L"SPLASH", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));

  RECT outer{0, 0, client_width, client_height};
  AdjustWindowRectEx(&outer, form_style, FALSE, form_ex_style);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  // Centred on the primary screen's full size, not its work area.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  // There is no WS_VISIBLE, so the window starts hidden to match visible_. form_proc already sets
  // Handle at WM_NCCREATE, before this call returns.
  form->Handle = CreateWindowExW(form_ex_style, class_name, L"Ondrelle...", form_style, x, y, width, height,
                                 nullptr, nullptr, module, form);
  const RECT& b = Licences_bounds;
  // The button is a child with id Licences_id, so its clicks arrive at handle as WM_COMMAND.
  HWND button = CreateWindowExW(0, L"BUTTON", licences_text_label, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                b.left, b.top, b.right - b.left, b.bottom - b.top, form->Handle,
                                reinterpret_cast<HMENU>(INT_PTR(Licences_id)), module, nullptr);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  // The timer starts at once, and its first tick, about 50 ms later, goes through Timer1Timer.
  SetTimer(form->Handle, Timer1_id, Timer1_interval, nullptr);
  form->Timer1_Enabled = true;
  return form;
}

TForm_ouvrir_l_imprimante::~TForm_ouvrir_l_imprimante() {
  // Destroyed first so that its WM_DESTROY still finds the form whole, and before the font its
  // edit uses is deleted.
  if (licences_) DestroyWindow(licences_);
  if (licences_font_) DeleteObject(licences_font_);
  if (Handle) {
    // With the user data cleared, messages sent while the window is destroyed go to DefWindowProcW
    // and no longer reach this half-destroyed object.
    SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
    DestroyWindow(Handle);
  }
  if (picture_) DeleteObject(picture_);
}

void TForm_ouvrir_l_imprimante::SetVisible(bool value) {
  // This compares with visible_, not the window's real state, so after Image1Click it does
  // nothing.
  if (value == visible_) return;
  visible_ = value;
  ShowWindow(Handle, value ? SW_SHOW : SW_HIDE);
}

void TForm_ouvrir_l_imprimante::Show() {
  SetVisible(true);
  // The window is raised even when visible_ was already true and SetVisible returned early.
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
  // KillTimer and the cleared flag make the first tick the only one.
  KillTimer(Handle, Timer1_id);
  Timer1_Enabled = false;
}

void TForm_ouvrir_l_imprimante::Image1Click() { ShowWindow(Handle, SW_HIDE); }

// The whole client area is composed in a memory bitmap and copied in a single BitBlt, so nothing
// flickers; WM_ERASEBKGND is skipped for the same reason.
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
    // The copy is clipped to Image1_bounds (193 x 201): a 300 x 100 bitmap is drawn 193 wide and
    // 100 high, from its top-left corner.
    const int w = info.bmWidth < r.right - r.left ? info.bmWidth : r.right - r.left;
    const int h = info.bmHeight < r.bottom - r.top ? info.bmHeight : r.bottom - r.top;
    BitBlt(off.dc(), r.left, r.top, w, h, source.get(), 0, 0, SRCCOPY);
  }
  // The font is made anew on every paint.
  gdi_object<HFONT> font(CreateFontW(-20, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                     L"MS Sans Serif"));
  gdi_select keep_font(off.dc(), font.get());
  // With a transparent background, the white name is drawn straight over the picture.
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
      // Timer1_Enabled drops a tick that was already queued before KillTimer.
      if (wparam == Timer1_id && Timer1_Enabled) Timer1Timer();
      return 0;
    case WM_LBUTTONDOWN:
      // A press on the picture captures the mouse, so the release reaches this window even outside
      // it. A click counts only when both the press and the release are inside the picture.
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
    case WM_COMMAND:
      // Only the button's click notification opens the window; any other notification from it is
      // ignored.
      if (LOWORD(wparam) == Licences_id && HIWORD(wparam) == BN_CLICKED) show_licences();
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
  // WM_NCCREATE is the first message that carries the create parameters. Binding the form here
  // sets Handle before handle sees any later message of the creation.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* form = static_cast<TForm_ouvrir_l_imprimante*>(create->lpCreateParams);
    form->Handle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm_ouvrir_l_imprimante*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that come before WM_NCCREATE, or after the destructor cleared the user data, get the
  // default handling.
  if (!form) return DefWindowProcW(window, message, wparam, lparam);
  try {
    return form->handle(message, wparam, lparam);
  } catch (...) {
    // Like the frame's handlers: a failure in the form's own handler is dropped here.
    return 0;
  }
}
