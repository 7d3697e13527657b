// The colour-name file: any bytes are read as its text, then the nearest entry to a few
// colours is looked up.
#include <string_view>

#include "views/lec_color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  T_Col_Named table;
  table.Lecture_texte_couleur(std::string_view(reinterpret_cast<const char*>(data), size));
  T_color_name* found = nullptr;
  for (uint32_t c : {0x000000u, 0xFFFFFFu, 0x123456u}) table.Recherche_couleur_plus_proche(c, found);
  return 0;
}
