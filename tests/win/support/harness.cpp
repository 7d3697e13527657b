/*
 * Drives the program under test from one thread: the pump functions take messages off the queue
 * themselves and keep any WM_QUIT aside in file state instead of letting it end a loop, while
 * create_frame and destroy_frame build and tear down the main window around each test. A
 * dialog_answerer registers itself as the one active answerer and starts a thread timer; whichever
 * message loop is running, a modal dialog's included, calls back into it, and it finds the next
 * unhandled dialog, records what it shows and applies the next queued action. Pixel capture copies
 * a window, or a Paint call, into a top-down 32-bit DIB section, and the paint-hash check compares
 * a hash of that capture with a table read once from the source tree.
 */
#include "support/harness.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "frame/U_tavelle.h"
#include "image/document.h"
#include "image/pixel_store.h"

namespace harness {

namespace {

// Set by dispatch_one when it takes WM_QUIT; stays set until forget_quit clears it.
bool quit_seen = false;
int quit_exit_code = 0;
HWND frame_handle = nullptr;  // the native frame of create_frame, alive until destroy_frame

// One message, if any; false when the queue is empty.
bool dispatch_one() {
  MSG msg;
  // PM_REMOVE takes the message off the queue, so a WM_QUIT is consumed here and recorded rather
  // than ending any loop.
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    quit_seen = true;
    quit_exit_code = static_cast<int>(msg.wParam);
    return true;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

}  // namespace

int pump_until_idle(int max_ms) {
  const DWORD start = GetTickCount();
  int count = 0;
  // Idle twice in a row: a handler may post while the queue looked empty.
  for (int empty = 0; empty < 2 && GetTickCount() - start < static_cast<DWORD>(max_ms);) {
    if (dispatch_one()) {
      ++count;
      empty = 0;
    } else {
      ++empty;
      Sleep(1);
    }
  }
  return count;
}

bool pump_until(const std::function<bool()>& cond, int timeout_ms) {
  const DWORD start = GetTickCount();
  while (!cond()) {
    // On timeout cond is checked once more, so a condition made true by the last dispatch still
    // counts.
    if (GetTickCount() - start >= static_cast<DWORD>(timeout_ms)) return cond();
    // With an empty queue it waits up to 10 ms for new input instead of spinning; with no handles
    // the wait ends on input or on the timeout.
    if (!dispatch_one()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void pump_for(int ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(ms)) {
    if (!dispatch_one()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

bool quit_posted() { return quit_seen; }
int quit_code() { return quit_exit_code; }
void forget_quit() { quit_seen = false; }

void create_frame() {
  // As at start-up: nothing to ask about, whatever an earlier test left changed.
  picture_modified = false;
  application_window = window_main = Twindow_Main::Create(nullptr);
  // Kept so destroy_frame can destroy the native window after the frame object's own teardown.
  frame_handle = window_main->hwindow;
  // The layout comes from the WM_SIZE that the frame's set-up posted.
  pump_until_idle();
}

void destroy_frame() {
  if (window_main) {
    // Taken again from window_main, since a frame made by start_up never went through
    // create_frame.
    frame_handle = window_main->hwindow;
    window_main->Destroy();  // the framework teardown: children included
  }
  if (frame_handle) DestroyWindow(frame_handle);
  frame_handle = nullptr;
  pump_until_idle();
  // A WM_QUIT posted during teardown must not show up in the next test.
  forget_quit();
}

// ---- dialogs

namespace {

// The timer callback gets no object pointer, so it reaches the answerer through this; a newer
// answerer replaces an older one.
dialog_answerer* active_answerer = nullptr;

struct find_state {
  const std::vector<HWND>* skip;
  HWND found;
};

BOOL CALLBACK find_dialog(HWND window, LPARAM param) {
  auto* state = reinterpret_cast<find_state*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != GetCurrentProcessId()) return TRUE;
  wchar_t class_name[16] = {};
  GetClassNameW(window, class_name, 16);
  // "#32770" is the system dialog class, shared by message boxes and the common file dialogs.
  if (wcscmp(class_name, L"#32770") != 0) return TRUE;
  if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  // Dialogs already answered are skipped, so one still closing after its button was posted is not
  // answered twice.
  if (std::find(state->skip->begin(), state->skip->end(), window) != state->skip->end()) return TRUE;
  state->found = window;
  return FALSE;
}

std::wstring text_of(HWND window) {
  int n = GetWindowTextLengthW(window);
  // One extra character for the terminator GetWindowTextW writes, trimmed off afterwards.
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(window, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

BOOL CALLBACK collect_text(HWND child, LPARAM param) {
  reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(text_of(child));
  return TRUE;
}

// The lines of every combo box (a file dialog's filters, for one).
BOOL CALLBACK collect_choices(HWND child, LPARAM param) {
  wchar_t class_name[16] = {};
  GetClassNameW(child, class_name, 16);
  if (_wcsicmp(class_name, L"ComboBox") != 0) return TRUE;
  auto* out = reinterpret_cast<std::vector<std::wstring>*>(param);
  const LRESULT count = SendMessageW(child, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(child, CB_GETLBTEXTLEN, WPARAM(i), 0);
    // CB_ERR is negative; such a line is skipped.
    if (length < 0) continue;
    std::wstring line(size_t(length) + 1, L'\0');
    SendMessageW(child, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line.data()));
    line.resize(size_t(length));
    out->push_back(line);
  }
  return TRUE;
}

BOOL CALLBACK find_edit(HWND child, LPARAM param) {
  wchar_t class_name[16] = {};
  GetClassNameW(child, class_name, 16);
  if (_wcsicmp(class_name, L"Edit") == 0 && IsWindowVisible(child)) {
    *reinterpret_cast<HWND*>(param) = child;
    return FALSE;
  }
  return TRUE;
}

void press(HWND dialog, int id) {
  // Posted rather than sent, so the press is handled by the dialog's own loop after tick has
  // returned, not inside the timer callback.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

dialog_answerer::dialog_answerer(std::vector<dialog_action> actions) : actions_(std::move(actions)) {
  active_answerer = this;
  // A null window makes this a thread timer, firing every 30 ms while any loop on this thread
  // dispatches.
  timer_ = SetTimer(nullptr, 0, 30, &dialog_answerer::on_timer);
}

dialog_answerer::~dialog_answerer() {
  if (timer_) KillTimer(nullptr, timer_);
  // Cleared only if still this one, so destroying an older answerer does not silence a newer one.
  if (active_answerer == this) active_answerer = nullptr;
}

void CALLBACK dialog_answerer::on_timer(HWND, UINT, UINT_PTR, DWORD) {
  if (active_answerer) active_answerer->tick();
}

void dialog_answerer::tick() {
  // Once every action has been used, further dialogs are left alone.
  if (seen_.size() >= actions_.size()) return;
  find_state state{&handled_, nullptr};
  EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&state));
  HWND dialog = state.found;
  if (!dialog) return;
  handled_.push_back(dialog);

  dialog_seen what;
  what.title = text_of(dialog);
  what.owner = GetWindow(dialog, GW_OWNER);
  what.owner_enabled = what.owner && IsWindowEnabled(what.owner);
  EnumChildWindows(dialog, collect_text, reinterpret_cast<LPARAM>(&what.texts));
  EnumChildWindows(dialog, collect_choices, reinterpret_cast<LPARAM>(&what.choices));
  // The action is picked by how many dialogs have been seen: the first dialog gets the first
  // action, the second the second.
  const dialog_action& action = actions_[seen_.size()];
  seen_.push_back(std::move(what));

  switch (action.kind) {
    case dialog_action::type_path_and_ok: {
      // The file name control ids the header lists are tried in order, then the first visible Edit
      // child.
      HWND name = GetDlgItem(dialog, 0x47c);
      if (!name) name = GetDlgItem(dialog, 0x480);
      if (!name) EnumChildWindows(dialog, find_edit, reinterpret_cast<LPARAM>(&name));
      SetWindowTextW(name, action.path.c_str());
      press(dialog, IDOK);
      break;
    }
    case dialog_action::press_cancel: press(dialog, IDCANCEL); break;
    case dialog_action::press_button: press(dialog, action.button_id); break;
    case dialog_action::run_custom: action.custom(dialog); break;
  }
}

std::wstring windows_path(const std::string& unix_path) {
  using to_dos_t = wchar_t* (*)(const char*);
  // This export is looked up at run time and exists only under wine; its result is heap memory
  // freed with HeapFree.
  auto to_dos = reinterpret_cast<to_dos_t>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (to_dos) {
    if (wchar_t* dos = to_dos(unix_path.c_str())) {
      std::wstring result(dos);
      HeapFree(GetProcessHeap(), 0, dos);
      return result;
    }
  }
  // Without it the path is just prefixed and its slashes turned round: "/tmp/x.bmp" gives
  // "Z:\tmp\x.bmp"; each byte is widened on its own, not decoded as UTF-8.
  std::wstring result = L"Z:";
  for (char c : unix_path) result += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return result;
}

// ---- pixels

namespace {

struct dib_surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  uint32_t* bits = nullptr;
  dib_surface(HDC reference, int width, int height) {
    // A negative height makes the rows top-down, so row 0 is first in bits.
    const std::vector<uint8_t> info = dib_info_bytes(width, -height, pf32bit, {});  // top-down
    void* p = nullptr;
    bitmap = CreateDIBSection(reference, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &p,
                              nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(reference);
    // The old object is kept so the destructor can select it back before deleting the bitmap.
    previous = SelectObject(dc, bitmap);
  }
  ~dib_surface() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  captured_pixels take(int width, int height) {
    // Pending GDI drawing must reach the bits before they are read.
    GdiFlush();
    captured_pixels c;
    c.width = width;
    c.height = height;
    if (bits) c.bgrx.assign(bits, bits + static_cast<size_t>(width) * height);
    // The top byte is cleared, so comparisons and hashes see colour only.
    for (uint32_t& v : c.bgrx) v &= 0x00FFFFFF;
    return c;
  }
};

}  // namespace

captured_pixels capture_client(HWND window) {
  // Any pending WM_PAINT is handled now, so the capture shows the current state.
  UpdateWindow(window);
  RECT client;
  GetClientRect(window, &client);
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return {};
  HDC window_dc = GetDC(window);
  dib_surface surface(window_dc, w, h);
  BitBlt(surface.dc, 0, 0, w, h, window_dc, 0, 0, SRCCOPY);
  ReleaseDC(window, window_dc);
  return surface.take(w, h);
}

captured_pixels render_paint(TWinbase& object) {
  RECT client;
  GetClientRect(object.hwindow, &client);
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return {};
  HDC screen = GetDC(nullptr);
  dib_surface surface(screen, w, h);
  // The screen DC only serves as a reference for the section and memory DC, so it is released at
  // once.
  ReleaseDC(nullptr, screen);
  PAINTSTRUCT paint_info{};
  paint_info.hdc = surface.dc;
  paint_info.rcPaint = client;
  object.Paint(surface.dc, paint_info);
  return surface.take(w, h);
}

bool move_cursor_to(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  SetCursorPos(p.x, p.y);
  POINT now{};
  GetCursorPos(&now);
  // SetCursorPos can be refused; the caller learns whether the cursor really moved.
  return now.x == p.x && now.y == p.y;
}

// ---- stored paint hashes

uint64_t pixels_hash(const captured_pixels& p) {
  // Width and height go in as four bytes each, low byte first, then three bytes per pixel (B, G,
  // R), skipping the cleared fourth; a 1x1 capture hashes 11 bytes.
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a, 64 bits
  auto add = [&h](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ull;
    }
  };
  add(uint32_t(p.width), 4);
  add(uint32_t(p.height), 4);
  for (uint32_t v : p.bgrx) add(v, 3);
  return h;
}

namespace {

std::map<std::string, std::string> read_paint_hashes() {
  std::map<std::string, std::string> table;
  const std::wstring path = windows_path(std::string(ONDRELLE_SOURCE_DIR) + "/tests/win/paint_hashes.txt");
  FILE* f = _wfopen(path.c_str(), L"r");
  // With no file the table is empty and each paint check fails, printing the line to store.
  if (!f) return table;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    // Split at the last space so names may contain spaces: "frame empty abc" stores "abc" under
    // "frame empty".
    const size_t space = text.rfind(' ');
    if (space != std::string::npos) table[text.substr(0, space)] = text.substr(space + 1);
  }
  std::fclose(f);
  return table;
}

}  // namespace

void expect_paint_hash(const std::string& name, const captured_pixels& p) {
  // Static: read once per process on first use, so edits to the file during a run are not seen.
  static const std::map<std::string, std::string> table = read_paint_hashes();
  char actual[17];
  // Sixteen zero-padded lowercase hex digits, the form the stored values take; the seventeenth
  // char holds the terminator.
  std::snprintf(actual, sizeof actual, "%016llx", static_cast<unsigned long long>(pixels_hash(p)));
  const auto it = table.find(name);
  if (it == table.end()) {
    ADD_FAILURE() << "no stored hash for this paint in tests/win/paint_hashes.txt; it paints:\n"
                  << name << " " << actual;
    return;
  }
  EXPECT_EQ(it->second, actual) << "the paint \"" << name << "\" changed; if the change is meant, store:\n"
                                << name << " " << actual;
}

}  // namespace harness
