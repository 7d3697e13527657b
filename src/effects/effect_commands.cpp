#include "effects/effect_commands.h"

#include <new>

#include "frame/messages.h"
#include "image/document_state.h"
#include "image/picture_file.h"

bool run_change(Twindow_Main& frame, const std::function<bool()>& change) {
  bool snapshot_taken = false;
  failure_cause cause = failure_cause::unexpected;
  try {
    frame.Annuler_cette_fonction();
    snapshot_taken = true;
    if (change()) picture_modified = true;
    return true;
  } catch (const EPictureFileError& e) {
    cause = e.cause;
  } catch (const std::bad_alloc&) {
    cause = failure_cause::out_of_memory;
  } catch (const EBitmapError&) {
    // The bitmap refuses sizes it cannot hold: for an effect that is its result's size.
    cause = failure_cause::out_of_memory;
  } catch (...) {
  }
  if (snapshot_taken && image_bitmap) {
    try {
      restore_document_snapshot(image_bitmap, undo_bitmap);
    } catch (...) {
    }
  }
  frame.tell_failure(failure_text(failed_command::effect, cause));
  return false;
}
