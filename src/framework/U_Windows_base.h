// One object per native window: the registry from handles to objects and the single
// window procedure that routes each message to a virtual handler.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

constexpr UINT setup_window_message = WM_USER + 100;  // 1124: runs Setupwindow

class TWinbase {
 public:
  // Two-step construction: `new Derived` then `create(...)`, so that the class name,
  // style and Setupwindow of the most derived class are used while the window is made.
  // A derived class runs its own creation steps only after create() has returned.
  TWinbase() = default;
  TWinbase(const TWinbase&) = delete;
  TWinbase& operator=(const TWinbase&) = delete;
  void create(TWinbase* un_parent, const wchar_t* un_name, int X, int Y, int W, int H);
  // The teardown: children first, then out of the parent's list and the registry.
  // The native window is left alone; its later messages go to DefWindowProcW.
  virtual ~TWinbase();
  void Destroy() { delete this; }

  // Virtual operations, in slot order.
  virtual DWORD Getstyle();
  virtual const wchar_t* GetClassName();
  virtual void Setupwindow();
  virtual void WMCOMMAND(TMessage& msg);
  virtual void WmCLose(TMessage& msg);
  virtual void WMSize(TMessage& msg);
  virtual void WMChar(TMessage& msg);
  virtual void WMKEYDOWN(TMessage& msg);
  virtual void WMKEYUP(TMessage& msg);
  virtual void WMPaint(TMessage& msg);
  virtual void WMMousemove(TMessage& msg);
  virtual void WMLBUTTONDOWN(TMessage& msg);
  virtual void WMMBUTTONDOWN(TMessage& msg);
  virtual void WMRButtonDown(TMessage& msg);
  virtual void WMLBUTTONUP(TMessage& msg);
  virtual void WMRBUTTONUP(TMessage& msg);
  virtual void WMMBUTTONUP(TMessage& msg);
  virtual void WMERASEBKGND(TMessage& msg);
  virtual void WMMOUSEWHEEL(TMessage& msg);
  virtual void WMTIMER(TMessage& msg);
  virtual void WMDropfiles(TMessage& msg);
  virtual void WMMENUSELECT(TMessage& msg);
  virtual void WMDPICHANGED(TMessage& msg);
  virtual void WMMOVE(TMessage& msg);
  virtual void Paint(HDC PaintDC, PAINTSTRUCT& PaintInfo);
  // Asked before WM_CLOSE does anything: false keeps the window as it is.
  virtual bool CanClose();
  // WM_QUERYENDSESSION: msg.Result TRUE lets Windows end the session (the default).
  virtual void WMQUERYENDSESSION(TMessage& msg);
  // The clipboard's owner: a format put there empty is asked for (WM_RENDERFORMAT), every
  // one of them before the owner goes (WM_RENDERALLFORMATS), the clipboard emptied
  // (WM_DESTROYCLIPBOARD).
  virtual void WMRENDERFORMAT(TMessage& msg);
  virtual void WMRENDERALLFORMATS(TMessage& msg);
  virtual void WMDESTROYCLIPBOARD(TMessage& msg);

  HWND hwindow = nullptr;
  TWinbase* parent = nullptr;
  std::vector<TWinbase*> childlist;  // owning
};

// Derives from TWinbase and changes nothing; the main frame derives from it.
class Twindow : public TWinbase {};

extern std::vector<TWinbase*>* window_list;  // every live object, in creation order
extern TWinbase* last_found_window;
// The window whose closing ends the program: WM_CLOSE destroys its object (not its native
// window, which lives until the program ends) and posts the quit message. Other windows
// are closed by destroying their native window. Forgotten when its object dies.
extern TWinbase* application_window;

// What the program adds to the framework; each hook may stay empty.
// Called at the start of every object's teardown: the program forgets its own pointers
// to the object there.
extern void (*window_teardown_hook)(TWinbase* dying);
// The base WMMOUSEWHEEL, for windows that keep it: where the program sends the turn.
extern void (*default_wheel_hook)(TMessage& msg);

TWinbase* find_window_object(HWND handle);

// What every window class of the program is registered with: the icon "MAINICON" of the
// program module, its small version and the arrow cursor. Made once for the process:
// under wine each load, and the small icon the system would otherwise derive from the
// large one at every registration, costs round trips to the wine server at start.
struct program_class_art {
  HICON icon = nullptr;
  HICON small_icon = nullptr;
  HCURSOR cursor = nullptr;
};
const program_class_art& class_art();

LRESULT CALLBACK window_dispatch_proc(HWND handle, UINT message, WPARAM WParam, LPARAM LParam);

// A C++ exception cannot unwind through the system's own frames (DispatchMessageW and
// SendMessageW call the window procedure), so window_dispatch_proc catches whatever a
// handler throws, counts it here and returns as if the handler had ended: for the message
// loop this is the same as catching and discarding the exception itself.
extern unsigned long discarded_handler_exceptions;
