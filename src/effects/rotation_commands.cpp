// Free rotation by small steps from the keyboard and the wheel.
#include "effects/effect_commands.h"
#include "effects/free_rotation.h"

void Twindow_Main::Rotation_dans_ce_sens(double degree) {
  if (!picture_to_change()) return;
  Annuler_cette_fonction();
  // The first step of a series keeps the picture as it is now; every later step turns
  // that source by the whole accumulated angle, so steps never degrade the picture.
  if (!rotation_source_bitmap) {
    rotation_source_bitmap = new TBitmap;
    rotation_source_bitmap->Assign(*image_bitmap);
  }
  angle_de_depart = effects::angle_apres_le_pas(angle_de_depart, degree);
  // A source too small to show turned (a single pixel) keeps the picture as it was; the
  // step still counts in the angle.
  if (!effects::rotation_libre(*rotation_source_bitmap, angle_de_depart, *image_bitmap)) return;
  invalidate_whole(hwindow);
  UpdateWindow(hwindow);
}
