// Start-up of Windows programs, side by side: each program is started in turn, and its time
// runs from CreateProcess to the moment its thread first waits for input with nothing left
// to do (WaitForInputIdle): its windows are created, shown and painted once. Run under wine:
//
//   wine start_watch.exe rounds program.exe [program.exe ...]
//
// One round first warms the file cache and the wine server and is not counted. Prints each
// program's median and best, and each program's median over the first one's; then the same
// for the processor time the program itself used until then (user and kernel), which a
// loaded machine disturbs far less than the elapsed time.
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

double filetime_ms(const FILETIME& t) {
  return (double(t.dwHighDateTime) * 4294967296.0 + double(t.dwLowDateTime)) / 10000.0;
}

struct start_times {
  double elapsed = -1;  // -1: the program failed to start or never became idle
  double processor = 0;
};

// The program started in its own folder, as from the shell.
start_times start_once(const std::wstring& program) {
  std::wstring folder = program;
  const size_t slash = folder.find_last_of(L"\\/");
  folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash);
  std::wstring command = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  start_times times;
  const double start = now_ms();
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process))
    return times;
  const DWORD idle = WaitForInputIdle(process.hProcess, 20000);
  const double elapsed = now_ms() - start;
  FILETIME created, ended, kernel, user;
  if (GetProcessTimes(process.hProcess, &created, &ended, &kernel, &user))
    times.processor = filetime_ms(kernel) + filetime_ms(user);
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 20000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (idle == 0) times.elapsed = elapsed;
  return times;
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
  std::vector<std::vector<double>> elapsed(programs.size()), processor(programs.size());
  for (int round = 0; round <= rounds; ++round) {
    for (size_t i = 0; i < programs.size(); ++i) {
      const start_times t = start_once(programs[i]);
      if (t.elapsed < 0) {
        std::fprintf(stderr, "%ls: did not start or never became idle\n", programs[i].c_str());
        return 1;
      }
      if (round > 0) {
        elapsed[i].push_back(t.elapsed);
        processor[i].push_back(t.processor);
      }
    }
  }
  for (const auto* times : {&elapsed, &processor}) {
    std::printf(times == &elapsed ? "start to first idle moment, elapsed:\n" : "processor time of the program until then:\n");
    const double reference = median((*times)[0]);
    for (size_t i = 0; i < programs.size(); ++i) {
      const std::vector<double>& t = (*times)[i];
      const double m = median(t);
      std::printf("  %-38ls median %7.1f ms  best %7.1f ms  %.2f x the first\n", programs[i].c_str(), m,
                  *std::min_element(t.begin(), t.end()), m / reference);
    }
  }
  return 0;
}
