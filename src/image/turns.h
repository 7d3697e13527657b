// The eight ways to turn or mirror a picture: quarter turns, half turn, mirrors, and the
// two transposes, for the effects, a photo's recorded orientation and printing alike. Each
// makes the picture 24 bits per pixel and changes it; a picture with no rows or no columns
// is left alone. The quarter turns build into one shared destination, so they run on one
// thread at a time (the effects); turn_upright and the copies take memory of their own.
#pragma once
#include "image/TBitmap.h"

namespace picture_turns {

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

// The picture stored as a camera records it under EXIF orientation 2 to 8, made upright
// (1, and anything out of range, leave it as it is):
//   2 mirrored left-right       6 a quarter turn clockwise
//   3 a half turn               7 transposed the other way: (x, y) -> (H-1-y, W-1-x)
//   4 mirrored top-bottom       8 a quarter turn counter-clockwise
//   5 transposed: (x, y) -> (y, x)
void turn_upright(TBitmap& picture, int orientation);

}  // namespace picture_turns
