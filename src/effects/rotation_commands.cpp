// Free rotation by small steps from the keyboard and the wheel.
#include "effects/effect_commands.h"
#include "effects/free_rotation.h"

void Twindow_Main::Rotation_dans_ce_sens(double degree) {
  if (!picture_to_change()) return;
  Annuler_cette_fonction();
  // The first step of a series keeps the picture as it is now; every later step turns
  // that source by the whole accumulated angle, so steps never degrade the picture.
  if (!rotation_source_bitmap) {
    auto* source = new TBitmap;
    try {
      source->Assign(*image_bitmap);
    } catch (...) {
      delete source;
      throw;
    }
    rotation_source_bitmap = source;
  }
  // A step whose result is refused (too large, out of memory) throws before the picture
  // changes, and does not count in the angle.
  const double angle = effects::angle_apres_le_pas(angle_de_depart, degree);
  const bool turned = effects::rotation_libre(*rotation_source_bitmap, angle, *image_bitmap);
  // A source too small to show turned (a single pixel) keeps the picture as it was; the
  // step still counts in the angle.
  angle_de_depart = angle;
  if (!turned) return;
  invalidate_whole(hwindow);
  UpdateWindow(hwindow);
}
