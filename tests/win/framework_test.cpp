// The window framework with windows of its own test classes: creation order, routing,
// results, teardown of parents and children, the registry's cache, the paint protocol.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// What the recorders saw, kept outside the objects so it survives their destruction.
struct call {
  // The handler's name as noted by the recorder.
  std::string name;
  TWinbase* object;
  // A copy of the message record as the handler received it.
  TMessage msg;
  bool visible;  // IsWindowVisible at the time of the call
};
// Global, so records outlive the recorder that wrote them. It is cleared in SetUp.
std::vector<call> calls;
// Each recorder destructor appends its own address. The addresses are only compared afterwards,
// never dereferenced, so counting them shows how often each object died.
std::vector<TWinbase*> destroyed;

// Overrides every routed handler to log itself. All recorders share one native class name, and the
// window style comes from the constructor.
class recorder : public TWinbase {
 public:
  explicit recorder(DWORD style = WS_OVERLAPPEDWINDOW) : style_(style) {}
  ~recorder() override { destroyed.push_back(this); }
  DWORD Getstyle() override { return style_; }
  const wchar_t* GetClassName() override { return L"Ondrelle_test_recorder"; }
  // Setupwindow receives no message, so its record carries setup_window_message with zero
  // parameters.
  void Setupwindow() override { note("Setupwindow", {setup_window_message, 0, 0, 0}); }
  void WMCOMMAND(TMessage& m) override { note("WMCOMMAND", m); }
  void WmCLose(TMessage& m) override { note("WmCLose", m); }
  void WMSize(TMessage& m) override { note("WMSize", m); }
  void WMChar(TMessage& m) override { note("WMChar", m); }
  void WMKEYDOWN(TMessage& m) override { note("WMKEYDOWN", m); }
  void WMKEYUP(TMessage& m) override { note("WMKEYUP", m); }
  void WMMousemove(TMessage& m) override { note("WMMousemove", m); }
  void WMLBUTTONDOWN(TMessage& m) override { note("WMLBUTTONDOWN", m); }
  void WMMBUTTONDOWN(TMessage& m) override { note("WMMBUTTONDOWN", m); }
  void WMRButtonDown(TMessage& m) override { note("WMRButtonDown", m); }
  void WMLBUTTONUP(TMessage& m) override { note("WMLBUTTONUP", m); }
  void WMRBUTTONUP(TMessage& m) override { note("WMRBUTTONUP", m); }
  void WMMBUTTONUP(TMessage& m) override { note("WMMBUTTONUP", m); }
  void WMERASEBKGND(TMessage& m) override { note("WMERASEBKGND", m); }
  void WMMOUSEWHEEL(TMessage& m) override { note("WMMOUSEWHEEL", m); }
  void WMTIMER(TMessage& m) override { note("WMTIMER", m); }
  void WMDropfiles(TMessage& m) override { note("WMDropfiles", m); }
  void WMMENUSELECT(TMessage& m) override { note("WMMENUSELECT", m); }
  // The record is written before the optional throw, so a paint that fails is still logged once
  // with its DC and rectangle.
  void Paint(HDC dc, PAINTSTRUCT& ps) override {
    paint_rect = ps.rcPaint;
    paint_dc = dc;
    note("Paint", {WM_PAINT, 0, 0, 0});
    if (throw_in_paint) throw std::runtime_error("paint failed");
  }

  RECT paint_rect{};
  HDC paint_dc = nullptr;
  // When set, Paint throws after recording, to test how the paint protocol copes with a failing
  // handler.
  bool throw_in_paint = false;

 private:
  // Visibility is asked only when hwindow is set; otherwise the record says not visible.
  void note(const char* name, const TMessage& m) {
    calls.push_back({name, this, m, hwindow != nullptr && IsWindowVisible(hwindow) != FALSE});
  }
  DWORD style_;
};

// Each call makes a new heap object with its own native window at (10, 10), 300 by 200.
recorder* make(TWinbase* parent = nullptr, DWORD style = WS_OVERLAPPEDWINDOW, const wchar_t* name = L"rec") {
  auto* r = new recorder(style);
  r->create(parent, name, 10, 10, 300, 200);
  return r;
}
// The child style carries WS_VISIBLE, so the child is shown as soon as it is created.
recorder* make_child(TWinbase* parent) { return make(parent, WS_CHILD | WS_VISIBLE); }

// A linear search of the global registry.
bool registered(TWinbase* object) {
  return std::find(window_list->begin(), window_list->end(), object) != window_list->end();
}
// 1 means the destructor ran exactly once; 0 means the object is still alive.
int times_destroyed(TWinbase* object) {
  return static_cast<int>(std::count(destroyed.begin(), destroyed.end(), object));
}

class framework : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    destroyed.clear();
  }
  // Handles are collected first because Destroy leaves native windows alone. Each loop takes
  // front() again because Destroy removes the object, and its whole subtree, from the list.
  // forget_quit drops any quit posted by a close.
  void TearDown() override {
    // Objects a test left alive die here, then every native window they had.
    std::vector<HWND> handles;
    for (TWinbase* w : *window_list) handles.push_back(w->hwindow);
    while (!window_list->empty()) window_list->front()->Destroy();
    for (HWND h : handles) DestroyWindow(h);
    harness::pump_until_idle();
    harness::forget_quit();
  }
};

// The system's messages during CreateWindowExW, seen by a hook since no handler gets them.
std::vector<UINT> hooked;
// A WH_CALLWNDPROC hook sees each message sent to a window of this thread before its procedure
// does. Only recorder windows are logged, and the chain is always continued.
LRESULT CALLBACK call_hook(int code, WPARAM wp, LPARAM lp) {
  auto* cwp = reinterpret_cast<CWPSTRUCT*>(lp);
  wchar_t cls[64] = {};
  GetClassNameW(cwp->hwnd, cls, 64);
  if (std::wstring(cls) == L"Ondrelle_test_recorder") hooked.push_back(cwp->message);
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(framework, setup_is_the_first_handler_call_and_comes_before_showing) {
  hooked.clear();
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, call_hook, nullptr, GetCurrentThreadId());
  recorder* r = make();
  UnhookWindowsHookEx(hook);

  // The system did talk to the window during its creation...
  auto at = [](UINT m) { return std::find(hooked.begin(), hooked.end(), m) - hooked.begin(); };
  ASSERT_LT(at(setup_window_message), static_cast<long long>(hooked.size()));
  ASSERT_LT(at(WM_NCCREATE), at(setup_window_message));
  ASSERT_LT(at(WM_CREATE), at(setup_window_message));
  // ...but the first call into the object is Setupwindow, and the window was not shown yet.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].name, "Setupwindow");
  // WS_OVERLAPPEDWINDOW lacks WS_VISIBLE, so create shows the window only after Setupwindow has
  // run.
  EXPECT_FALSE(calls[0].visible);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const call& c) { return c.name == "Setupwindow"; }), 1);
  EXPECT_TRUE(IsWindowVisible(r->hwindow));
  EXPECT_TRUE(registered(r));

  // The most derived class chose the native class and the style.
  wchar_t cls[64] = {};
  GetClassNameW(r->hwindow, cls, 64);
  EXPECT_STREQ(cls, L"Ondrelle_test_recorder");
  EXPECT_EQ(GetWindowLongW(r->hwindow, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  WNDCLASSW wc{};
  ASSERT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), L"Ondrelle_test_recorder", &wc));
  EXPECT_EQ(wc.style, UINT(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS));
  // Every class shares the one dispatch procedure, which finds the object for each window.
  EXPECT_EQ(wc.lpfnWndProc, &window_dispatch_proc);
  EXPECT_EQ(wc.hbrBackground, GetStockObject(WHITE_BRUSH));
  EXPECT_NE(wc.hIcon, nullptr);  // MAINICON of the program module

  // Every class carries the same icon and a small version of it at the system's small
  // size, both made once for the process (the application form's class too).
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"Ondrelle_test_recorder", &ex));
  EXPECT_EQ(ex.hIcon, class_art().icon);
  ASSERT_NE(ex.hIconSm, nullptr);
  EXPECT_EQ(ex.hIconSm, class_art().small_icon);
  EXPECT_EQ(ex.hCursor, class_art().cursor);
  ICONINFO small{};
  // GetIconInfo makes bitmap copies that the caller must delete; hbmColor is null for a monochrome
  // icon, hence the check.
  ASSERT_TRUE(GetIconInfo(ex.hIconSm, &small));
  BITMAP mask{};
  GetObjectW(small.hbmMask, sizeof mask, &mask);
  EXPECT_EQ(mask.bmWidth, GetSystemMetrics(SM_CXSMICON));
  if (small.hbmColor) DeleteObject(small.hbmColor);
  DeleteObject(small.hbmMask);
}

// Both creations must succeed with distinct windows, so registering the same class a second time
// must not be treated as a failure.
TEST_F(framework, a_second_object_of_the_same_class_reuses_the_registered_class) {
  recorder* a = make();
  recorder* b = make();
  EXPECT_NE(a->hwindow, nullptr);
  EXPECT_NE(b->hwindow, nullptr);
  EXPECT_NE(a->hwindow, b->hwindow);
  ASSERT_GE(window_list->size(), 2u);
  // Newer objects are appended, so the last two entries are a then b.
  EXPECT_EQ((*window_list)[window_list->size() - 2], a);  // creation order
  EXPECT_EQ(window_list->back(), b);
}

TEST_F(framework, each_routed_message_reaches_its_handler_with_the_full_record_and_returns_0) {
  recorder* r = make();
  struct route {
    UINT message;
    const char* handler;
  };
  const route table[] = {
      {WM_SIZE, "WMSize"},           {WM_ERASEBKGND, "WMERASEBKGND"}, {WM_KEYDOWN, "WMKEYDOWN"},
      {WM_KEYUP, "WMKEYUP"},         {WM_CHAR, "WMChar"},             {WM_COMMAND, "WMCOMMAND"},
      {WM_TIMER, "WMTIMER"},         {WM_MENUSELECT, "WMMENUSELECT"}, {WM_MOUSEMOVE, "WMMousemove"},
      {WM_LBUTTONDOWN, "WMLBUTTONDOWN"}, {WM_LBUTTONUP, "WMLBUTTONUP"}, {WM_RBUTTONDOWN, "WMRButtonDown"},
      {WM_RBUTTONUP, "WMRBUTTONUP"}, {WM_MBUTTONDOWN, "WMMBUTTONDOWN"}, {WM_MBUTTONUP, "WMMBUTTONUP"},
      {WM_MOUSEWHEEL, "WMMOUSEWHEEL"}, {WM_DROPFILES, "WMDropfiles"},
  };
  // Full-width parameters: the upper halves must survive on 64 bits.
  const WPARAM wp = static_cast<WPARAM>(0x123456789ABCull);
  const LPARAM lp = static_cast<LPARAM>(-0x0FEDCBA98765ll);
  for (const route& t : table) {
    calls.clear();
    // WM_TIMER and WM_DROPFILES carry things the system would act on: keep them harmless.
    WPARAM w = t.message == WM_TIMER || t.message == WM_DROPFILES ? 77 : wp;
    LPARAM l = t.message == WM_TIMER ? 0 : lp;
    LRESULT result = SendMessageW(r->hwindow, t.message, w, l);
    EXPECT_EQ(result, 0) << t.handler;
    // Exactly one handler call per message, carrying all three fields unchanged and a Result left
    // at 0.
    ASSERT_EQ(calls.size(), 1u) << t.handler;
    EXPECT_EQ(calls[0].name, t.handler);
    EXPECT_EQ(calls[0].msg.Msg, t.message);
    EXPECT_EQ(calls[0].msg.WParam, w) << t.handler;
    EXPECT_EQ(calls[0].msg.LParam, l) << t.handler;
    EXPECT_EQ(calls[0].msg.Result, 0) << t.handler;
  }
}

TEST_F(framework, unrouted_messages_get_the_default_procedure) {
  // The name becomes the window text, so the default procedure answers WM_GETTEXTLENGTH with 3.
  recorder* r = make(nullptr, WS_OVERLAPPEDWINDOW, L"abc");
  calls.clear();
  EXPECT_EQ(SendMessageW(r->hwindow, WM_GETTEXTLENGTH, 0, 0), 3);
  // Double clicks are not routed: CS_DBLCLKS turns the second press into one of these.
  SendMessageW(r->hwindow, WM_LBUTTONDBLCLK, 0, 0);
  SendMessageW(r->hwindow, WM_MBUTTONDBLCLK, 0, 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(framework, routed_erase_does_nothing_while_a_window_without_object_is_erased) {
  recorder* r = make();
  HDC dc = GetDC(r->hwindow);
  // The routed handler only records and returns 0, which tells the system nothing was erased.
  EXPECT_EQ(SendMessageW(r->hwindow, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
  HWND h = r->hwindow;
  // After Destroy no object is left for the window, so the same DC is answered by the default
  // procedure; the saved handle is still needed to release the DC.
  r->Destroy();
  // DefWindowProcW erases with the class brush and answers nonzero.
  EXPECT_NE(SendMessageW(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
  ReleaseDC(h, dc);
}

TEST_F(framework, a_destroyed_object_that_was_last_found_no_longer_receives_messages) {
  recorder* r = make();
  recorder* other = make();
  // Dispatching a message stores the found object in last_found_window.
  SendMessageW(r->hwindow, WM_MBUTTONUP, 0, 0);
  ASSERT_EQ(last_found_window, r);
  ASSERT_EQ(find_window_object(r->hwindow), r);
  HWND h = r->hwindow;
  r->Destroy();
  // Destroy must clear the cache when it points at the dying object; otherwise the next lookup
  // would return a freed pointer.
  EXPECT_EQ(last_found_window, nullptr);
  EXPECT_FALSE(registered(r));
  EXPECT_EQ(find_window_object(h), nullptr);
  EXPECT_TRUE(IsWindow(h));  // the native window is left alone
  calls.clear();
  SendMessageW(h, WM_MBUTTONUP, 0, 0);
  SendMessageW(h, WM_CLOSE, 0, 0);  // default procedure: destroys the window
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(IsWindow(h));
  // The cache follows the next successful search only.
  EXPECT_EQ(find_window_object(other->hwindow), other);
  EXPECT_EQ(last_found_window, other);
  // A failed search leaves the cache as it was.
  EXPECT_EQ(find_window_object(reinterpret_cast<HWND>(0x1234)), nullptr);
  EXPECT_EQ(last_found_window, other);
}

TEST_F(framework, close_on_a_child_destroys_its_window_and_object_once) {
  recorder* frame = make();
  recorder* a = make_child(frame);
  recorder* b = make_child(frame);
  ASSERT_EQ(frame->childlist, (std::vector<TWinbase*>{a, b}));
  EXPECT_EQ(a->parent, frame);
  EXPECT_EQ(GetParent(a->hwindow), frame->hwindow);

  HWND ha = a->hwindow;
  calls.clear();
  // The handler runs first; then the window is destroyed and the object is destroyed, removed from
  // its parent's childlist and from the registry. Since the frame is not application_window, no
  // quit is posted.
  EXPECT_EQ(SendMessageW(ha, WM_CLOSE, 0, 0), 0);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].name, "WmCLose");
  EXPECT_FALSE(IsWindow(ha));
  EXPECT_EQ(times_destroyed(a), 1);
  EXPECT_EQ(frame->childlist, (std::vector<TWinbase*>{b}));
  EXPECT_FALSE(registered(a));
  EXPECT_FALSE(harness::quit_posted());

  // a was already removed from the frame, so tearing the frame down destroys only b and the frame
  // itself.
  frame->Destroy();
  EXPECT_EQ(times_destroyed(a), 1);
  EXPECT_EQ(times_destroyed(b), 1);
  EXPECT_EQ(times_destroyed(frame), 1);
  EXPECT_TRUE(window_list->empty());
}

TEST_F(framework, tearing_a_parent_down_destroys_its_objects_but_no_native_window) {
  recorder* frame = make();
  recorder* a = make_child(frame);
  recorder* grandchild = make_child(a);
  recorder* b = make_child(frame);
  HWND ha = a->hwindow, hb = b->hwindow, hg = grandchild->hwindow, hf = frame->hwindow;
  // Destroy recurses through childlist, grandchildren included, yet every native window survives;
  // TearDown destroys those later.
  frame->Destroy();
  for (TWinbase* o : {static_cast<TWinbase*>(frame), static_cast<TWinbase*>(a),
                      static_cast<TWinbase*>(grandchild), static_cast<TWinbase*>(b)})
    EXPECT_EQ(times_destroyed(o), 1);
  EXPECT_TRUE(window_list->empty());
  EXPECT_TRUE(IsWindow(hf) && IsWindow(ha) && IsWindow(hb) && IsWindow(hg));
}

TEST_F(framework, destroying_the_native_parent_destroys_every_object_once) {
  recorder* frame = make();
  recorder* a = make_child(frame);
  recorder* b = make_child(a);
  // The parent's object and the children's WM_DESTROY both reach the children, yet each object
  // must die only once, and the cache must end up cleared.
  DestroyWindow(frame->hwindow);  // WM_DESTROY: parent first, then each child window
  EXPECT_EQ(times_destroyed(frame), 1);
  EXPECT_EQ(times_destroyed(a), 1);
  EXPECT_EQ(times_destroyed(b), 1);
  EXPECT_TRUE(window_list->empty());
  EXPECT_EQ(last_found_window, nullptr);
}

TEST_F(framework, close_on_the_application_window_destroys_the_object_keeps_the_window_and_quits) {
  recorder* frame = make();
  recorder* child = make_child(frame);
  // Marks this frame as the application window, which changes what WM_CLOSE does.
  application_window = frame;
  HWND h = frame->hwindow, hc = child->hwindow;
  calls.clear();
  EXPECT_EQ(SendMessageW(h, WM_CLOSE, 0, 0), 0);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].name, "WmCLose");  // the handler first, then the rule
  EXPECT_EQ(times_destroyed(frame), 1);
  EXPECT_EQ(times_destroyed(child), 1);
  EXPECT_TRUE(window_list->empty());
  EXPECT_EQ(application_window, nullptr);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_TRUE(IsWindow(hc));
  // The quit is posted, so it shows up only after pumping, with exit code −1.
  harness::pump_until_idle();
  EXPECT_TRUE(harness::quit_posted());
  EXPECT_EQ(harness::quit_code(), -1);
}

// The program's hooks, replaced by recording ones for one test and put back after.
class hooks : public framework {
 protected:
  // Saves both global hook pointers and restores them only after framework::TearDown. That keeps
  // the recording hooks in place for objects destroyed during teardown.
  void SetUp() override {
    framework::SetUp();
    saved_teardown_ = window_teardown_hook;
    saved_wheel_ = default_wheel_hook;
    torn_down.clear();
    wheels.clear();
  }
  void TearDown() override {
    framework::TearDown();
    window_teardown_hook = saved_teardown_;
    default_wheel_hook = saved_wheel_;
  }
  // Static, because the hooks are plain function pointers: the lambdas assigned to them cannot
  // capture, so they reach the results through these.
  static std::vector<TWinbase*> torn_down;
  static std::vector<TMessage> wheels;

 private:
  void (*saved_teardown_)(TWinbase*) = nullptr;
  void (*saved_wheel_)(TMessage&) = nullptr;
};
std::vector<TWinbase*> hooks::torn_down;
std::vector<TMessage> hooks::wheels;

// A window that keeps the base wheel handler.
class plain : public TWinbase {
  const wchar_t* GetClassName() override { return L"Ondrelle_test_plain"; }
  DWORD Getstyle() override { return WS_OVERLAPPEDWINDOW; }
};

TEST_F(hooks, the_teardown_hook_sees_each_dying_object_once_while_it_is_still_registered) {
  // The hook must run before the object is unregistered, so registered() still finds it.
  window_teardown_hook = [](TWinbase* dying) {
    EXPECT_TRUE(registered(dying));  // called first: its pointers can still be compared
    torn_down.push_back(dying);
  };
  recorder* frame = make();
  recorder* a = make_child(frame);
  recorder* b = make_child(frame);
  frame->Destroy();
  // Parent first, then its children, last made first.
  EXPECT_EQ(torn_down, (std::vector<TWinbase*>{frame, b, a}));
}

TEST_F(hooks, the_base_wheel_handler_hands_the_whole_record_to_the_hook_or_does_nothing) {
  auto* p = new plain;
  p->create(nullptr, L"plain", 0, 0, 100, 100);
  // The upper half of the low 32 bits holds the delta and the lower half the key state, both of
  // which must arrive unchanged.
  const WPARAM wp = static_cast<WPARAM>(0xFF880000ull);  // a turn of -120, full width
  const LPARAM lp = MAKELPARAM(12, 34);
  // With no hook the base handler just returns 0 and records nothing.
  default_wheel_hook = nullptr;
  EXPECT_EQ(SendMessageW(p->hwindow, WM_MOUSEWHEEL, wp, lp), 0);  // nobody to route to: ignored
  default_wheel_hook = [](TMessage& m) { wheels.push_back(m); };
  EXPECT_EQ(SendMessageW(p->hwindow, WM_MOUSEWHEEL, wp, lp), 0);
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(wheels[0].Msg, UINT(WM_MOUSEWHEEL));
  EXPECT_EQ(wheels[0].WParam, wp);
  EXPECT_EQ(wheels[0].LParam, lp);
}

TEST_F(framework, paint_runs_between_begin_and_end_paint_even_when_it_throws) {
  recorder* r = make();
  harness::pump_until_idle();
  // Two passes: in the second Paint throws, and EndPaint must still validate the region while the
  // discard counter rises by exactly one.
  for (bool throws : {false, true}) {
    r->throw_in_paint = throws;
    const unsigned long discarded = discarded_handler_exceptions;
    calls.clear();
    RECT part{5, 6, 40, 30};
    // Invalidated without erase, so UpdateWindow's synchronous WM_PAINT is the only call recorded.
    InvalidateRect(r->hwindow, &part, FALSE);
    UpdateWindow(r->hwindow);
    ASSERT_EQ(calls.size(), 1u) << throws;
    EXPECT_EQ(calls[0].name, "Paint");
    EXPECT_NE(r->paint_dc, nullptr);
    EXPECT_TRUE(EqualRect(&r->paint_rect, &part)) << throws;
    EXPECT_FALSE(GetUpdateRect(r->hwindow, nullptr, FALSE)) << throws;  // EndPaint validated it
    EXPECT_EQ(discarded_handler_exceptions, discarded + (throws ? 1 : 0));
  }
}

// Records the command before throwing, so all three commands appear in calls. WParam 1 throws a
// std::exception and 2 throws an int.
class thrower : public recorder {
 public:
  void WMCOMMAND(TMessage& m) override {
    recorder::WMCOMMAND(m);
    if (m.WParam == 1) throw std::runtime_error("failed command");
    if (m.WParam == 2) throw 42;  // not even a std::exception
  }
};

TEST_F(framework, an_exception_from_a_handler_is_discarded_and_the_next_message_is_handled) {
  auto* t = new thrower;
  t->create(nullptr, L"thrower", 0, 0, 100, 100);
  const unsigned long before = discarded_handler_exceptions;
  calls.clear();
  // Both throws are swallowed and counted, each send still returns 0, and the third command is
  // handled normally.
  EXPECT_EQ(SendMessageW(t->hwindow, WM_COMMAND, 1, 0), 0);
  EXPECT_EQ(SendMessageW(t->hwindow, WM_COMMAND, 2, 0), 0);
  EXPECT_EQ(SendMessageW(t->hwindow, WM_COMMAND, 3, 0), 0);
  EXPECT_EQ(discarded_handler_exceptions, before + 2);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].msg.WParam, 3u);
}

}  // namespace
