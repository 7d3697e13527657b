#include "image/document.h"

std::unique_ptr<TBitmap> image_bitmap;
undo_history document_history;
std::unique_ptr<TBitmap> rotation_source_bitmap;
std::wstring current_file_name;
bool picture_modified = false;
picture_info document_source;
picture_rect picture_selection;
uint64_t picture_generation = 0;

double zoom_coefficient = 0.5;
bool show_grid = false, show_frame = false, show_tiles = false, show_reticle = false;
view_pan picture_pan;
bool always_fit = false;
bool smooth_display = false;

void replace_picture(std::unique_ptr<TBitmap>& picture, TBitmap& incoming) {
  if (!picture) picture = std::make_unique<TBitmap>();
  picture->Swap(incoming);
  ++picture_generation;
}

void new_blank_picture(std::unique_ptr<TBitmap>& picture, int width, int height) {
  auto blank = std::make_unique<TBitmap>();  // white, the class's colour for new pixels
  blank->SetWidth(width);
  blank->SetHeight(height);
  blank->SetPixelFormat(pf24bit);
  picture = std::move(blank);
  ++picture_generation;
}

void forget_rotation_source(std::unique_ptr<TBitmap>& source) { source.reset(); }

TBitmap& rotation_source(std::unique_ptr<TBitmap>& source, const TBitmap& picture) {
  if (!source) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(picture);
    source = std::move(copy);
  }
  return *source;
}
