// Printing the picture (Windows only).
#pragma once
#include <windows.h>

// The window that owns the print dialog: the splash and about form, which start-up
// names here once the form exists. While it is null the main frame owns the dialog.
extern HWND print_dialog_owner;
