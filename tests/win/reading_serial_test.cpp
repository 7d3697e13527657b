// Opening reads off the window's thread: the window answers while a folder of slow,
// damaged files is gone through, and a key pressed while a picture is being read cancels
// that reading and goes on from the file it was reading.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/document_fixtures.h"

namespace {

using namespace docfix;
using harness::frame_fixture;
using clock_type = std::chrono::steady_clock;

// A large lossy WebP of noise, slow to decode, made once for the whole program.
const std::vector<uint8_t>& large_webp() {
  static const std::vector<uint8_t> bytes = [] {
    temp_folder scratch{"reading-make"};
    TBitmap b;
    paint_pattern(b, 2000, 2000, 5);
    write_picture(scratch.path(L"large.webp"), b, PictureKind::webp);
    return read_bytes(scratch.path(L"large.webp"));
  }();
  return bytes;
}

// The same file cut to `fraction` of its picture data, its sizes made to agree: the file
// is whole to the demuxer, and libwebp decodes the rows it has before the data runs out.
std::vector<uint8_t> cut_webp(double fraction) {
  std::vector<uint8_t> d = large_webp();
  size_t keep = 20 + size_t(double(d.size() - 20) * fraction);
  keep &= ~size_t(1);
  d.resize(keep);
  auto put32 = [&](size_t at, size_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
  };
  put32(4, keep - 8);    // RIFF
  put32(16, keep - 20);  // VP8
  return d;
}

class reading : public frame_fixture {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    reset_document();
    ASSERT_EQ(std::string(large_webp().begin() + 12, large_webp().begin() + 16), "VP8 ") << "a simple lossy file";
  }
  void TearDown() override {
    reset_document();
    frame_fixture::TearDown();
  }
  void press(UINT vk) { SendMessageW(window_main->hwindow, WM_KEYDOWN, vk, 1); }
  std::wstring shown() const { return current_file_name.substr(current_file_name.find_last_of(L'\\') + 1); }

  temp_folder folder{"reading"};
};

TEST_F(reading, PageDownOverTenDamagedLargeWebPsLeavesTheWindowAnswering) {
  TBitmap b;
  paint_pattern(b, 30, 20, 1);
  write_picture(folder.path(L"a.png"), b, PictureKind::png);
  for (int k = 0; k < 10; ++k)
    write_bytes(folder.path(L"b" + std::to_wstring(k) + L".webp"), cut_webp(0.80 + 0.015 * k));
  window_main->Ouverture_d_une_image(folder.path(L"a.png").c_str());
  ASSERT_EQ(shown(), L"a.png");
  const picture_state before = state_of(image_bitmap);

  // Another thread asks the window for an answer all the time the key is at work.
  std::atomic<bool> stop{false}, stopped{false};
  std::atomic<long long> slowest_ms{0};
  std::atomic<int> answers{0};
  const HWND frame = window_main->hwindow;
  std::thread asker([&] {
    while (!stop) {
      const auto t0 = clock_type::now();
      DWORD_PTR result = 0;
      const bool answered = SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
      const long long ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t0).count();
      if (!answered) slowest_ms = 10000;
      if (ms > slowest_ms) slowest_ms = ms;
      ++answers;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stopped = true;
  });
  const auto start = clock_type::now();
  press(VK_NEXT);
  const long long took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
  stop = true;
  harness::pump_until([&] { return stopped.load(); }, 20000);  // its last question is answered
  asker.join();
  std::printf("Page Down over ten damaged WebPs: %lld ms, %d answers, the slowest in %lld ms\n", took, answers.load(),
              slowest_ms.load());

  EXPECT_EQ(shown(), L"a.png") << "every other file is damaged";
  EXPECT_EQ(state_of(image_bitmap), before);
  EXPECT_EQ(window_title(frame).find(L"a.png") != std::wstring::npos, true);
  EXPECT_GT(took, 400) << "the files must be slow enough to matter";
  EXPECT_GE(answers, 10);
  EXPECT_LT(slowest_ms, 200) << "the key took " << took << " ms";
}

TEST_F(reading, AKeyPressedWhileAPictureIsReadCancelsItAndGoesOnFromThatFile) {
  TBitmap b;
  paint_pattern(b, 30, 20, 1);
  write_picture(folder.path(L"a.png"), b, PictureKind::png);
  write_bytes(folder.path(L"b.webp"), large_webp());
  paint_pattern(b, 33, 21, 3);
  write_picture(folder.path(L"c.png"), b, PictureKind::png);
  const picture_state c = state_of(&b);
  window_main->Ouverture_d_une_image(folder.path(L"a.png").c_str());
  ASSERT_EQ(shown(), L"a.png");
  const unsigned long cancelled = readings_cancelled();

  // The second Page Down comes while b.webp is being read, as from the keyboard.
  const HWND frame = window_main->hwindow;
  std::atomic<bool> posted{false};
  clock_type::time_point posted_at;
  std::thread typist([&] {
    const auto limit = clock_type::now() + std::chrono::seconds(20);
    while (!window_main->reading_in_flight && clock_type::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    posted_at = clock_type::now();
    posted = PostMessageW(frame, WM_KEYDOWN, VK_NEXT, 1) != 0;
  });
  press(VK_NEXT);
  const auto returned = clock_type::now();
  typist.join();
  std::printf("the reading given up %lld ms after the key\n",
              (long long)std::chrono::duration_cast<std::chrono::milliseconds>(returned - posted_at).count());
  ASSERT_TRUE(posted);
  EXPECT_EQ(readings_cancelled(), cancelled + 1);
  EXPECT_EQ(shown(), L"a.png") << "nothing of b.webp is taken";
  harness::pump_until_idle();
  EXPECT_EQ(shown(), L"c.png");
  EXPECT_EQ(state_of(image_bitmap), c);
  EXPECT_FALSE(window_main->reading_in_flight);

  // The next key starts from the picture shown again.
  press(VK_PRIOR);
  harness::pump_until_idle();
  EXPECT_EQ(shown(), L"b.webp");
  EXPECT_EQ(image_bitmap->Width(), 2000);
}

}  // namespace
