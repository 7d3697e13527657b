// System functions that only later commands need (the file and print dialogs, a dropped
// file, the command line's arguments): their libraries load on the first call rather than
// with the program, which then starts without them. Each function answers as the system's
// own would when its library cannot be loaded: a dialog that was not confirmed, no file.
#pragma once
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

namespace late {

BOOL GetOpenFileNameW(OPENFILENAMEW* record);
BOOL GetSaveFileNameW(OPENFILENAMEW* record);
BOOL PrintDlgW(PRINTDLGW* record);
DWORD CommDlgExtendedError();
UINT DragQueryFileW(HDROP drop, UINT index, wchar_t* file, UINT capacity);
void DragFinish(HDROP drop);
LPWSTR* CommandLineToArgvW(const wchar_t* command_line, int* count);
int SHFileOperationW(SHFILEOPSTRUCTW* operation);

}  // namespace late
