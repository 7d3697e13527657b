// The frame's methods that manage the document state directly: a new blank picture,
// the undo snapshot and its restoring, and the file name shown in the title.
#include <memory>

#include "frame/U_tavelle.h"
#include "image/document.h"
#include "image/document_commands.h"
#include "image/document_state.h"
#include "frame/messages.h"
#include "image/picture_file.h"
#include "views/U_main_window.h"

namespace {

void invalidate(TWinbase* window) {
  if (window && window->hwindow) InvalidateRect(window->hwindow, nullptr, FALSE);
}

}  // namespace

size_t history_budget_limit = 0;

size_t history_budget() {
  if (history_budget_limit) return history_budget_limit;
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (!GlobalMemoryStatusEx(&memory)) return 0;  // the newest step is kept all the same
  return size_t((memory.ullAvailPhys + document_history.held_bytes()) / 4);
}

void invalidate_picture_views() {
  invalidate(main_window);
  invalidate(state_window);
}

void Twindow_Main::Initialisation_d_une_image() {
  if (!query_save_changes()) return;
  // Never empty: a picture without pixels would silently defeat every later command.
  const picture_size size = new_picture_size();
  the_document.new_blank(size.width, size.height);
  Attribuer_ce_fichier(L"");
  invalidate_picture_views();
  angle_de_depart = 0;
}

void Twindow_Main::Annuler_cette_fonction() {
  if (image_bitmap) the_document.snapshot(history_budget());
}

namespace {

// One step through the history, `undo` or redo; a beep when there is none. A step that
// fails (memory for a turn) is told and leaves the picture and the history as they were.
void walk_history(Twindow_Main& frame, bool undo) {
  failure_cause cause{};
  switch (undo ? the_document.undo(cause) : the_document.redo(cause)) {
    case picture_document::walk::nothing: MessageBeep(MB_OK); break;
    case picture_document::walk::failed: frame.tell_failure(failure_text(failed_command::effect, cause)); break;
    case picture_document::walk::done: InvalidateRect(frame.hwindow, nullptr, FALSE); break;
  }
}

}  // namespace

void Twindow_Main::Replacer_cette_image() { walk_history(*this, true); }

void Twindow_Main::Retablir_cette_image() { walk_history(*this, false); }

void Twindow_Main::show_title() {
  title_pending = false;
  SetWindowTextW(hwindow, title_for_file(current_file_name).c_str());
}

void Twindow_Main::Attribuer_ce_fichier(const wchar_t* pc_ce_fichier) {
  current_file_name = pc_ce_fichier ? pc_ce_fichier : L"";
  // The timer shows it, whatever else runs before the picture is on the screen.
  if (title_after_display && hwindow && SetTimer(hwindow, read_ahead_timer_id, USER_TIMER_MINIMUM, nullptr))
    title_pending = true;
  else
    show_title();
  // A picture in no file has no neighbours: what was being read ahead is dropped now.
  if (current_file_name.empty()) lire_en_avance();
}
