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
};

struct Tkey_command {
  Tkey_action action;
  double degree;  // for rotate only
};

// `ch` is the UTF-16 code unit of WM_CHAR; `ctrl` whether Ctrl (or AltGr) is down.
// A Ctrl row accepts the control code and both letter cases, and only with Ctrl down;
// the plain characters act whatever the modifiers.
Tkey_command key_command(uint16_t ch, bool ctrl);

// False when the command line holds nothing after the program's own name (parsed as the
// system parses it), so that no argument can follow it.
bool program_arguments_follow(std::wstring_view command_line);

// A dropped path reaches the opener through a buffer of this many characters plus the
// terminating NUL; a longer path opens nothing rather than a file named by its start.
constexpr unsigned dropped_path_capacity = 1024;
