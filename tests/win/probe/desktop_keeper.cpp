// Keeps wine's desktop alive for a whole test run. Wine starts its desktop process with
// the first window of a program and ends it a few seconds after the last program of the
// desktop is gone; started by a test, that process inherits the test's output and keeps
// it open, so ctest, which reads the output through a pipe, waits for it at the end of
// every test (seconds each, and now and then until the test's time limit). Started once
// by the test script with its output sent nowhere, this program attaches to the desktop
// first and stays until the wine server is stopped, so every test finds the desktop up.
// With a file name as argument, the file is created once the desktop is there.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  GetDesktopWindow();  // attaches this program to the desktop, starting it when needed
  if (argc > 1) {
    HANDLE ready = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  }
  Sleep(INFINITE);
  return 0;
}
