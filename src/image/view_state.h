// Where the image view has been moved to. Portable; the globals live with the document's
// other view state (image/document.h), the arithmetic in views/view_geometry.h.
#pragma once

// The picture point at the centre of the image view, in picture pixels from the picture's
// own centre. Until the user moves the picture it is not used at all: the picture is
// centred exactly as the zoom places it. Kept in picture pixels so that a zoom keeps the
// same point under the centre.
struct view_pan {
  bool moved = false;
  double x = 0, y = 0;
};
