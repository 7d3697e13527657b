#include "effects/effect_commands.h"

#include <cstring>
#include <new>

#include "effects/colour_count.h"
#include "effects/turns.h"
#include "frame/messages.h"
#include "frame/picture_commands.h"
#include "image/picture_file.h"
#include "views/U_main_window.h"

bool run_change(Twindow_Main& frame, const std::function<bool()>& change) {
  bool snapshot_taken = false;
  failure_cause cause = failure_cause::unexpected;
  // The snapshot turns the picture into 24-bit pixels, the form every effect works on. A
  // picture in another form (a palette, a paste's 32 bits) is kept as it is until the
  // change has worked, so that a failure gives it back exactly, palette and all.
  TBitmap original;
  try {
    if (image_bitmap && image_bitmap->PixelFormat() != pf24bit) original.Assign(*image_bitmap);
    frame.Annuler_cette_fonction();
    snapshot_taken = true;
    if (change()) picture_modified = true;
    note_picture_changed();
    return true;
  } catch (const EPictureFileError& e) {
    cause = e.cause;
  } catch (const std::bad_alloc&) {
    cause = failure_cause::out_of_memory;
  } catch (const EBitmapError& e) {
    // The bitmap refuses sizes it cannot hold: for an effect that is its result's size,
    // beyond the program's limit or beyond the memory it could have.
    cause = std::strcmp(e.what(), "picture too large") == 0 ? failure_cause::too_large : failure_cause::out_of_memory;
  } catch (...) {
  }
  if (snapshot_taken && image_bitmap) {
    note_picture_changed();
    try {
      if (original.Width() > 0)
        image_bitmap->Swap(original);
      else
        restore_document_snapshot(image_bitmap, undo_bitmap);
    } catch (...) {
    }
  }
  frame.tell_failure(failure_text(failed_command::effect, cause));
  return false;
}

bool Twindow_Main::run_picture_command(uint16_t id) {
  const Tpicture_command* command = find_picture_command(id);
  if (!command) return false;
  switch (command->way) {
    case Trun_way::change: change_the_picture(*this, command->change); break;
    case Trun_way::blur:
      if (!picture_to_change()) break;
      run_change(*this, [] { return blur_with_progress(*image_bitmap); });
      invalidate_whole(hwindow);
      break;
    case Trun_way::reduction:
      // A picture narrower or lower than 2 pixels would reduce to nothing: it is left as
      // it is, and so is the snapshot of the last real change, which "Annuler" still
      // brings back. The quarter turns change the size too but, like the other effects,
      // invalidate only the frame; the status bar catches up on its next timer tick.
      if (!image_bitmap || !effects::reduction_possible(*image_bitmap)) break;
      change_the_picture(*this, command->change);
      invalidate_whole(state_window ? state_window->hwindow : nullptr);
      break;
    case Trun_way::film: {
      if (!picture_to_change()) break;
      // The keys are read once, before anything else happens.
      const bool inverse = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0;
      const effects::Film plate = command->plate;
      change_the_picture(*this, [&](TBitmap& picture) { effects::film(picture, plate, inverse); });
      break;
    }
    case Trun_way::count:
      if (!image_bitmap) break;
      MessageBoxW(hwindow, colour_count_text(effects::nombre_de_couleurs(*image_bitmap)).c_str(), L"Ondrelle",
                  MB_OK);
      break;
  }
  return true;
}
