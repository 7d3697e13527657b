// The "Filtres" menu: ten colour filters and four film plates.
#include "effects/effect_commands.h"
#include "effects/filters.h"

void Twindow_Main::Appliquer_un_filtre(TFilter_color filtre) {
  change_the_picture(*this, [filtre](TBitmap& picture) { effects::filtre(picture, filtre); });
}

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

namespace {

// Shift or Ctrl held when the command runs draws the plate itself instead of its
// complement. The keys are read once, before anything else happens.
void film_command(Twindow_Main& frame, effects::Film plate) {
  if (!picture_to_change()) return;
  const bool inverse = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0;
  change_the_picture(frame, [&](TBitmap& picture) { effects::film(picture, plate, inverse); });
}

}  // namespace

void Twindow_Main::le_film_de_cyan() { film_command(*this, effects::Film::cyan); }
void Twindow_Main::le_film_de_magenta() { film_command(*this, effects::Film::magenta); }
void Twindow_Main::le_film_de_jaune() { film_command(*this, effects::Film::jaune); }
void Twindow_Main::le_film_de_noir() { film_command(*this, effects::Film::noir); }
