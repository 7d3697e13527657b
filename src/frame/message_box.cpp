#include "frame/message_box.h"

#include <cwchar>

namespace {

// Set only while one of our boxes is being made: the hook renames its buttons when the
// box is first activated, then removes itself.
HHOOK naming_hook = nullptr;

LRESULT CALLBACK name_buttons(int code, WPARAM wparam, LPARAM lparam) {
  const HHOOK hook = naming_hook;
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wparam);
    wchar_t class_name[16] = {};
    GetClassNameW(box, class_name, 16);
    if (wcscmp(class_name, L"#32770") == 0) {
      // A button the box does not have is simply not found.
      SetDlgItemTextW(box, IDYES, L"&Oui");
      SetDlgItemTextW(box, IDNO, L"&Non");
      SetDlgItemTextW(box, IDCANCEL, L"Annuler");
      if (naming_hook) UnhookWindowsHookEx(naming_hook);
      naming_hook = nullptr;
    }
  }
  return CallNextHookEx(hook, code, wparam, lparam);
}

}  // namespace

int ondrelle_message_box(HWND owner, const std::wstring& text, UINT type) {
  if (!naming_hook) naming_hook = SetWindowsHookExW(WH_CBT, name_buttons, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner, text.c_str(), L"Ondrelle", type);
  if (naming_hook) UnhookWindowsHookEx(naming_hook);
  naming_hook = nullptr;
  return answer;
}
