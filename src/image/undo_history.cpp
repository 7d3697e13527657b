/*
 * Keeps the steps in two deques and moves one step at a time between them: undo and redo either
 * swap a kept picture with the document's or run a transform. Commits clear what could be redone
 * and trim to a byte budget, and rotation_open_ joins rotation steps in a row into one change.
 */
#include "image/undo_history.h"

#include <utility>

#include "image/document_state.h"

undo_history::step undo_history::step::copy_of(TBitmap& picture) {
  step s;
  s.other_ = std::make_unique<TBitmap>();
  take_snapshot(picture, *s.other_);
  return s;
}

undo_history::step undo_history::step::taking(TBitmap& picture) {
  if (picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);
  step s;
  s.other_ = std::make_unique<TBitmap>();
  // Swap hands the pixels over without copying; picture gets the freshly made bitmap's state.
  s.other_->Swap(picture);
  return s;
}

undo_history::step undo_history::step::exact(transform forward, transform backward) {
  step s;
  s.forward_ = forward;
  s.backward_ = backward;
  return s;
}

bool undo_history::step::give_back(TBitmap& picture) {
  if (!other_) return false;
  picture.Swap(*other_);
  other_.reset();
  return true;
}

size_t undo_history::step::bytes() const {
  if (!other_ || other_->Width() <= 0 || other_->Height() <= 0) return 0;
  // A 1000 × 500 picture with 3000 row bytes counts 1 500 000; exact steps count 0.
  return size_t(other_->RowBytes()) * size_t(other_->Height());
}

size_t undo_history::held_bytes() const {
  size_t total = 0;
  for (const step& s : done_) total += s.bytes();
  for (const step& s : undone_) total += s.bytes();
  return total;
}

void undo_history::trim(size_t budget) {
  size_t held = held_bytes();
  // Oldest first, always keeping one step: steps of 6, 6 and 6 MB under a 10 MB budget lose two.
  while (done_.size() > 1 && held > budget) {
    held -= done_.front().bytes();
    done_.pop_front();
  }
}

void undo_history::commit(step change, size_t budget) {
  undone_.clear();
  done_.push_back(std::move(change));
  rotation_open_ = false;
  trim(budget);
}

void undo_history::commit_rotation(step change, size_t budget) {
  if (rotation_continues()) {
    undone_.clear();
    return;
  }
  change.rotation_ = true;
  commit(std::move(change), budget);
  rotation_open_ = true;
}

bool undo_history::rotation_continues() const { return rotation_open_ && !done_.empty() && done_.back().rotation_; }

bool undo_history::undo(TBitmap& picture) {
  if (done_.empty()) return false;
  step& s = done_.back();
  // After the swap the step holds the picture from after the change, which redo swaps back.
  if (s.other_)
    picture.Swap(*s.other_);
  else
    s.backward_(picture);
  // Moved out before pop_back because s refers into the deque; if backward_ throws, this is never
  // reached and both deques stay as they were.
  undone_.push_back(std::move(s));
  done_.pop_back();
  rotation_open_ = false;
  return true;
}

bool undo_history::redo(TBitmap& picture) {
  if (undone_.empty()) return false;
  step& s = undone_.back();
  if (s.other_)
    picture.Swap(*s.other_);
  else
    s.forward_(picture);
  done_.push_back(std::move(s));
  undone_.pop_back();
  rotation_open_ = false;
  return true;
}

void undo_history::picture_replaced(const TBitmap& old_picture) {
  undone_.clear();
  rotation_open_ = false;
  if (done_.empty() || done_.back().other_) return;
  try {
    auto before = std::make_unique<TBitmap>();
    before->Assign(old_picture);
    // The old picture is what the exact step made, so running backward on a copy rebuilds the
    // picture from before it.
    done_.back().backward_(*before);
    done_.back().other_ = std::move(before);
  } catch (...) {
    // Without the picture before it, no step can be undone any more.
    done_.clear();
  }
}

void undo_history::clear() {
  done_.clear();
  undone_.clear();
  rotation_open_ = false;
}
