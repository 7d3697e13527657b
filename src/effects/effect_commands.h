// What every picture-changing command of the frame does around its effect: nothing
// without a picture (or with a picture that has no pixels); otherwise the undo snapshot,
// the change, and the frame invalidated whole, without erasing; the frame does not clip its
// children, so the image view repaints with it.
#pragma once
#include "effects/effect_support.h"
#include "frame/U_tavelle.h"
#include "image/document.h"

inline bool picture_to_change() { return image_bitmap && !effects::empty(*image_bitmap); }

inline void invalidate_whole(HWND window) {
  if (window) InvalidateRect(window, nullptr, FALSE);
}

template <class Change>
void change_the_picture(Twindow_Main& frame, Change change) {
  if (!picture_to_change()) return;
  frame.Annuler_cette_fonction();
  change(*image_bitmap);
  invalidate_whole(frame.hwindow);
}
