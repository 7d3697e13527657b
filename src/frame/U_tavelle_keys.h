// What the frame's keys, wheel and command line decide, as pure functions: the zoom
// step with its bounds, the character table and whether arguments follow the program's name.
// Portable (no windows.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

constexpr double zoom_in_factor = 1.2;
constexpr double zoom_out_factor = 0.8;
constexpr double zoom_min = 0.1;
constexpr double zoom_max = 24.0;

// One step: scale, then keep within [zoom_min, zoom_max]. A step in and a step out
// multiply by 0.96, not by 1.
double zoom_step(double zoom, double factor);
// The frame's wheel: one whole step per message, whatever the size of the delta; a
// delta of 0 reduces.
double wheel_zoom_factor(int16_t delta);

enum class Tkey_action {
  none,
  about,       // Ctrl+A: posts command 999
  copy,        // Ctrl+C
  save,        // Ctrl+E
  print,       // Ctrl+I
  new_image,   // Ctrl+N
  open,        // Ctrl+O
  quit,        // Ctrl+Q
  save_as,     // Ctrl+S
  paste,       // Ctrl+V
  undo,        // Ctrl+Z
  repaint,     // space
  zoom_in,     // "+"
  zoom_out,    // "-"
  rotate,      // "!", ":", ";", ",", "/", "§": free rotation by `degree`
  fit,         // "*": the whole picture in the view
  animation_pause,    // "p", "P": an animation stops or goes on playing
  animation_back,     // "<": an animation paused, one frame back
  animation_forward,  // ">": an animation paused, one frame forward
};

struct Tkey_command {
  Tkey_action action;
  double degree;  // for rotate only
};

// `ch` is the UTF-16 code unit of WM_CHAR; `ctrl` whether Ctrl (or AltGr) is down.
// A Ctrl row accepts the control code and both letter cases, and only with Ctrl down;
// the plain characters act whatever the modifiers.
Tkey_command key_command(uint16_t ch, bool ctrl);

// Keys of WM_KEYDOWN that change how the picture is looked at (besides the folder's keys,
// frame/folder_browse.h): F11 and Entrée show it full screen and back, Échap leaves full
// screen, F5 starts the slideshow, Suppr sends the file to the Recycle Bin, and Ctrl with
// an arrow moves the picture by a tenth of the view.
enum class Tview_key { none, full_screen, leave_full_screen, slideshow, recycle, pan_left, pan_right, pan_up, pan_down };
Tview_key view_key(unsigned virtual_key, bool ctrl);
// The move of a Ctrl+arrow, in screen pixels, for a view of that size: the picture goes
// the way of the arrow by a tenth of the view (at least one pixel).
struct Tpan_step {
  int dx, dy;
};
Tpan_step pan_step(Tview_key key, int view_width, int view_height);

// The slideshow: a picture every 4 s at first; "+" waits a second longer, "-" a second
// less, from 1 s to 60 s.
constexpr unsigned slideshow_first_ms = 4000;
unsigned slideshow_interval_after(unsigned interval_ms, uint16_t ch);
// Whether a character changes the slideshow's interval rather than stopping it.
bool slideshow_changes_interval(uint16_t ch);
// False when the command line holds nothing after the program's own name (parsed as the
// system parses it), so that no argument can follow it.
bool program_arguments_follow(std::wstring_view command_line);

// A dropped path reaches the opener through a buffer of this many characters plus the
// terminating NUL; a longer path opens nothing rather than a file named by its start.
constexpr unsigned dropped_path_capacity = 1024;
