#include "image/document.h"

picture_document the_document;
view_settings the_view;

std::unique_ptr<TBitmap>& image_bitmap = the_document.picture;
undo_history& document_history = the_document.history;
std::unique_ptr<TBitmap>& rotation_source_bitmap = the_document.rotation_source;
std::wstring& current_file_name = the_document.file_name;
bool& picture_modified = the_document.modified;
picture_info& document_source = the_document.source;
uint64_t& picture_generation = the_document.generation;
picture_rect& picture_selection = the_document.selection;

double& zoom_coefficient = the_view.zoom;
bool& show_grid = the_view.grid;
bool& show_frame = the_view.frame;
bool& show_tiles = the_view.tiles;
bool& show_reticle = the_view.reticle;
view_pan& picture_pan = the_view.pan;
bool& always_fit = the_view.always_fit;
bool& smooth_display = the_view.smooth;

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
