// Free rotation by small steps from the keyboard and the wheel.
#include "effects/effect_commands.h"
#include "effects/free_rotation.h"

void Twindow_Main::Rotation_dans_ce_sens(double degree) {
  if (!picture_to_change()) return;
  const double angle = effects::angle_apres_le_pas(angle_de_depart, degree);
  bool turned = false;
  // A series of steps is one change: its first step keeps the picture it started from,
  // the later ones keep nothing more.
  const bool continues = document_history.rotation_continues();
  const bool done = run_change(
      *this,
      [&] {
        // Every step turns the series' source by the whole accumulated angle, so steps
        // never degrade the picture.
        TBitmap& source = rotation_source(rotation_source_bitmap, *image_bitmap);
        // A source too small to show turned (a single pixel) keeps the picture as it was;
        // the step still counts in the angle.
        turned = effects::rotation_libre(source, angle, *image_bitmap);
        return turned;
      },
      [&] {
        if (continues) return undo_history::step{};
        // The source is made from the picture first; the picture's own pixels then go to
        // the history untouched, since the turned picture is rendered anew anyway.
        rotation_source(rotation_source_bitmap, *image_bitmap);
        return undo_history::step::taking(*image_bitmap);
      },
      [](undo_history::step step) { document_history.commit_rotation(std::move(step), history_budget()); });
  if (done) angle_de_depart = angle;  // a failed step does not count
  if (!done || turned) {
    invalidate_whole(hwindow);
    UpdateWindow(hwindow);
  }
}
