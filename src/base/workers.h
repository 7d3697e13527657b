// The worker threads every part of the core shares (picture files and effects alike): how
// many a piece of work is worth, and running its shares on threads kept for the program's
// life.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <vector>

namespace base {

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

}  // namespace base
