// The effects' turns and mirrors (the picture's own eight-way turns, image/turns.h) and the
// reduction to a quarter of the surface.
#pragma once
#include "image/TBitmap.h"
#include "image/turns.h"

namespace effects {

using picture_turns::copie_tournee_a_droite;
using picture_turns::mirroir_horizontal;
using picture_turns::mirroir_vertical;
using picture_turns::rotation_180;
using picture_turns::rotation_a_droite;
using picture_turns::rotation_a_gauche;

// W div 2 by H div 2: each destination byte is the mean of the 2 x 2 source bytes, to the
// nearest with halves to even; an odd last column or row is dropped.
bool reduction_possible(const TBitmap& picture);  // at least 2 x 2 pixels
// Returns false, leaving the picture as it was, when the result would have no rows or no
// columns. Builds into the shared destination: one thread at a time.
bool reduire_au_quart(TBitmap& picture);

}  // namespace effects
