// Pictures read before they are asked for: while one picture of a folder is shown, the
// next and the previous are decoded on a thread of their own, kept for the program's life,
// so that the folder's keys show them at once. Portable: what a file's stamp is, how a
// picture is read, whether memory allows one more and what the thread does first come in
// as functions (the program gives the system's, the tests their own).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/TBitmap.h"
#include "image/picture_info.h"

// What tells a file changed since it was read: its size and its last write.
struct file_stamp {
  uint64_t size = 0;
  int64_t written = 0;
  bool operator==(const file_stamp& o) const { return size == o.size && written == o.written; }
  bool operator!=(const file_stamp& o) const { return !(*this == o); }
};

class picture_read_ahead {
 public:
  struct hooks {
    // The file's stamp; false when it cannot be had (no such file).
    std::function<bool(const std::string& path, file_stamp& stamp)> stamp;
    // Reads the picture; throws when it cannot.
    std::function<void(const std::string& path, TBitmap& bitmap, picture_info& info)> load;
    // Whether one more picture of about `bytes` may be held now.
    std::function<bool(uint64_t bytes)> memory_allows;
    // Runs first on the reading thread (to lower its priority).
    std::function<void()> thread_start;
  };
  // Never more than this many pictures held or being read.
  static constexpr size_t max_held = 2;

  explicit picture_read_ahead(hooks h);
  ~picture_read_ahead();
  picture_read_ahead(const picture_read_ahead&) = delete;
  picture_read_ahead& operator=(const picture_read_ahead&) = delete;

  // The pictures wanted next, best first (only the first max_held count), each of about
  // `bytes`. Whatever else is held is dropped at once and whatever else is being read is
  // cancelled (stopped at its decoder's next check) and thrown away; nothing waits. An empty list cancels everything.
  void want(std::vector<std::string> paths, uint64_t bytes);
  // The picture read for `path`, moved into `bitmap` and `info`, when it has been read
  // and its file has not changed since; false otherwise, and then the caller reads it
  // itself. A picture taken is no longer held.
  bool take(const std::string& path, TBitmap& bitmap, picture_info& info);
  // Waits until nothing wanted is left to read (tests and benchmarks).
  void wait_idle();
  // How many pictures are held now, read and waiting to be taken.
  size_t held() const;

 private:
  struct entry {
    std::string path;
    file_stamp stamp;
    TBitmap bitmap;
    picture_info info;
  };
  void run();
  bool is_wanted(const std::string& path) const;  // under the lock

  hooks hooks_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::vector<std::string> wanted_;
  uint64_t bytes_ = 0;
  std::vector<std::unique_ptr<entry>> held_;
  std::string reading_;  // empty when the thread waits
  std::atomic<bool> reading_cancelled_{false};  // raised when reading_ is no longer wanted
  std::vector<std::string> failed_;  // wanted paths that did not read: not tried again
  bool stop_ = false;
  std::thread thread_;
};
