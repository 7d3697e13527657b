#include "image/picture_reading.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

thread_local const std::atomic<bool>* current_flag = nullptr;
thread_local uint64_t checks = 0;

}  // namespace

reading_cancel_scope::reading_cancel_scope(const std::atomic<bool>* flag) : kept_(current_flag) {
  current_flag = flag;
}

reading_cancel_scope::~reading_cancel_scope() { current_flag = kept_; }

bool reading_is_cancelled() {
  ++checks;
  return current_flag && current_flag->load(std::memory_order_relaxed);
}

void stop_if_reading_cancelled() {
  if (reading_is_cancelled()) throw reading_cancelled();
}

uint64_t reading_checks_made() { return checks; }

struct background_reading::state {
  read_function read;
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};
  TBitmap bitmap;
  picture_info info;
  std::exception_ptr failure;

  void run() {
    reading_cancel_scope scope(&cancel);
    try {
      read(bitmap, info);
    } catch (...) {
      failure = std::current_exception();
    }
    read = nullptr;  // what it captured goes now, on this thread
    finished.store(true, std::memory_order_release);
  }
};

namespace {

// Threads started when no kept one is idle, and kept for the program's life: starting one
// costs milliseconds under wine. More than one only while a reading given up still runs.
class reading_threads {
 public:
  void post(std::shared_ptr<background_reading::state> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    // An idle thread may not have taken the reading posted just before.
    if (jobs_.size() <= size_t(idle_)) {
      lock.unlock();
      wake_.notify_one();
      return;
    }
    std::thread([this] { serve(); }).detach();
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [&] { return !jobs_.empty(); });
      --idle_;
      std::shared_ptr<background_reading::state> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job->run();
      job.reset();  // a picture given up is freed here, outside the lock
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<background_reading::state>> jobs_;
  int idle_ = 0;
};

reading_threads& threads() {
  static reading_threads* kept = new reading_threads;  // never destroyed: its threads outlive main
  return *kept;
}

}  // namespace

background_reading::background_reading(read_function read) : state_(std::make_shared<state>()) {
  state_->read = std::move(read);
  threads().post(state_);
}

background_reading::~background_reading() {
  if (state_ && !state_->finished.load(std::memory_order_acquire)) state_->cancel.store(true);
}

void background_reading::cancel() { state_->cancel.store(true); }
bool background_reading::cancelled() const { return state_->cancel.load(); }
bool background_reading::finished() const { return state_->finished.load(std::memory_order_acquire); }

void background_reading::take(TBitmap& bitmap, picture_info& info) {
  if (state_->failure) std::rethrow_exception(state_->failure);
  bitmap.Swap(state_->bitmap);
  info = std::move(state_->info);
}
