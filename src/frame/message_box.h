// The frame's message boxes: captioned "Ondrelle", owned by the given window, with the
// buttons named in French whatever the system's language.
#pragma once
#include <windows.h>
#include <string>

// MessageBoxW's answer (IDOK, IDYES, IDNO, IDCANCEL...).
int ondrelle_message_box(HWND owner, const std::wstring& text, UINT type);
