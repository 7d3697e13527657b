// The ten colour filters of the "Filtres" menu, in menu order; passed as one byte.
// Portable, so that the effects and the command-line tool share it with the frame.
#pragma once
#include <cstdint>

enum TFilter_color : uint8_t {
  TFC_rouge, TFC_vert, TFC_bleu, TFC_jaune, TFC_cyan,
  TFC_magenta, TFC_orange, TFC_sepia, TFC_violet, TFC_rose
};
