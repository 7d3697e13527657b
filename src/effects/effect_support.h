// Shared plumbing of the effects: the rows of a bound picture, the
// reusable destination bitmap and the split of a row range over a few threads.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <vector>

#include "image/TBitmap.h"
#include "image/U_fast_bitmap.h"
#include "image/rounding.h"

namespace effects {

// Row y of a 24-bit picture starts at first + y * stride (stride negative bottom-up).
struct Rows {
  uint8_t* first = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  uint8_t* row(int y) const { return first + ptrdiff_t(y) * stride; }
};

// Binds a picture as every effect does (it becomes 24 bits per pixel). A picture with no
// rows or no columns has nothing to change: its Rows are empty and the picture is left alone.
inline Rows bind(TBitmap& picture) {
  Rows r;
  if (picture.Width() <= 0 || picture.Height() <= 0) return r;
  TFast_bitmap fb;
  fb.attach(picture);
  r.first = fb.first_row;
  r.stride = fb.row_stride;
  r.width = fb.width;
  r.height = fb.height;
  return r;
}

inline bool empty(const TBitmap& picture) { return picture.Width() <= 0 || picture.Height() <= 0; }


// The destination that turns and reductions build into before it is swapped with the
// picture; kept between commands so its pages are not touched fresh each time.
TBitmap& scratch_bitmap();

// Gives `into` new memory for a w x h 24-bit picture whose every pixel the caller then
// writes: the pixels are not filled first (SetSize would paint 72 MB white on a 6000 x 4000
// picture, all of it overwritten), only each row's padding is zeroed, as SetSize leaves it.
void fresh_unfilled_24bit(TBitmap& into, int w, int h);

// The widest instructions the effects use, picked at run time: 0 plain x86-64, 1 SSSE3,
// 2 AVX2, 3 AVX-512, never more than the processor has. Every level gives the same bits;
// tests lower the limit (-1 lifts it) to check each path.
int vector_level();
void limit_vector_level(int level);

// Threads worth using for `work` units (about one per byte moved), at most the limit
// (0: the machine's processors, up to 8). Benchmarks set 1 to see one thread's cost.
int worker_count(int64_t work);
void set_worker_limit(int limit);

// Runs call(context, k) for every k in [0, n) at once: k = 0 on the calling thread, the
// others on threads started the first time they are needed and kept for the rest of the
// program (starting a thread costs milliseconds under wine, waking a kept one does not).
// `call` must not throw. A call made while another is running (from a band itself, or from
// a second thread) runs every k on its own caller, one after the other.
void run_on_workers(int n, void (*call)(void* context, int k), void* context);

// run_on_workers for any callable f(k).
template <class F>
void on_workers(int n, F&& f) {
  using Fn = std::remove_reference_t<F>;
  run_on_workers(n, [](void* c, int k) { (*static_cast<Fn*>(c))(k); }, const_cast<void*>(static_cast<const void*>(&f)));
}

// Runs f(begin, end) over [0, count) cut into contiguous bands that the workers take in
// turn as they finish, so that a worker the system holds back leaves its share to the
// others. The bands are independent: the result is the same whatever ran where.
template <class F>
void for_bands(int count, int64_t work, F&& f) {
  const int n = std::min(worker_count(work), std::max(count, 1));
  if (n <= 1) {
    f(0, count);
    return;
  }
  const int band = std::max(1, count / (8 * n));
  std::atomic<int> next{0};
  // A failure in any band (an allocation) reaches the caller as if there were one thread.
  std::vector<std::exception_ptr> failed(static_cast<size_t>(n));
  on_workers(n, [&](int k) {
    try {
      for (int b; (b = next.fetch_add(band)) < count;) f(b, std::min(count, b + band));
    } catch (...) {
      failed[k] = std::current_exception();
      next = count;  // the others stop at their next band
    }
  });
  for (auto& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace effects
