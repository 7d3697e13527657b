// Starts Ondrelle as the shell or a person would and reports the title of its frame, for
// the installation tests (another wine prefix, no test framework there):
//   start_probe class <ProgID> <file>   what a double-click does through that ProgID
//   start_probe run <program> <file>    the program started with the file as argument
// Prints the frame's title (UTF-8) on the first line of the file named by the environment
// variable START_PROBE_OUT and how the program was started on the second (the system's
// call, or the class's open command read from the registry when wine's call does not
// start it), then closes the program and waits for its end. Exit status 0
// when the frame came and the program ended, 1 otherwise.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

struct search {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK find_frame(HWND w, LPARAM param) {
  auto* s = reinterpret_cast<search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t name[64] = {};
  GetClassNameW(w, name, 64);
  if (pid != s->pid || std::wstring(name) != L"Ondrelle") return TRUE;
  // Complete once its status bar, the last child made, exists.
  if (!FindWindowExW(w, nullptr, L"Tavelle_state", nullptr)) return TRUE;
  s->found = w;
  return FALSE;
}

void report(const std::wstring& title, const std::string& via) {
  const wchar_t* out = _wgetenv(L"START_PROBE_OUT");
  if (!out) return;
  FILE* f = _wfopen(out, L"wb");
  if (!f) return;
  const int n = WideCharToMultiByte(CP_UTF8, 0, title.c_str(), int(title.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, title.c_str(), int(title.size()), utf8.data(), n, nullptr, nullptr);
  fprintf(f, "%s\n%s\n", utf8.c_str(), via.c_str());
  fclose(f);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const std::wstring mode = argv[1];
  HANDLE process = nullptr;
  const char* via = "the system's call";
  if (mode == L"class") {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_CLASSNAME | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpClass = argv[2];
    info.lpVerb = L"open";
    info.lpFile = argv[3];
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) process = info.hProcess;
    // What the shell runs for that class, when the system's own call does not start it:
    // the class's open command with "%1" standing for the file.
    if (!process) {
      wchar_t command[2048] = {};
      DWORD size = sizeof command;
      const std::wstring key = std::wstring(argv[2]) + L"\\shell\\open\\command";
      // The classes as Windows merges them: the user's own first, then the machine's (wine's
      // view of the classes holds only the machine's).
      const std::wstring user_key = L"Software\\Classes\\" + key;
      if (RegGetValueW(HKEY_CURRENT_USER, user_key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, command, &size) !=
          ERROR_SUCCESS) {
        size = sizeof command;
        if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, command, &size) != ERROR_SUCCESS)
          return report(L"", "no open command for the class"), 1;
      }
      std::wstring line = command;
      const size_t at = line.find(L"%1");
      if (at == std::wstring::npos) return report(L"", "no %1 in the class's command"), 1;
      line.replace(at, 2, argv[3]);
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION pi{};
      if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &pi))
        return report(L"", "the class's command did not start: error " + std::to_string(GetLastError())), 1;
      CloseHandle(pi.hThread);
      process = pi.hProcess;
      via = "the class's open command";
    }
  } else if (mode == L"run") {
    std::wstring line = L"\"" + std::wstring(argv[2]) + L"\" \"" + argv[3] + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(argv[2], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &pi)) return 1;
    CloseHandle(pi.hThread);
    process = pi.hProcess;
  } else {
    return 2;
  }
  if (!process) return report(L"", "nothing started"), 1;
  search s{GetProcessId(process), nullptr};
  for (int waited = 0; waited < 60000 && !s.found; waited += 100) {
    EnumWindows(find_frame, reinterpret_cast<LPARAM>(&s));
    if (!s.found) Sleep(100);
  }
  std::wstring title;
  if (s.found) {
    Sleep(500);  // the queue's first messages, the opening among them, are handled
    title.resize(4096);
    title.resize(GetWindowTextW(s.found, title.data(), int(title.size())));
    PostMessageW(s.found, WM_CLOSE, 0, 0);
  }
  const bool ended = WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process, 1);
  CloseHandle(process);
  report(title, via);
  return s.found && ended ? 0 : 1;
}
