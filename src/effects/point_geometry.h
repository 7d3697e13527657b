// Plane geometry of the free rotation: how far a corner lies from the centre and in which
// direction, on screen axes (y grows downward).
#pragma once
#include <cstdint>

// Euclidean distance between (x1, y1) and (x2, y2); each difference is a 32-bit integer
// turned into a double before it is squared.
double point_distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Direction of (px, py) seen from (cx, cy), in radians from 0 up to 2 pi, counter-clockwise
// on screen (y grows downward) from the positive x direction. The centre itself gives pi/2.
double point_angle(int32_t cx, int32_t cy, int32_t px, int32_t py);
