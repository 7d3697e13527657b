// The frame's methods that manage the document state directly: a new blank picture,
// the undo snapshot and its restoring, and the file name shown in the title.
#include <memory>

#include "frame/U_tavelle.h"
#include "image/document.h"
#include "image/document_commands.h"
#include "image/document_state.h"
#include "views/U_main_window.h"

namespace {

void invalidate(TWinbase* window) {
  if (window && window->hwindow) InvalidateRect(window->hwindow, nullptr, FALSE);
}

}  // namespace

void invalidate_picture_views() {
  invalidate(main_window);
  invalidate(state_window);
}

void Twindow_Main::Initialisation_d_une_image() {
  if (!query_save_changes()) return;
  // Never empty: a picture without pixels would silently defeat every later command.
  const picture_size size = new_picture_size();
  auto blank = std::make_unique<TBitmap>();  // white, the class's colour for new pixels
  blank->SetWidth(size.width);
  blank->SetHeight(size.height);
  blank->SetPixelFormat(pf24bit);
  delete image_bitmap;
  image_bitmap = blank.release();
  picture_modified = false;
  invalidate_picture_views();
  delete rotation_source_bitmap;
  rotation_source_bitmap = nullptr;
}

void Twindow_Main::Annuler_cette_fonction() {
  if (!image_bitmap) return;
  // One snapshot object for the whole session: its memory serves every effect on a
  // picture of the same size.
  if (!undo_bitmap) undo_bitmap = new TBitmap;
  take_snapshot(*image_bitmap, *undo_bitmap);
}

void Twindow_Main::Replacer_cette_image() {
  if (!undo_bitmap) {
    MessageBeep(MB_OK);
    return;
  }
  if (!image_bitmap) image_bitmap = new TBitmap;
  restore_snapshot(*image_bitmap, *undo_bitmap);
  picture_modified = true;
  InvalidateRect(hwindow, nullptr, FALSE);
}

void Twindow_Main::Attribuer_ce_fichier(const wchar_t* pc_ce_fichier) {
  current_file_name = pc_ce_fichier ? pc_ce_fichier : L"";
  SetWindowTextW(hwindow, title_for_file(current_file_name).c_str());
}
