// Program-wide document state shared by the frame's commands, the views and the effects.
#pragma once
#include <string>
#include "TBitmap.h"

extern TBitmap* image_bitmap;            // the current picture (none until the image view exists)
extern TBitmap* undo_bitmap;             // the one-level snapshot (24 bits per pixel)
extern TBitmap* rotation_source_bitmap;  // the unturned source of free rotation
extern std::wstring current_file_name;   // file last opened or saved

// Shared view state.
extern double zoom_coefficient;  // screen pixels per picture pixel, 0.5 at start
extern bool show_grid, show_frame, show_tiles, show_reticle;
