// The frame's named methods for the picture commands: each runs its row of the command
// table, as the menu does, so the menu, the keys and these names cannot act differently.
#include "effects/effect_commands.h"
#include "effects/filters.h"
#include "frame/U_tavelle_menu.h"

// Each method hands its command's id to run_picture_command, which looks the id up in the command
// table and does nothing when it is absent. The way recorded in that row then decides what runs,
// so a command's behaviour is changed in its row, not here.
void Twindow_Main::effet_En_noir_et_blanc() { run_picture_command(cmd_noir_et_blanc); }
void Twindow_Main::effet_En_niveau_de_gris() { run_picture_command(cmd_niveau_de_gris); }
void Twindow_Main::effectuer_un_negatif() { run_picture_command(cmd_negatif); }
void Twindow_Main::Remplacer_la_lumiere_par_la_teinte() { run_picture_command(cmd_lumiere_en_teinte); }
void Twindow_Main::Remplacer_la_saturation_par_la_lumiere() { run_picture_command(cmd_saturation_en_lumiere); }
void Twindow_Main::Effet_Floux_gaussien() { run_picture_command(cmd_flou_gaussien); }
void Twindow_Main::Rotation_circulaire_a_gauche() { run_picture_command(cmd_rotation_gauche); }
void Twindow_Main::Rotation_circulaire_a_droite() { run_picture_command(cmd_rotation_droite); }
void Twindow_Main::Rotation_circulaire_180_degres() { run_picture_command(cmd_rotation_180); }
void Twindow_Main::Effectuer_un_mirroir_horizontal() { run_picture_command(cmd_mirroir_horizontal); }
void Twindow_Main::Effectuer_un_mirroir_verticale() { run_picture_command(cmd_mirroir_vertical); }
void Twindow_Main::Reduire_cette_image_a_un_quart() { run_picture_command(cmd_reduire_au_quart); }
void Twindow_Main::le_film_de_cyan() { run_picture_command(cmd_film_cyan); }
void Twindow_Main::le_film_de_magenta() { run_picture_command(cmd_film_magenta); }
void Twindow_Main::le_film_de_jaune() { run_picture_command(cmd_film_jaune); }
void Twindow_Main::le_film_de_noir() { run_picture_command(cmd_film_noir); }
void Twindow_Main::Compter_le_nombre_de_couleur() { run_picture_command(cmd_compter_couleurs); }

// The filters' commands pass their colour to one method.
void Twindow_Main::Appliquer_un_filtre(TFilter_color filtre) {
  // change_the_picture does nothing without a picture or with one that has no pixels. No inverse
  // pair is given, so run_change keeps a copy of the picture for undo before the filter runs. The
  // colour is captured by value.
  change_the_picture(*this, [filtre](TBitmap& picture) { effects::filtre(picture, filtre); });
}

// The ten filter commands differ only in the TFilter_color they pass.
void Twindow_Main::Effet_bitmap_filtre_rouge() { Appliquer_un_filtre(TFC_rouge); }
void Twindow_Main::Effet_bitmap_filtre_vert() { Appliquer_un_filtre(TFC_vert); }
void Twindow_Main::Effet_bitmap_filtre_bleu() { Appliquer_un_filtre(TFC_bleu); }
void Twindow_Main::Effet_bitmap_filtre_jaune() { Appliquer_un_filtre(TFC_jaune); }
void Twindow_Main::Effet_bitmap_filtre_cyan() { Appliquer_un_filtre(TFC_cyan); }
void Twindow_Main::Effet_bitmap_filtre_magenta() { Appliquer_un_filtre(TFC_magenta); }
void Twindow_Main::Effet_bitmap_filtre_orange() { Appliquer_un_filtre(TFC_orange); }
void Twindow_Main::Effet_bitmap_filtre_sepia() { Appliquer_un_filtre(TFC_sepia); }
void Twindow_Main::Effet_bitmap_filtre_violet() { Appliquer_un_filtre(TFC_violet); }
void Twindow_Main::Effet_bitmap_filtre_rose() { Appliquer_un_filtre(TFC_rose); }
