// The rectangle a person selects on the picture to crop or copy it, in picture pixels, and
// the mouse gestures that draw and adjust it, as pure functions of the picture's rectangle
// on screen (wherever the view places it, at any zoom or offset). Portable.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "image/picture_rect.h"
#include "views/view_geometry.h"

struct picture_pixel {
  int32_t x = 0, y = 0;
};

// The picture pixel shown at client point (x, y) for the picture's rectangle `image` on
// screen (the one the view paints: each screen pixel shows the picture pixel nearest its
// centre), kept within the picture.
picture_pixel picture_pixel_at(const view_rect64& image, int32_t W, int32_t H, int64_t x, int64_t y);

// The selection's rectangle on screen: from the first screen pixel showing its first picture
// pixel to just past the last one showing its last.
view_rect64 selection_on_screen(const view_rect64& image, int32_t W, int32_t H, const picture_rect& s);

// Half the side of a handle, in pixels at 96 DPI: a press this near one takes it.
constexpr int32_t selection_grip = 3;

// What a press starts: a new rectangle, moving the selection, or one of its eight handles.
enum class selection_part { none, inside, left, right, top, bottom, top_left, top_right, bottom_left, bottom_right };
// The part of a selection shown at `on_screen` under client point (x, y): a handle within
// `grip` pixels of a corner or of an edge's middle, else the inside; none outside.
selection_part selection_part_at(const view_rect64& on_screen, int64_t x, int64_t y, int32_t grip);

// A drag in progress: what it moves, the picture pixel it started on and the selection then.
struct selection_drag {
  selection_part part = selection_part::none;  // none: a new rectangle from `start`
  picture_pixel start;
  picture_rect before;
};
// The selection after the drag reached picture pixel `now`, within the W x H picture: a new
// rectangle spans both pixels, inclusive; moving keeps the size inside the picture; a
// handle moves its edges, which never pass each other (one pixel is left at least).
picture_rect drag_selection(const selection_drag& drag, picture_pixel now, int32_t W, int32_t H);

// The status bar's text while a selection exists: "Sélection (120,80) en pixels".
std::wstring selection_text(const picture_rect& s);
