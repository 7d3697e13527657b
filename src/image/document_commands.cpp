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
  new_blank_picture(image_bitmap, size.width, size.height);
  picture_modified = false;
  document_source = picture_info{};
  Attribuer_ce_fichier(L"");  // a new picture belongs to no file until it is saved
  invalidate_picture_views();
  forget_rotation_source(rotation_source_bitmap);
}

void Twindow_Main::Annuler_cette_fonction() {
  take_document_snapshot(image_bitmap, undo_bitmap);
}

void Twindow_Main::Replacer_cette_image() {
  if (!restore_document_snapshot(image_bitmap, undo_bitmap)) {
    MessageBeep(MB_OK);
    return;
  }
  picture_modified = true;
  InvalidateRect(hwindow, nullptr, FALSE);
}

void Twindow_Main::Attribuer_ce_fichier(const wchar_t* pc_ce_fichier) {
  current_file_name = pc_ce_fichier ? pc_ce_fichier : L"";
  SetWindowTextW(hwindow, title_for_file(current_file_name).c_str());
}
