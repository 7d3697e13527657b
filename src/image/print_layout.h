// Where a picture goes on a printed page. Pure arithmetic, no printer involved, so the
// choice of turn and box can be checked for any page and picture size.
#pragma once
#include "TBitmap.h"

struct print_layout {
  int case_number = 0;  // 1 portrait page/landscape picture, 2 portrait/portrait,
                        // 3 landscape/landscape, 4 landscape page/portrait picture; 0 no page
  bool turned = false;  // a quarter-turned copy is printed instead of the picture
  int left = 0, top = 0, width = 0, height = 0;  // the box, in device pixels of the page
};

// page_width × page_height: the printable area in device pixels; picture_width ×
// picture_height: the picture before any turn. The box keeps the picture's proportions
// (as turned), as large as the printable area allows, centred; the picture is turned when
// its long side would otherwise run across the page's short side (a square picture counts
// as portrait). A page without area (a broken driver) gives case 0 and an empty box, and
// so does an empty picture.
print_layout compute_print_layout(int page_width, int page_height, int picture_width, int picture_height);

// turned := picture turned a quarter clockwise (Height × Width): picture pixel (x, y)
// lands at (Height − 1 − y, x). Both end pf24bit (reading binds an accessor to the
// picture, which converts it as every accessor does).
void quarter_turn_copy(TBitmap& picture, TBitmap& turned);
