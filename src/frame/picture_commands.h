// The picture commands, one row each: the menu command, its text and place in the menu,
// the names ondrelle-cli gives it, the effect, and how the frame runs it. The frame's
// command switch, the "Effets", "Filtres" and "Options" popups and ondrelle-cli are all
// read from this table, so a new effect is a pure function, a command identifier and a
// row here. Portable (no windows.h).
#pragma once
#include <cstdint>
#include <vector>

#include "effects/filters.h"
#include "frame/U_tavelle_menu.h"
#include "image/TBitmap.h"

// What the frame does around the effect, beyond snapshot, change and repaint.
enum class Trun_way : uint8_t {
  change,     // only that
  blur,       // red progress marks along the bottom of the image view while it runs
  reduction,  // nothing on a picture under 2 x 2 pixels; the status bar repainted after
  film,       // the plate's complement; the plate itself while Shift or Ctrl is held
  count,      // reads the picture only: its number of colours told in a box
  redo,       // the history's next change again (the frame's own "Annuler" goes back)
  resize,     // a dialog asks for the new size first; ondrelle-cli takes it as a value
  crop,       // keeps only the selection; nothing without one
};

// The popup that shows the command, after the items of its own that it may have;
// edition_undo places it right under "Annuler".
enum class Tpicture_menu : uint8_t { options, effets, filtres, edition, edition_undo };

// A Ctrl key that runs a command: the capital letter, and whether Shift is held with it.
struct Tctrl_key {
  char letter;  // 0: none
  bool shift;
};

struct Tpicture_command {
  uint16_t id;  // a Tcommand
  const wchar_t* menu_text;
  Tpicture_menu menu;
  bool separator_before;       // a separator in the popup just above the item
  const char* cli_names[2];    // ondrelle-cli's short names (the second may be null),
                               // beside the one it makes from the menu text
  Trun_way way;
  void (*change)(TBitmap&);    // the effect (change, blur, reduction); the blur here is
                               // the one without marks, which gives the same pixels
  effects::Film plate;         // film only
  // Exact inverse of `change`: the history then keeps the pair instead of a copy.
  void (*inverse)(TBitmap&);
  Tctrl_key key;
};

// Every picture command, each popup's in its menu order.
const std::vector<Tpicture_command>& picture_commands();
// The row of a command identifier; null for the frame's own commands.
const Tpicture_command* find_picture_command(uint16_t id);
// The row whose Ctrl key typed `ch` (WM_CHAR: the control code, or the letter itself as
// AltGr gives it) with these modifiers; null when none.
const Tpicture_command* picture_command_for_key(uint16_t ch, bool ctrl, bool shift);
