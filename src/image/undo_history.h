// The document's history of changes: "Annuler" walks back through it one change at a
// time and "Rétablir" forward again. A change whose inverse is exact (a turn, a mirror, a
// negative) is kept as the pair of transforms and costs no pixels; any other keeps the
// picture from the other side of the change, which undo and redo exchange with the
// document's picture without copying. Portable, and knows nothing of the frame.
#pragma once
#include <cstddef>
#include <deque>
#include <memory>

#include "image/TBitmap.h"

class undo_history {
 public:
  using transform = void (*)(TBitmap&);

  // One change about to be made, kept aside until the change has worked: a failed change
  // drops it (or puts its copy back) and the history never saw it.
  class step {
   public:
    step() = default;
    // Keeps a copy of `picture`, made 24 bits per pixel first as every change starts so.
    // Throws (memory) before anything is kept.
    static step copy_of(TBitmap& picture);
    // Keeps `picture`'s own pixels, leaving it empty: for a change that builds its result
    // into the picture from elsewhere anyway.
    static step taking(TBitmap& picture);
    // `forward` made the change and `backward` undoes it exactly, for every picture.
    static step exact(transform forward, transform backward);
    // The picture the change started from back in `picture` (a copy step only; false for
    // an exact step, whose change has left nothing to give back).
    bool give_back(TBitmap& picture);
    size_t bytes() const;
    // The picture this step keeps (a copy or a taken picture), or null for an exact step:
    // a change may build its result from it.
    TBitmap* kept() const { return other_.get(); }

   private:
    friend class undo_history;
    std::unique_ptr<TBitmap> other_;
    transform forward_ = nullptr, backward_ = nullptr;
    bool rotation_ = false;
  };

  // Takes a change that has worked: what could be redone goes, then the oldest steps go
  // until the kept pictures fit in `budget` bytes, the newest step always staying.
  void commit(step change, size_t budget);
  // Commits a step of free rotation: a series of steps with nothing between them is one
  // change, so a step that continues the newest one keeps that one (and `change` goes).
  void commit_rotation(step change, size_t budget);
  // Whether the next rotation step continues the newest change.
  bool rotation_continues() const;

  // The picture one change back, or forward again; false (nothing done) when there is
  // none. An exact transform that throws leaves the picture and the history as they were.
  bool undo(TBitmap& picture);
  bool redo(TBitmap& picture);

  // Another picture came in without a change (a new one, a pasted bitmap): the newest
  // step must still bring back the picture before it, which an exact step could only
  // compute from the picture it made, so that one becomes a copy now. What could be
  // redone goes, and no rotation continues.
  void picture_replaced(const TBitmap& old_picture);
  // Everything forgotten (another file opened).
  void clear();

  bool can_undo() const { return !done_.empty(); }
  bool can_redo() const { return !undone_.empty(); }
  size_t undo_count() const { return done_.size(); }
  size_t redo_count() const { return undone_.size(); }
  size_t held_bytes() const;

 private:
  void trim(size_t budget);
  std::deque<step> done_;    // oldest first
  std::deque<step> undone_;  // the next to redo last
  bool rotation_open_ = false;
};
