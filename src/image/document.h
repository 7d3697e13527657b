// Program-wide document state shared by the frame's commands, the views and the effects.
#pragma once
#include <string>
#include "TBitmap.h"

extern TBitmap* image_bitmap;            // the current picture (none until the image view exists)
extern TBitmap* undo_bitmap;             // the one-level snapshot (24 bits per pixel)
extern TBitmap* rotation_source_bitmap;  // the unturned source of free rotation
extern std::wstring current_file_name;   // file last opened or saved
// Whether the picture changed since it was opened, created or last saved: every change
// and undo sets it; opening, a successful save and a new picture clear it. Commands that
// would throw the picture away ask first while it is set.
extern bool picture_modified;

// Shared view state.
extern double zoom_coefficient;  // screen pixels per picture pixel, 0.5 at start
extern bool show_grid, show_frame, show_tiles, show_reticle;
