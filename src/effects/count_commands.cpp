// The colour count of the "Options" menu: only reads the picture.
#include "effects/colour_count.h"
#include "effects/effect_commands.h"

void Twindow_Main::Compter_le_nombre_de_couleur() {
  if (!image_bitmap) return;
  const uint32_t count = effects::nombre_de_couleurs(*image_bitmap);
  MessageBoxW(hwindow, colour_count_text(count).c_str(), L"Ondrelle", MB_OK);
}
