#include "base/workers.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace base {

namespace {
std::atomic<int> worker_limit{0};
}

void set_worker_limit(int limit) { worker_limit = limit; }

int worker_count(int64_t work) {
  // Below a few hundred kilobytes a thread costs more than it saves.
  if (work < (int64_t(1) << 19)) return 1;
  const unsigned hw = std::thread::hardware_concurrency();
  const int n = int(std::clamp<unsigned>(hw == 0 ? 1 : hw, 1, 8));
  const int limit = worker_limit;
  return limit > 0 ? std::min(n, limit) : n;
}

namespace {

// The kept threads. Never destroyed: they wait for work until the process ends.
class Worker_pool {
 public:
  void run(int n, void (*call)(void*, int), void* context) {
    std::unique_lock<std::mutex> job(one_job_, std::try_to_lock);
    if (inside_a_job || !job.owns_lock()) {
      for (int k = 0; k < n; ++k) call(context, k);
      return;
    }
    inside_a_job = true;
    const int helpers = start_threads(n - 1);
    {
      std::lock_guard<std::mutex> l(m_);
      call_ = call;
      context_ = context;
      next_k_ = 1;
      last_k_ = helpers;
      running_ = 0;
    }
    if (helpers > 0) wake_.notify_all();
    call(context, 0);
    for (int k = helpers + 1; k < n; ++k) call(context, k);  // threads that could not start
    // Shares no thread has taken yet are done here rather than waited for: a thread the
    // system wakes late then costs nothing.
    std::unique_lock<std::mutex> l(m_);
    while (next_k_ <= last_k_) {
      const int k = next_k_++;
      l.unlock();
      call(context, k);
      l.lock();
    }
    done_.wait(l, [this] { return running_ == 0; });
    call_ = nullptr;
    l.unlock();
    inside_a_job = false;
  }

 private:
  // Returns how many threads are there to help, at most `wanted`.
  int start_threads(int wanted) {
    while (threads_ < wanted) {
      try {
        std::thread(&Worker_pool::serve, this).detach();
      } catch (const std::system_error&) {
        break;  // the machine refuses more threads: the caller does their share
      }
      ++threads_;
    }
    return std::min(threads_, wanted);
  }

  void serve() {
    inside_a_job = true;  // a band that asks for workers does its own work
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
      wake_.wait(l, [this] { return next_k_ <= last_k_; });
      const int k = next_k_++;
      ++running_;
      void (*call)(void*, int) = call_;
      void* context = context_;
      l.unlock();
      call(context, k);
      l.lock();
      if (--running_ == 0) done_.notify_one();
    }
  }

  static thread_local bool inside_a_job;
  std::mutex one_job_;  // held by the caller of the running job
  std::mutex m_;
  std::condition_variable wake_, done_;
  void (*call_)(void*, int) = nullptr;
  void* context_ = nullptr;
  int next_k_ = 1, last_k_ = 0;  // the shares not taken yet: next_k_ to last_k_
  int running_ = 0;              // taken by a thread and not finished
  int threads_ = 0;  // started so far; only the caller holding one_job_ changes it
};

thread_local bool Worker_pool::inside_a_job = false;

}  // namespace

void run_on_workers(int n, void (*call)(void*, int), void* context) {
  if (n <= 1) {
    if (n == 1) call(context, 0);
    return;
  }
  static Worker_pool* pool = new Worker_pool;  // lives as long as the program
  pool->run(n, call, context);
}

}  // namespace base
