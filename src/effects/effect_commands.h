// What every picture-changing command of the frame does around its effect: nothing
// without a picture (or with a picture that has no pixels); otherwise the undo snapshot,
// the change, and the frame invalidated whole, without erasing; the frame does not clip its
// children, so the image view repaints with it.
#pragma once
#include <functional>

#include "effects/effect_support.h"
#include "frame/U_tavelle.h"
#include "image/document.h"
#include "image/document_commands.h"

inline bool picture_to_change() { return image_bitmap && !effects::empty(*image_bitmap); }

inline void invalidate_whole(HWND window) {
  if (window) InvalidateRect(window, nullptr, FALSE);
}

// Keeps what undoes the change (`keep`: by default a copy of the picture), runs `change`,
// which returns whether it changed the picture, and only then enters it in the history
// with `commit` (by default as one more change) and marks the picture changed. When
// anything fails (memory, a result too large) the picture is put back as it was, the
// history is left exactly as it was, the failure is told, and the answer is false.
bool run_change(Twindow_Main& frame, const std::function<bool()>& change,
                const std::function<undo_history::step()>& keep = nullptr,
                const std::function<void(undo_history::step)>& commit = nullptr);
// run_change for an effect whose exact inverse is known (null: none): the history then
// keeps the pair, not a copy.
bool run_change(Twindow_Main& frame, const std::function<bool()>& change, undo_history::transform forward,
                undo_history::transform backward);

// The gaussian blur of `picture` with its red progress marks along the bottom of the
// image view; always true (the picture changed).
bool blur_with_progress(TBitmap& picture);

template <class Change>
void change_the_picture(Twindow_Main& frame, Change change, undo_history::transform forward = nullptr,
                        undo_history::transform backward = nullptr) {
  if (!picture_to_change()) return;
  run_change(
      frame,
      [&] {
        change(*image_bitmap);
        return true;
      },
      forward, backward);
  invalidate_whole(frame.hwindow);
}
