// The program's small application layer: what start-up does before the loop, and the
// one message loop that serves every window.
#pragma once
#include <string>

// Registers the window class of the splash and about form, the one window that is not
// a TWinbase; the framework registers the others itself.
void Application_Initialize();

// Start-up in its order: Application_Initialize, window_main := Twindow_Main::Create
// (frame, menu, children, first picture; the layout waits in the queue), then the splash
// and about form, hidden, its timer running. `first_argument` is what the frame's set-up
// opens (the entry passes the command line's; empty opens nothing).
void start_up(const std::wstring& first_argument = std::wstring());

// The first argument of the program's command line, as the system parses it (quotes
// removed); empty when there is none.
std::wstring command_line_first_argument();

// GetMessageW / TranslateMessage / DispatchMessageW until WM_QUIT, with no accelerator
// table. Messages already queued when the quit was posted are still dispatched. Returns
// the quit message's code.
int run_message_loop();
