// The system's open and save dialogs, and the filter lists the program offers in them.
#pragma once
#include <windows.h>

// Description and pattern pairs separated by NUL characters, ended by a second NUL.
extern const wchar_t save_filter_list[];
extern const wchar_t open_filter_list[];

// Both answer true when the user chose a name. file_buffer carries the initial name in
// and the chosen full path out; the first filter of the list is selected at first.
// The save dialog lets the buffer receive at most 1024 characters and the NUL, so the
// buffer must hold 1025.
bool file_select_save(HWND owner, wchar_t* file_buffer, const wchar_t* initial_directory,
                      const wchar_t* filter_list, const wchar_t* default_extension);
// file_buffer_capacity: what the dialog may write into file_buffer, in characters.
bool file_select_open(HWND owner, wchar_t* file_buffer, const wchar_t* initial_directory,
                      const wchar_t* filter_list, const wchar_t* default_extension,
                      bool allow_several_files, DWORD file_buffer_capacity);
