// What every picture-changing command of the frame does around its effect: nothing
// without a picture (or with a picture that has no pixels); otherwise the undo snapshot,
// the change, and the frame invalidated whole, without erasing; the frame does not clip its
// children, so the image view repaints with it.
#pragma once
#include <functional>

#include "effects/effect_support.h"
#include "frame/U_tavelle.h"
#include "image/document.h"

inline bool picture_to_change() { return image_bitmap && !effects::empty(*image_bitmap); }

inline void invalidate_whole(HWND window) {
  if (window) InvalidateRect(window, nullptr, FALSE);
}

// Takes the snapshot and runs `change`, which returns whether it changed the picture
// (that marks it changed). When either fails (memory, a result too large) the picture
// is put back as the snapshot holds it, the failure is told, and the answer is false.
bool run_change(Twindow_Main& frame, const std::function<bool()>& change);

// The gaussian blur of `picture` with its red progress marks along the bottom of the
// image view; always true (the picture changed).
bool blur_with_progress(TBitmap& picture);

template <class Change>
void change_the_picture(Twindow_Main& frame, Change change) {
  if (!picture_to_change()) return;
  run_change(frame, [&] {
    change(*image_bitmap);
    return true;
  });
  invalidate_whole(frame.hwindow);
}
