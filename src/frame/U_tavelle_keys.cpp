#include "frame/U_tavelle_keys.h"

#include <algorithm>

double zoom_step(double zoom, double factor) {
  zoom *= factor;
  zoom = std::min(zoom_max, zoom);
  return std::max(zoom_min, zoom);
}

double wheel_zoom_factor(int16_t delta) { return delta > 0 ? zoom_in_factor : zoom_out_factor; }

namespace {

struct Tctrl_row {
  uint16_t control_code;  // what Ctrl with the letter types
  char letter;            // capital; the small letter is accepted as well
  Tkey_action action;
};

constexpr Tctrl_row ctrl_rows[] = {
    {1, 'A', Tkey_action::about},      {3, 'C', Tkey_action::copy},
    {5, 'E', Tkey_action::save},       {9, 'I', Tkey_action::print},
    {14, 'N', Tkey_action::new_image}, {15, 'O', Tkey_action::open},
    {17, 'Q', Tkey_action::quit},      {19, 'S', Tkey_action::save_as},
    {22, 'V', Tkey_action::paste},     {26, 'Z', Tkey_action::undo},
};

struct Tplain_row {
  uint16_t ch;
  Tkey_action action;
  double degree;
};

// On a French keyboard ",", ";", ":" and "!" sit side by side; "/" and "§" are the
// shifted ":" and "!" and both give the fine step.
constexpr Tplain_row plain_rows[] = {
    {u' ', Tkey_action::repaint, 0},  {u'+', Tkey_action::zoom_in, 0},
    {u'-', Tkey_action::zoom_out, 0}, {u'!', Tkey_action::rotate, 1},
    {u':', Tkey_action::rotate, -1},  {u';', Tkey_action::rotate, 10},
    {u',', Tkey_action::rotate, -10}, {u'/', Tkey_action::rotate, 0.25},
    {0x00A7, Tkey_action::rotate, 0.25},  // "§"
    {u'*', Tkey_action::fit, 0},
    // An animation's keys: on a French keyboard "<" and ">" share the key beside the left
    // Shift.
    {u'p', Tkey_action::animation_pause, 0}, {u'P', Tkey_action::animation_pause, 0},
    {u'<', Tkey_action::animation_back, 0},  {u'>', Tkey_action::animation_forward, 0},
};

}  // namespace

Tkey_command key_command(uint16_t ch, bool ctrl) {
  for (const Tctrl_row& row : ctrl_rows) {
    if (ch == row.control_code || ch == uint16_t(row.letter) || ch == uint16_t(row.letter + ('a' - 'A')))
      return {ctrl ? row.action : Tkey_action::none, 0};
  }
  for (const Tplain_row& row : plain_rows) {
    if (ch == row.ch) return {row.action, row.degree};
  }
  return {Tkey_action::none, 0};
}

bool program_arguments_follow(std::wstring_view command_line) {
  // The program's own name ends at its closing quote when it starts with one, otherwise at
  // the first space or tab; an unclosed quote runs to the end.
  size_t i = 0;
  if (!command_line.empty() && command_line[0] == L'"') {
    const size_t close = command_line.find(L'"', 1);
    i = close == std::wstring_view::npos ? command_line.size() : close + 1;
  } else {
    while (i < command_line.size() && command_line[i] != L' ' && command_line[i] != L'\t') ++i;
  }
  return command_line.find_first_not_of(L" \t", i) != std::wstring_view::npos;
}

Tview_key view_key(unsigned virtual_key, bool ctrl) {
  switch (virtual_key) {
    case 0x7A:  // VK_F11
    case 0x0D:  // VK_RETURN
      return Tview_key::full_screen;
    case 0x1B: return Tview_key::leave_full_screen;  // VK_ESCAPE
    case 0x74: return Tview_key::slideshow;          // VK_F5
    case 0x2E: return Tview_key::recycle;            // VK_DELETE
    case 0x25: return ctrl ? Tview_key::pan_left : Tview_key::none;
    case 0x27: return ctrl ? Tview_key::pan_right : Tview_key::none;
    case 0x26: return ctrl ? Tview_key::pan_up : Tview_key::none;
    case 0x28: return ctrl ? Tview_key::pan_down : Tview_key::none;
    default: return Tview_key::none;
  }
}

Tpan_step pan_step(Tview_key key, int view_width, int view_height) {
  const int sx = std::max(1, view_width / 10), sy = std::max(1, view_height / 10);
  switch (key) {
    case Tview_key::pan_left: return {-sx, 0};
    case Tview_key::pan_right: return {sx, 0};
    case Tview_key::pan_up: return {0, -sy};
    case Tview_key::pan_down: return {0, sy};
    default: return {0, 0};
  }
}

bool slideshow_changes_interval(uint16_t ch) { return ch == u'+' || ch == u'-'; }

unsigned slideshow_interval_after(unsigned interval_ms, uint16_t ch) {
  if (ch == u'+') return std::min(60000u, interval_ms + 1000);
  if (ch == u'-') return interval_ms > 2000 ? interval_ms - 1000 : 1000;
  return interval_ms;
}
