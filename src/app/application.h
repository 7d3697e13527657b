// The program's small application layer: what start-up does before the loop, and the
// one message loop that serves every window.
#pragma once

// Registers the window class of the splash and about form, the one window that is not
// a TWinbase; the framework registers the others itself.
void Application_Initialize();

// Start-up in its order: Application_Initialize, window_main := Twindow_Main::Create
// (frame, menu, children, first picture; the layout waits in the queue), then the splash
// and about form, hidden, its timer running.
void start_up();

// GetMessageW / TranslateMessage / DispatchMessageW until WM_QUIT, with no accelerator
// table. Messages already queued when the quit was posted are still dispatched. Returns
// the quit message's code.
int run_message_loop();
