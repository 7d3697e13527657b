// Free rotation by small steps from the keyboard and the wheel.
#include "effects/effect_commands.h"
#include "effects/free_rotation.h"

void Twindow_Main::Rotation_dans_ce_sens(double degree) {
  if (!picture_to_change()) return;
  const double angle = effects::angle_apres_le_pas(angle_de_depart, degree);
  bool turned = false;
  const bool done = run_change(*this, [&] {
    // The first step of a series keeps the picture as it is now; every later step turns
    // that source by the whole accumulated angle, so steps never degrade the picture.
    TBitmap& source = rotation_source(rotation_source_bitmap, *image_bitmap);
    // A source too small to show turned (a single pixel) keeps the picture as it was;
    // the step still counts in the angle.
    turned = effects::rotation_libre(source, angle, *image_bitmap);
    return turned;
  });
  if (done) angle_de_depart = angle;  // a failed step does not count
  if (!done || turned) {
    invalidate_whole(hwindow);
    UpdateWindow(hwindow);
  }
}
