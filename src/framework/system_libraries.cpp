/*
 * Resolves each declared system function on its first call and answers with a fixed failure value
 * when its library or entry point is missing. system_function reuses a module already loaded in
 * the process before loading one from the system folder, and LATE_FUNCTION keeps the result in a
 * function-local static, so each wrapper looks up once.
 */
#include "framework/system_libraries.h"

#include <cderr.h>

namespace {

// Loaded from the system folder only, never from the program's folder or the current one,
// and kept for the rest of the program.
template <class F>
F system_function(const wchar_t* library, const char* name) {
  HMODULE module = GetModuleHandleW(library);
  if (!module) module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  // A missing entry point gives a null F, which every wrapper tests before calling.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A null result is cached too, so a library that failed to load is never retried.
#define LATE_FUNCTION(library, name) \
  static const auto function = system_function<decltype(&::name)>(library, #name)

}  // namespace

namespace late {

BOOL GetOpenFileNameW(OPENFILENAMEW* record) {
  LATE_FUNCTION(L"comdlg32.dll", GetOpenFileNameW);
  return function ? function(record) : FALSE;
}

BOOL GetSaveFileNameW(OPENFILENAMEW* record) {
  LATE_FUNCTION(L"comdlg32.dll", GetSaveFileNameW);
  return function ? function(record) : FALSE;
}

BOOL PrintDlgW(PRINTDLGW* record) {
  LATE_FUNCTION(L"comdlg32.dll", PrintDlgW);
  return function ? function(record) : FALSE;
}

DWORD CommDlgExtendedError() {
  LATE_FUNCTION(L"comdlg32.dll", CommDlgExtendedError);
  // A nonzero code, so callers tell this apart from a cancelled dialog, which reports zero.
  return function ? function() : DWORD(CDERR_INITIALIZATION);
}

UINT DragQueryFileW(HDROP drop, UINT index, wchar_t* file, UINT capacity) {
  LATE_FUNCTION(L"shell32.dll", DragQueryFileW);
  return function ? function(drop, index, file, capacity) : 0;
}

void DragFinish(HDROP drop) {
  LATE_FUNCTION(L"shell32.dll", DragFinish);
  if (function) function(drop);
}

LPWSTR* CommandLineToArgvW(const wchar_t* command_line, int* count) {
  LATE_FUNCTION(L"shell32.dll", CommandLineToArgvW);
  return function ? function(command_line, count) : nullptr;
}

int SHFileOperationW(SHFILEOPSTRUCTW* operation) {
  LATE_FUNCTION(L"shell32.dll", SHFileOperationW);
  // Any nonzero result means the operation failed.
  return function ? function(operation) : ERROR_DLL_INIT_FAILED;
}

}  // namespace late
