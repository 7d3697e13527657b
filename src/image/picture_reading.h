// Reading a picture while the caller goes on: a reading another thread may cancel, and
// the kept threads such readings run on. Portable (no windows.h): the frame waits in its
// own way, answering its messages, while the picture is decoded here.
//
// A decoder checks the calling thread's cancel flag between its rows, strips, bands or
// frames (stop_if_reading_cancelled) and then stops at once with reading_cancelled,
// having written nothing the caller keeps. Without a flag set, the check costs a
// thread-local read.
#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

#include "image/TBitmap.h"
#include "image/picture_info.h"

// What a decoder throws when the reading it belongs to was cancelled.
class reading_cancelled : public std::runtime_error {
 public:
  reading_cancelled() : std::runtime_error("reading cancelled") {}
};

// For its life, makes `flag` the one the calling thread's decoders check (nullptr: none).
class reading_cancel_scope {
 public:
  explicit reading_cancel_scope(const std::atomic<bool>* flag);
  ~reading_cancel_scope();
  reading_cancel_scope(const reading_cancel_scope&) = delete;
  reading_cancel_scope& operator=(const reading_cancel_scope&) = delete;

 private:
  const std::atomic<bool>* kept_;
};

// Whether the calling thread's reading was cancelled (false without a flag).
bool reading_is_cancelled();
// Throws reading_cancelled when it was.
void stop_if_reading_cancelled();
// How many times the calling thread checked, since it started (tests: a decoder that
// checks only once cannot be stopped in the middle).
uint64_t reading_checks_made();

// One picture read on a kept thread of its own. The reading owns what it reads: a caller
// that stops waiting (drop the handle) leaves it to end on its own, and what it read is
// then thrown away.
class background_reading {
 public:
  using read_function = std::function<void(TBitmap& bitmap, picture_info& info)>;
  // Starts `read` at once, on a kept thread that is idle (a new one when none is).
  explicit background_reading(read_function read);
  ~background_reading();
  background_reading(const background_reading&) = delete;
  background_reading& operator=(const background_reading&) = delete;

  // Raises the flag the reading's decoders check; it then ends at their next check.
  void cancel();
  bool cancelled() const;
  bool finished() const;
  // Once finished: the picture moved out, or what the reading threw, thrown again.
  void take(TBitmap& bitmap, picture_info& info);

  struct state;

 private:
  std::shared_ptr<state> state_;
};
