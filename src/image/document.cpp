#include "image/document.h"

TBitmap* image_bitmap = nullptr;
TBitmap* undo_bitmap = nullptr;
TBitmap* rotation_source_bitmap = nullptr;
std::wstring current_file_name;
bool picture_modified = false;

double zoom_coefficient = 0.5;
bool show_grid = false, show_frame = false, show_tiles = false, show_reticle = false;
