// Quarter turns, half turn, mirrors and the reduction to a quarter of the surface. Each
// function makes the picture 24 bits per pixel and changes it; a picture with no rows or no
// columns is left alone. Not reentrant: the turns build into one shared destination
// (effects run on one thread at a time).
#pragma once
#include "image/TBitmap.h"

namespace effects {

// Source (x, y) goes to (y, W - 1 - x): a quarter turn counter-clockwise on screen.
void rotation_a_gauche(TBitmap& picture);
// Source (x, y) goes to (H - 1 - y, x): a quarter turn clockwise on screen.
void rotation_a_droite(TBitmap& picture);
// turned := picture turned as by rotation_a_droite (H x W, 24 bits), the picture itself
// only bound; turned keeps its memory when it already has that size.
void copie_tournee_a_droite(TBitmap& picture, TBitmap& turned);
// Source (x, y) goes to (W - 1 - x, H - 1 - y).
void rotation_180(TBitmap& picture);
// Source (x, y) goes to (W - 1 - x, y): left and right exchanged.
void mirroir_horizontal(TBitmap& picture);
// Source (x, y) goes to (x, H - 1 - y): top and bottom exchanged.
void mirroir_vertical(TBitmap& picture);

// W div 2 by H div 2: each destination byte is the mean of the 2 x 2 source bytes, to the
// nearest with halves to even; an odd last column or row is dropped.
bool reduction_possible(const TBitmap& picture);  // at least 2 x 2 pixels
// Returns false, leaving the picture as it was, when the result would have no rows or no
// columns.
bool reduire_au_quart(TBitmap& picture);

}  // namespace effects
