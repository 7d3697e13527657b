#include "effects/effect_commands.h"

#include <cstring>
#include <new>

#include "effects/colour_count.h"
#include "effects/turns.h"
#include "frame/messages.h"
#include "frame/picture_commands.h"
#include "image/picture_file.h"
#include "views/U_main_window.h"

bool run_change(Twindow_Main& frame, const std::function<bool()>& change,
                const std::function<undo_history::step()>& keep,
                const std::function<void(undo_history::step)>& commit) {
  failure_cause cause{};
  if (the_document.change(change, keep, commit, history_budget, cause)) return true;
  frame.tell_failure(failure_text(failed_command::effect, cause));
  return false;
}

bool run_change(Twindow_Main& frame, const std::function<bool()>& change, undo_history::transform forward,
                undo_history::transform backward) {
  if (!forward || !backward) return run_change(frame, change);
  return run_change(frame, change, [=] {
    // The exact pair works on 24-bit pixels, as the effect leaves them.
    if (image_bitmap->PixelFormat() != pf24bit) image_bitmap->SetPixelFormat(pf24bit);
    return undo_history::step::exact(forward, backward);
  });
}

bool Twindow_Main::run_picture_command(uint16_t id) {
  const Tpicture_command* command = find_picture_command(id);
  if (!command) return false;
  switch (command->way) {
    case Trun_way::change:
      change_the_picture(*this, command->change, command->inverse ? command->change : nullptr, command->inverse);
      break;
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
    case Trun_way::redo: Retablir_cette_image(); break;
    case Trun_way::resize: Redimensionner_cette_image(); break;
    case Trun_way::crop: Recadrer_cette_image(); break;
  }
  return true;
}
