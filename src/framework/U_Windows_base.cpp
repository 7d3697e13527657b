#include "framework/U_Windows_base.h"

#include <algorithm>

// Made before any window can exist and never torn down: messages may still arrive for
// native windows while the run-time shuts down, and they must find an empty registry
// rather than a destroyed one.
std::vector<TWinbase*>* window_list = new std::vector<TWinbase*>();
TWinbase* last_found_window = nullptr;
TWinbase* application_window = nullptr;
void (*window_teardown_hook)(TWinbase* dying) = nullptr;
void (*default_wheel_hook)(TMessage& msg) = nullptr;
unsigned long discarded_handler_exceptions = 0;

namespace {

bool erase_one(std::vector<TWinbase*>& list, TWinbase* object) {
  auto it = std::find(list.begin(), list.end(), object);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

const program_class_art& class_art() {
  static const program_class_art art = [] {
    program_class_art a;
    a.icon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    // The small icon the system would derive from the large one at each registration.
    a.small_icon = a.icon ? static_cast<HICON>(CopyImage(a.icon, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                         GetSystemMetrics(SM_CYSMICON), LR_COPYFROMRESOURCE))
                          : nullptr;
    a.cursor = LoadCursorW(nullptr, IDC_ARROW);
    return a;
  }();
  return art;
}

void TWinbase::create(TWinbase* un_parent, const wchar_t* un_name, int X, int Y, int W, int H) {
  if (un_parent) parent = un_parent;
  hwindow = nullptr;
  childlist.clear();

  HINSTANCE module = GetModuleHandleW(nullptr);
  const program_class_art& art = class_art();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  window_class.lpfnWndProc = window_dispatch_proc;
  window_class.cbClsExtra = 0;
  window_class.cbWndExtra = 0;
  window_class.hInstance = module;
  window_class.hIcon = art.icon;
  window_class.hIconSm = art.small_icon;
  window_class.hCursor = art.cursor;
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  window_class.lpszMenuName = nullptr;
  window_class.lpszClassName = GetClassName();
  RegisterClassExW(&window_class);  // fails harmlessly when the class already exists

  HWND parent_handle = parent ? parent->hwindow : nullptr;
  // Not registered yet and hwindow still none: what the system sends during creation
  // (WM_NCCREATE, WM_CREATE, the first WM_SIZE...) finds no object.
  hwindow = CreateWindowExW(0, GetClassName(), un_name, Getstyle(), X, Y, W, H, parent_handle,
                            nullptr, module, nullptr);
  window_list->push_back(this);
  if (parent) parent->childlist.push_back(this);
  SendMessageW(hwindow, setup_window_message, reinterpret_cast<WPARAM>(hwindow), 0);
  ShowWindow(hwindow, SW_SHOW);
}

TWinbase::~TWinbase() {
  last_found_window = nullptr;
  if (application_window == this) application_window = nullptr;
  if (window_teardown_hook) window_teardown_hook(this);
  // The list is emptied before its objects die, so a child's own teardown finds itself
  // no longer in this list and leaves it alone. Last created, first destroyed.
  std::vector<TWinbase*> children;
  children.swap(childlist);
  for (auto it = children.rbegin(); it != children.rend(); ++it) delete *it;
  if (parent) erase_one(parent->childlist, this);
  if (window_list) erase_one(*window_list, this);
}

DWORD TWinbase::Getstyle() { return 0; }
const wchar_t* TWinbase::GetClassName() { return L"Ondrelle"; }
void TWinbase::Setupwindow() {}
void TWinbase::WMCOMMAND(TMessage&) {}
void TWinbase::WmCLose(TMessage&) {}
void TWinbase::WMSize(TMessage&) {}
void TWinbase::WMChar(TMessage&) {}
void TWinbase::WMKEYDOWN(TMessage&) {}
void TWinbase::WMKEYUP(TMessage&) {}

void TWinbase::WMPaint(TMessage&) {
  PAINTSTRUCT paint_info;
  HDC dc = BeginPaint(hwindow, &paint_info);
  // EndPaint even when Paint throws: otherwise the region stays invalid and the window
  // receives WM_PAINT again forever.
  struct end_paint {
    HWND window;
    PAINTSTRUCT& info;
    ~end_paint() { EndPaint(window, &info); }
  } guard{hwindow, paint_info};
  Paint(dc, paint_info);
}

void TWinbase::WMMousemove(TMessage&) {}
void TWinbase::WMLBUTTONDOWN(TMessage&) {}
void TWinbase::WMMBUTTONDOWN(TMessage&) {}
void TWinbase::WMRButtonDown(TMessage&) {}
void TWinbase::WMLBUTTONUP(TMessage&) {}
void TWinbase::WMRBUTTONUP(TMessage&) {}
void TWinbase::WMMBUTTONUP(TMessage&) {}
void TWinbase::WMERASEBKGND(TMessage&) {}

void TWinbase::WMMOUSEWHEEL(TMessage& msg) {
  if (default_wheel_hook) default_wheel_hook(msg);
}

void TWinbase::WMTIMER(TMessage&) {}
void TWinbase::WMDropfiles(TMessage&) {}
void TWinbase::WMMENUSELECT(TMessage&) {}
void TWinbase::WMDPICHANGED(TMessage&) {}
void TWinbase::WMMOVE(TMessage&) {}
void TWinbase::Paint(HDC, PAINTSTRUCT&) {}
bool TWinbase::CanClose() { return true; }
void TWinbase::WMQUERYENDSESSION(TMessage& msg) { msg.Result = TRUE; }
void TWinbase::WMRENDERFORMAT(TMessage&) {}
void TWinbase::WMRENDERALLFORMATS(TMessage&) {}
void TWinbase::WMDESTROYCLIPBOARD(TMessage&) {}

TWinbase* find_window_object(HWND handle) {
  if (!window_list) return nullptr;
  if (last_found_window && last_found_window->hwindow == handle) return last_found_window;
  for (TWinbase* object : *window_list) {
    if (object->hwindow == handle) {
      last_found_window = object;
      return object;
    }
  }
  return nullptr;
}

namespace {

// Calls the handler of a routed message; false for a message that is not routed.
bool route(TWinbase* object, HWND handle, TMessage& msg) {
  switch (msg.Msg) {
    case WM_DESTROY: object->Destroy(); break;
    case WM_SIZE: object->WMSize(msg); break;
    case WM_PAINT: object->WMPaint(msg); break;
    case WM_CLOSE:
      if (!object->CanClose()) break;
      object->WmCLose(msg);
      // Closing the application window ends the program but keeps its native window
      // until the end.
      if (application_window && handle == application_window->hwindow) {
        application_window->Destroy();
        PostQuitMessage(-1);
      } else {
        DestroyWindow(handle);
      }
      break;
    case WM_ERASEBKGND: object->WMERASEBKGND(msg); break;
    case WM_KEYDOWN: object->WMKEYDOWN(msg); break;
    case WM_KEYUP: object->WMKEYUP(msg); break;
    case WM_CHAR: object->WMChar(msg); break;
    case WM_COMMAND: object->WMCOMMAND(msg); break;
    case WM_TIMER: object->WMTIMER(msg); break;
    case WM_MENUSELECT: object->WMMENUSELECT(msg); break;
    case WM_MOUSEMOVE: object->WMMousemove(msg); break;
    case WM_LBUTTONDOWN: object->WMLBUTTONDOWN(msg); break;
    case WM_LBUTTONUP: object->WMLBUTTONUP(msg); break;
    case WM_RBUTTONDOWN: object->WMRButtonDown(msg); break;
    case WM_RBUTTONUP: object->WMRBUTTONUP(msg); break;
    case WM_MBUTTONDOWN: object->WMMBUTTONDOWN(msg); break;
    case WM_MBUTTONUP: object->WMMBUTTONUP(msg); break;
    case WM_MOUSEWHEEL: object->WMMOUSEWHEEL(msg); break;
    case WM_DROPFILES: object->WMDropfiles(msg); break;
    case WM_DPICHANGED: object->WMDPICHANGED(msg); break;
    case WM_MOVE: object->WMMOVE(msg); break;
    case WM_QUERYENDSESSION: object->WMQUERYENDSESSION(msg); break;
    case WM_RENDERFORMAT: object->WMRENDERFORMAT(msg); break;
    case WM_RENDERALLFORMATS: object->WMRENDERALLFORMATS(msg); break;
    case WM_DESTROYCLIPBOARD: object->WMDESTROYCLIPBOARD(msg); break;
    case setup_window_message: object->Setupwindow(); break;
    default: return false;
  }
  return true;
}

}  // namespace

LRESULT CALLBACK window_dispatch_proc(HWND handle, UINT message, WPARAM WParam, LPARAM LParam) {
  TWinbase* object = find_window_object(handle);
  if (!object) return DefWindowProcW(handle, message, WParam, LParam);
  TMessage msg{message, WParam, LParam, 0};
  try {
    if (!route(object, handle, msg)) return DefWindowProcW(handle, message, WParam, LParam);
  } catch (...) {
    // See discarded_handler_exceptions: the loop's "discard and go on", done here
    // because the exception could not travel back through DispatchMessageW.
    ++discarded_handler_exceptions;
  }
  return msg.Result;
}
