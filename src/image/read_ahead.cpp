#include "image/read_ahead.h"

#include <algorithm>

#include "image/picture_reading.h"

picture_read_ahead::picture_read_ahead(hooks h) : hooks_(std::move(h)) {
  thread_ = std::thread([this] { run(); });
}

picture_read_ahead::~picture_read_ahead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    reading_cancelled_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool picture_read_ahead::is_wanted(const std::string& path) const {
  return std::find(wanted_.begin(), wanted_.end(), path) != wanted_.end();
}

void picture_read_ahead::want(std::vector<std::string> paths, uint64_t bytes) {
  if (paths.size() > max_held) paths.resize(max_held);
  std::vector<std::unique_ptr<entry>> dropped;  // freed outside the lock
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wanted_ = std::move(paths);
    bytes_ = bytes;
    for (auto& e : held_)
      if (!is_wanted(e->path)) dropped.push_back(std::move(e));
    held_.erase(std::remove(held_.begin(), held_.end(), nullptr), held_.end());
    failed_.erase(std::remove_if(failed_.begin(), failed_.end(), [&](const std::string& p) { return !is_wanted(p); }),
                  failed_.end());
    // A picture no longer wanted would only keep a processor and memory from the one asked.
    if (!reading_.empty() && !is_wanted(reading_)) reading_cancelled_ = true;
  }
  wake_.notify_all();
}

bool picture_read_ahead::take(const std::string& path, TBitmap& bitmap, picture_info& info) {
  std::unique_ptr<entry> found;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& e : held_)
      if (e->path == path) {
        found = std::move(e);
        break;
      }
    held_.erase(std::remove(held_.begin(), held_.end(), nullptr), held_.end());
  }
  if (!found) return false;
  // A file written again since it was read is read again, by the caller.
  file_stamp now;
  if (!hooks_.stamp || !hooks_.stamp(path, now) || now != found->stamp) return false;
  bitmap.Swap(found->bitmap);
  info = std::move(found->info);
  return true;
}

void picture_read_ahead::wait_idle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [&] {
    if (!reading_.empty()) return false;
    for (const std::string& p : wanted_) {
      const bool held = std::any_of(held_.begin(), held_.end(), [&](const auto& e) { return e->path == p; });
      const bool failed = std::find(failed_.begin(), failed_.end(), p) != failed_.end();
      if (!held && !failed) return false;
    }
    return true;
  });
}

size_t picture_read_ahead::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_.size();
}

void picture_read_ahead::run() {
  if (hooks_.thread_start) hooks_.thread_start();
  const reading_cancel_scope scope(&reading_cancelled_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The first wanted picture neither held nor failed, while memory allows it.
    std::string next;
    wake_.wait(lock, [&] {
      if (stop_) return true;
      for (const std::string& p : wanted_) {
        const bool held = std::any_of(held_.begin(), held_.end(), [&](const auto& e) { return e->path == p; });
        const bool failed = std::find(failed_.begin(), failed_.end(), p) != failed_.end();
        if (!held && !failed) {
          next = p;
          return true;
        }
      }
      return false;
    });
    if (stop_) return;
    const uint64_t bytes = bytes_;
    if (hooks_.memory_allows && !hooks_.memory_allows(bytes)) {
      failed_.push_back(next);  // not now: the key will read it as usual
      idle_.notify_all();
      continue;
    }
    reading_ = next;
    reading_cancelled_ = false;
    lock.unlock();
    auto read = std::make_unique<entry>();
    read->path = next;
    bool ok = false;
    try {
      // The stamp before the read: a file written during it shows as changed afterwards.
      ok = hooks_.stamp && hooks_.stamp(next, read->stamp);
      if (ok) hooks_.load(next, read->bitmap, read->info);
    } catch (...) {
      ok = false;
    }
    lock.lock();
    reading_.clear();
    if (is_wanted(next)) {
      if (ok && held_.size() < max_held)
        held_.push_back(std::move(read));
      else
        failed_.push_back(next);
    } else if (read) {
      // Gone elsewhere meanwhile: what was read is thrown away, outside the lock.
      lock.unlock();
      read.reset();
      lock.lock();
    }
    idle_.notify_all();
  }
}
