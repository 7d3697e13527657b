// Counting the different 24-bit colours of a picture.
#pragma once
#include <cstdint>
#include <string>

#include "image/TBitmap.h"

namespace effects {

// Number of different 24-bit colours, from 0 (no pixels) to 16777216. A 24-bit or 32-bit
// picture is only read (a 32-bit one by its first three bytes of each pixel); any other
// format is first converted to 24 bits per pixel, and stays so.
uint32_t nombre_de_couleurs(TBitmap& picture);

}  // namespace effects

// The message that shows the count: "Le nombre unique de couleur dans cette image est de "
// + the number + " couleur(s) différente(s)".
std::wstring colour_count_text(uint32_t count);
