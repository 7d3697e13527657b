// Colour filters and film separations. Each function makes the picture 24 bits per pixel
// and changes it in place; a picture with no rows or no columns is left alone.
#pragma once
#include "effects/TFilter_color.h"
#include "image/TBitmap.h"

namespace effects {

// Keeps, drops or caps the red, green and blue bytes of every pixel (see the table in
// filters.cpp).
void filtre(TBitmap& picture, TFilter_color filter);

enum class Film { cyan, magenta, jaune, noir };
// One plate of the cyan, magenta, yellow and black separation, drawn in its ink's colour.
// The default rendering draws no ink at full strength of the ink's colour and full ink
// black; `inverse` (Shift or Ctrl held in the program) swaps the two.
void film(TBitmap& picture, Film plate, bool inverse);

}  // namespace effects
