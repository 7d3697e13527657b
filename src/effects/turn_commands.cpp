// Quarter turns, half turn, mirrors and the reduction.
#include "effects/effect_commands.h"
#include "effects/turns.h"
#include "views/U_main_window.h"

// The quarter turns change the picture's size too, but like the other turns they
// invalidate only the frame; the status bar catches up on its next timer tick.
void Twindow_Main::Rotation_circulaire_a_gauche() { change_the_picture(*this, effects::rotation_a_gauche); }
void Twindow_Main::Rotation_circulaire_a_droite() { change_the_picture(*this, effects::rotation_a_droite); }
void Twindow_Main::Rotation_circulaire_180_degres() { change_the_picture(*this, effects::rotation_180); }
void Twindow_Main::Effectuer_un_mirroir_horizontal() { change_the_picture(*this, effects::mirroir_horizontal); }
void Twindow_Main::Effectuer_un_mirroir_verticale() { change_the_picture(*this, effects::mirroir_vertical); }

void Twindow_Main::Reduire_cette_image_a_un_quart() {
  // A picture narrower or lower than 2 pixels would reduce to nothing: it is left as it
  // is, and so is the snapshot of the last real change, which "Annuler" still brings back.
  if (!image_bitmap || !effects::reduction_possible(*image_bitmap)) return;
  change_the_picture(*this, effects::reduire_au_quart);
  invalidate_whole(state_window ? state_window->hwindow : nullptr);
}
