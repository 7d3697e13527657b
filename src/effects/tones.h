// Tone effects: each pixel gets a new colour computed from its own colour only. Every
// function makes the picture 24 bits per pixel (as binding it does) and changes it in
// place; a picture with no rows or no columns is left alone.
#pragma once
#include "image/TBitmap.h"

namespace effects {

// White when the lightness is above 0.5, black otherwise (exactly 0.5 gives black).
void noir_et_blanc(TBitmap& picture);
// Grey of the lightness: nearest(lightness x 255), halves to even, in double arithmetic.
void niveau_de_gris(TBitmap& picture);
// Every byte c becomes 255 - c.
void negatif(TBitmap& picture);
// The fully saturated colour whose hue is lightness x 360 degrees.
void lumiere_en_teinte(TBitmap& picture);
// Grey of the saturation: nearest(saturation x 255), halves to even.
void saturation_en_lumiere(TBitmap& picture);

}  // namespace effects
