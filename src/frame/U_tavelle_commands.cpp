// The frame's set-up, its command table and its input handlers.
//
// For now only the part of the set-up that the layout needs is here; the menu bar, the
// acceptance of dropped files, the command table, the menu greying, the keys, the wheel
// commands and the dropped file land in this file with the menu and keyboard work.
#include "frame/U_tavelle.h"

void Twindow_Main::Setupwindow() {
  TWinbase::Setupwindow();
  // Accepting dropped files and building the menu bar come here, before the layout request.
  // The children do not exist yet: the layout is asked for through the queue and runs
  // once the message loop delivers it, after all five exist.
  PostMessageW(hwindow, WM_SIZE, SIZE_RESTORED, 0);
  // Opening the picture named on the command line comes here, last.
}

// Not done yet: empty so that the frame links and routes these messages to nothing.
void Twindow_Main::WMCOMMAND(TMessage&) {}
void Twindow_Main::WMChar(TMessage&) {}
void Twindow_Main::WMMOUSEWHEEL(TMessage&) {}
void Twindow_Main::WMDropfiles(TMessage&) {}
void Twindow_Main::WMMENUSELECT(TMessage&) {}
