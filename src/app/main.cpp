// The program's entry. The window registry already exists here: the framework makes it
// while the run-time initialises, before any window.
#include <windows.h>

#include "app/application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  start_up(command_line_first_argument());
  run_message_loop();
  return 0;
}
