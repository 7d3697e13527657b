// The program's windows as the framework sees them: which object is the frame, which
// views receive a wheel turn that reaches a window without a wheel handler of its own, and
// the pointers forgotten when their object dies. Hooked into the framework once, when
// the program starts (see program_windows.cpp).
#pragma once
#include "framework/U_Windows_base.h"

class Twindow_Main;
// The main frame, or none before start-up has made it. Start-up also makes it the
// framework's application_window, whose closing ends the program.
extern Twindow_Main* window_main;

// Which view a wheel turn goes to when it reaches a window that keeps the default wheel
// handler: the one under the cursor (screen coordinates), the chrominance panel first.
enum class wheel_view { none, chrominance, slider, image };
wheel_view wheel_view_under(POINT cursor);
