#include "app/application.h"

#include <windows.h>

#include "app/Ondrelle.h"
#include "frame/U_tavelle.h"
#include "frame/U_tavelle_keys.h"
#include "framework/U_Windows_base.h"
#include "framework/system_libraries.h"

void Application_Initialize() {
  const program_class_art& art = class_art();
  WNDCLASSEXW form_class{};
  form_class.cbSize = sizeof form_class;
  form_class.style = CS_DBLCLKS;
  form_class.lpfnWndProc = &TForm_ouvrir_l_imprimante::form_proc;
  form_class.hInstance = GetModuleHandleW(nullptr);
  form_class.hIcon = art.icon;
  form_class.hIconSm = art.small_icon;
  form_class.hCursor = art.cursor;
  form_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  form_class.lpszClassName = TForm_ouvrir_l_imprimante::class_name;
  RegisterClassExW(&form_class);  // a second call (tests) finds it registered already
}

std::wstring command_line_first_argument() {
  // Most starts have none: the shell's library is then not loaded to find out.
  if (!program_arguments_follow(GetCommandLineW())) return {};
  int count = 0;
  LPWSTR* arguments = late::CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return {};
  std::wstring first = count > 1 ? arguments[1] : L"";
  LocalFree(arguments);
  return first;
}

void start_up(const std::wstring& first_argument) {
  Application_Initialize();
  Twindow_Main::argument_at_start = first_argument;
  application_window = window_main = Twindow_Main::Create(nullptr);
  Form_ouvrir_l_imprimante = TForm_ouvrir_l_imprimante::Create();
}

int run_message_loop() {
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) break;   // WM_QUIT
    if (got == -1) break;  // only for a bad window filter, which there is none of
    // An exception thrown by a handler of ours never arrives here: it cannot unwind
    // through DispatchMessageW, so window_dispatch_proc (and the form's procedure)
    // catch and discard it and the loop simply goes on. This guard only covers what
    // TranslateMessage and DispatchMessageW could throw themselves.
    try {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    } catch (...) {
    }
  }
  return static_cast<int>(message.wParam);
}
