// Pictures read ahead on their own thread: what is held, what is thrown away, and that a
// key held down never piles work up.
#include "image/read_ahead.h"
#include "image/picture_reading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A pretend folder: each name's picture is as wide as the name is long; a stamp per
// name, changed by the test; names starting with "bad" do not read. Reading can be held
// at a gate, so the test decides what happens while a picture is being read.
class folder {
 public:
  picture_read_ahead::hooks hooks() {
    picture_read_ahead::hooks h;
    h.stamp = [this](const std::string& path, file_stamp& s) {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto it = stamps_.find(path);
      if (it == stamps_.end()) return false;
      s = it->second;
      return true;
    };
    h.load = [this](const std::string& path, TBitmap& b, picture_info& info) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        reads_.push_back(path);
        reading_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        reading_ = false;
      }
      if (path.rfind("bad", 0) == 0) throw std::runtime_error("damaged");
      b.SetSize(int(path.size()), 1);
      b.SetPixelFormat(pf24bit);
      info.frames = 7;
    };
    h.memory_allows = [this](uint64_t bytes) { return bytes <= memory_; };
    return h;
  }
  void add(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    stamps_[name] = file_stamp{name.size(), 1};
  }
  void touch(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stamps_[name].written;
  }
  void close_gate() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  void open_gate() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait_until_reading() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return reading_; });
  }
  std::vector<std::string> reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }
  uint64_t memory_ = uint64_t(1) << 40;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, file_stamp> stamps_;
  std::vector<std::string> reads_;
  bool open_ = true, reading_ = false;
};

TEST(ReadAhead, HoldsTheWantedPicturesUntilTakenOnce) {
  folder f;
  for (const char* n : {"next", "previous", "other"}) f.add(n);
  picture_read_ahead ahead(f.hooks());
  ahead.want({"next", "previous", "other"}, 100);  // only the first two
  ahead.wait_idle();
  EXPECT_EQ(ahead.held(), 2u);
  EXPECT_EQ(f.reads(), (std::vector<std::string>{"next", "previous"}));

  TBitmap b;
  picture_info info;
  ASSERT_TRUE(ahead.take("next", b, info));
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(info.frames, 7u);
  EXPECT_FALSE(ahead.take("next", b, info)) << "taken once";
  EXPECT_FALSE(ahead.take("other", b, info)) << "never wanted";
  EXPECT_EQ(ahead.held(), 1u);

  // Going elsewhere drops what is no longer wanted; an empty list drops everything.
  ahead.want({"other"}, 100);
  ahead.wait_idle();
  EXPECT_FALSE(ahead.take("previous", b, info));
  ahead.want({}, 100);
  EXPECT_EQ(ahead.held(), 0u);
}

TEST(ReadAhead, AFileChangedSinceItWasReadIsNotGiven) {
  folder f;
  f.add("photo");
  picture_read_ahead ahead(f.hooks());
  ahead.want({"photo"}, 100);
  ahead.wait_idle();
  f.touch("photo");
  TBitmap b;
  picture_info info;
  EXPECT_FALSE(ahead.take("photo", b, info));
  EXPECT_EQ(b.Width(), 0) << "the caller's bitmap is left alone";
}

TEST(ReadAhead, FailuresAndShortMemoryReadNothingAndAreNotRetried) {
  folder f;
  f.add("bad1");
  f.add("fine");
  picture_read_ahead ahead(f.hooks());
  ahead.want({"bad1", "missing"}, 100);
  ahead.wait_idle();
  EXPECT_EQ(ahead.held(), 0u);
  ahead.want({"bad1", "missing"}, 100);
  ahead.wait_idle();
  EXPECT_EQ(f.reads(), (std::vector<std::string>{"bad1"})) << "a missing file is never loaded, a bad one once";

  f.memory_ = 50;
  ahead.want({"fine"}, 100);
  ahead.wait_idle();
  EXPECT_EQ(ahead.held(), 0u);
  TBitmap b;
  picture_info info;
  EXPECT_FALSE(ahead.take("fine", b, info));
}

TEST(ReadAhead, AKeyHeldDownDoesNotPileUpWork) {
  folder f;
  for (int i = 0; i < 40; ++i) f.add("p" + std::to_string(i));
  picture_read_ahead ahead(f.hooks());
  f.close_gate();
  ahead.want({"p0", "p1"}, 100);
  f.wait_until_reading();  // p0 is being read
  // Thirty more steps while it is: each replaces what is wanted, nothing queues up.
  for (int i = 1; i <= 30; ++i) ahead.want({"p" + std::to_string(i + 1), "p" + std::to_string(i - 1)}, 100);
  f.open_gate();
  ahead.wait_idle();
  // p0 was read once and thrown away; then only the last two wanted.
  EXPECT_EQ(f.reads(), (std::vector<std::string>{"p0", "p31", "p29"}));
  EXPECT_EQ(ahead.held(), 2u);
  TBitmap b;
  picture_info info;
  EXPECT_FALSE(ahead.take("p0", b, info));
  EXPECT_TRUE(ahead.take("p31", b, info));
}

}  // namespace

TEST(ReadAhead, AReadingNoLongerWantedIsCancelledAtItsDecodersNextCheck) {
  std::atomic<bool> started{false}, stopped{false};
  picture_read_ahead::hooks h;
  h.stamp = [](const std::string&, file_stamp& s) {
    s = file_stamp{1, 1};
    return true;
  };
  h.load = [&](const std::string& path, TBitmap& b, picture_info&) {
    if (path == "slow") {
      started = true;
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      try {
        while (std::chrono::steady_clock::now() < limit) {
          stop_if_reading_cancelled();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      } catch (const reading_cancelled&) {
        stopped = true;
        throw;
      }
    }
    b.SetSize(3, 1);
  };
  picture_read_ahead ahead(std::move(h));
  ahead.want({"slow"}, 1);
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ahead.want({"slow", "quick"}, 1);  // still wanted: it goes on
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(stopped);
  ahead.want({"quick"}, 1);
  ahead.wait_idle();
  EXPECT_TRUE(stopped);
  TBitmap b;
  picture_info info;
  EXPECT_TRUE(ahead.take("quick", b, info)) << "the next reading is not cancelled with it";
}
