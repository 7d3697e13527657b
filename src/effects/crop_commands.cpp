// "Recadrer": only the selection kept, as one change of the history.
#include "effects/crop.h"
#include "effects/effect_commands.h"
#include "views/U_main_window.h"

void Twindow_Main::Recadrer_cette_image() {
  if (!picture_to_change()) return;
  const picture_rect part = clip_selection(picture_selection, image_bitmap->Width(), image_bitmap->Height());
  if (part.empty()) {
    MessageBeep(MB_OK);  // nothing selected to keep
    return;
  }
  // The whole picture goes to the history as it is; the kept part is copied out of it.
  TBitmap* before = nullptr;
  const bool done = run_change(
      *this,
      [&] {
        effects::recadrer_depuis(*before, part, *image_bitmap);
        return true;
      },
      [&] {
        undo_history::step step = undo_history::step::taking(*image_bitmap);
        before = step.kept();
        return step;
      });
  if (done) picture_selection = {};
  invalidate_whole(hwindow);
  invalidate_whole(state_window ? state_window->hwindow : nullptr);
}
