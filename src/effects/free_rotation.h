// Free rotation: a picture turned by any angle, rendered by nearest neighbour from an
// unturned source, so that a series of small steps never degrades the picture.
#pragma once
#include "image/TBitmap.h"

namespace effects {

// The accumulated angle after one more step: angle + (degree / 180) x pi, in that order.
double angle_apres_le_pas(double angle, double degree);

// Size of a W x H source turned by `angle` radians (counter-clockwise on screen): the box
// of its four turned corners, all taken at the distance of the corner (0, 0) from the
// centre (W div 2, H div 2). It can be empty (a 1 x 1 source).
struct Rotation_box {
  int width = 0;
  int height = 0;
};
Rotation_box rotation_box(int W, int H, double angle);

// Renders `source` turned by `angle` radians and puts the result in `picture` (its size
// becomes the box); pixels whose source position falls outside are white. `source` is made
// 24 bits per pixel and is not otherwise changed; it must not be `picture` itself. Returns
// false, leaving `picture` as it was, when the source or the box is empty.
bool rotation_libre(TBitmap& source, double angle, TBitmap& picture);

}  // namespace effects
