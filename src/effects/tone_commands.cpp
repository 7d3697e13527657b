// The "Effets" menu's tone commands.
#include "effects/effect_commands.h"
#include "effects/tones.h"

// Each tone command hands its effect to change_the_picture along with the window. The effect is a
// function that changes the whole picture in place.
void Twindow_Main::effet_En_noir_et_blanc() { change_the_picture(*this, effects::noir_et_blanc); }
void Twindow_Main::effet_En_niveau_de_gris() { change_the_picture(*this, effects::niveau_de_gris); }
void Twindow_Main::effectuer_un_negatif() { change_the_picture(*this, effects::negatif); }
void Twindow_Main::Remplacer_la_lumiere_par_la_teinte() { change_the_picture(*this, effects::lumiere_en_teinte); }
void Twindow_Main::Remplacer_la_saturation_par_la_lumiere() {
  change_the_picture(*this, effects::saturation_en_lumiere);
}
