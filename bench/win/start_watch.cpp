// Start-up of Windows programs, side by side: each program is started in turn, and its time
// runs from CreateProcess to the moment its thread first waits for input with nothing left
// to do (WaitForInputIdle): its windows are created, shown and painted once. Run under wine:
//
//   wine start_watch.exe rounds program.exe [program.exe ...]
//
// One round first warms the file cache and the wine server and is not counted. Prints each
// program's median and best, and each program's median over the first one's.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

double now_ms() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// The program started in its own folder, as from the shell; -1 when it failed to start
// or never became idle.
double start_once(const std::wstring& program) {
  std::wstring folder = program;
  const size_t slash = folder.find_last_of(L"\\/");
  folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash);
  std::wstring command = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const double start = now_ms();
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process))
    return -1;
  const DWORD idle = WaitForInputIdle(process.hProcess, 20000);
  const double elapsed = now_ms() - start;
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 20000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return idle == 0 ? elapsed : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: start_watch rounds program.exe [program.exe ...]\n");
    return 2;
  }
  const int rounds = std::max(1, _wtoi(argv[1]));
  std::vector<std::wstring> programs(argv + 2, argv + argc);
  std::vector<std::vector<double>> times(programs.size());
  for (int round = 0; round <= rounds; ++round) {
    for (size_t i = 0; i < programs.size(); ++i) {
      const double t = start_once(programs[i]);
      if (t < 0) {
        std::fprintf(stderr, "%ls: did not start or never became idle\n", programs[i].c_str());
        return 1;
      }
      if (round > 0) times[i].push_back(t);
    }
  }
  const double reference = median(times[0]);
  for (size_t i = 0; i < programs.size(); ++i) {
    const double m = median(times[i]);
    std::printf("%-40ls median %7.1f ms  best %7.1f ms  %.2f x the first\n", programs[i].c_str(), m,
                *std::min_element(times[i].begin(), times[i].end()), m / reference);
  }
  return 0;
}
