// Shared by the frame's document, file and clipboard methods (Windows only).
#pragma once
#include <cstddef>

// What the history may hold now: a quarter of the physical memory that is free or held
// by the history itself (so that the budget does not shrink as the history grows), or
// the limit a test sets.
size_t history_budget();
extern size_t history_budget_limit;  // 0: none

// A new picture came in (new, open, paste): the image view and the status bar, which
// shows the picture's size, repaint; either may not exist yet.
void invalidate_picture_views();
