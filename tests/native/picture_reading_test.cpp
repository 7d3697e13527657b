// Readings that can be cancelled: every decoder stops at its next check once the flag of
// its thread is raised, leaving the caller's bitmap as it was, and checks all along the
// picture rather than once; a reading on its kept thread gives its picture or its failure,
// and one given up ends on its own.
#include "image/picture_reading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "image/picture_codecs.h"
#include "image/picture_file.h"
#include "support/picture_test_support.h"

using namespace picture_test;

namespace {

using encoder = void (*)(const TBitmap&, FILE*, const picture_metadata*);

std::vector<uint8_t> encoded(encoder encode, const TBitmap& picture) {
  FILE* f = std::tmpfile();  // TIFF's writer reads back what it wrote
  encode(picture, f, nullptr);
  std::fseek(f, 0, SEEK_END);  // a writer may have gone back to its header
  std::vector<uint8_t> bytes(size_t(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

void decode_png_libpng(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, picture_info* info) {
  decode_png_as(data, size, bitmap, max_pixels, false, info);
}

void encode_lossless_webp(const TBitmap& b, FILE* f, const picture_metadata* m) { encode_webp_lossless(b, f, m); }

}  // namespace

TEST(PictureReading, EveryDecoderChecksAlongThePictureAndStopsWhenCancelled) {
  // Large enough that a PNG streams through bands; a BMP's is read in pieces.
  TBitmap picture, large;
  set_bitmap_rgb(picture, varied_picture(800, 600));
  set_bitmap_rgb(large, varied_picture(1200, 2700));
  struct format {
    const char* name;
    encoder encode;
    decoder decode;
    const TBitmap& picture;
  };
  const format formats[] = {
      {"BMP", encode_bmp, decode_bmp, large},
      {"JPEG", encode_jpeg, decode_jpeg, picture},
      {"PNG, streamed", encode_png, decode_png, picture},
      {"PNG, through libpng", encode_png, decode_png_libpng, picture},
      {"GIF", encode_gif, decode_gif, picture},
      {"WebP, lossy", encode_webp, decode_webp, picture},
      {"WebP, lossless", encode_lossless_webp, decode_webp, picture},
      {"TIFF", encode_tiff, decode_tiff, picture},
  };
  for (const format& f : formats) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> file = encoded(f.encode, f.picture);

    std::atomic<bool> flag{false};
    const reading_cancel_scope scope(&flag);
    TBitmap read;
    const uint64_t before = reading_checks_made();
    f.decode(file.data(), file.size(), read, default_max_pixels, nullptr);
    EXPECT_EQ(read.Width(), f.picture.Width());
    EXPECT_GE(reading_checks_made() - before, 2u) << "a reading checked once cannot be stopped halfway";

    flag = true;
    TBitmap kept;
    fill_sentinel(kept);
    const BitmapState as_it_was = state_of(kept);
    EXPECT_THROW(f.decode(file.data(), file.size(), kept, default_max_pixels, nullptr), reading_cancelled);
    EXPECT_TRUE(state_of(kept) == as_it_was);
  }
}

TEST(PictureReading, ScopesNestAndAThreadWithoutOneIsNeverCancelled) {
  EXPECT_FALSE(reading_is_cancelled());
  std::atomic<bool> outer{true}, inner{false};
  {
    const reading_cancel_scope a(&outer);
    EXPECT_TRUE(reading_is_cancelled());
    {
      const reading_cancel_scope b(&inner);
      EXPECT_NO_THROW(stop_if_reading_cancelled());
    }
    EXPECT_THROW(stop_if_reading_cancelled(), reading_cancelled);
    std::thread([] { EXPECT_FALSE(reading_is_cancelled()) << "the flag is the thread's own"; }).join();
  }
  EXPECT_FALSE(reading_is_cancelled());
  EXPECT_EQ(picture_failure_cause(reading_cancelled()), failure_cause::cancelled);
}

namespace {

void wait_until(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(done());
}

// Reads until its reading is cancelled, then stops as a decoder does.
void read_until_cancelled(TBitmap&, picture_info&) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limit) {
    stop_if_reading_cancelled();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

TEST(PictureReading, InTheBackgroundGivesThePictureTheFailureOrTheCancel) {
  background_reading fine([](TBitmap& b, picture_info& info) {
    b.SetSize(7, 3);
    info.frames = 4;
  });
  wait_until([&] { return fine.finished(); });
  TBitmap b;
  picture_info info;
  fine.take(b, info);
  EXPECT_EQ(b.Width(), 7);
  EXPECT_EQ(info.frames, 4);

  background_reading damaged([](TBitmap&, picture_info&) { throw EBitmapError("damaged"); });
  wait_until([&] { return damaged.finished(); });
  EXPECT_THROW(damaged.take(b, info), EBitmapError);
  EXPECT_EQ(b.Width(), 7) << "a failure leaves the caller's bitmap alone";

  background_reading long_one(read_until_cancelled);
  EXPECT_FALSE(long_one.finished());
  long_one.cancel();
  wait_until([&] { return long_one.finished(); });
  EXPECT_THROW(long_one.take(b, info), reading_cancelled);

  // Two at once run on two threads; one given up is cancelled and ends on its own.
  std::atomic<bool> ended{false};
  {
    background_reading given_up([&](TBitmap& bitmap, picture_info& i) {
      read_until_cancelled(bitmap, i);
    });
    background_reading beside([&](TBitmap&, picture_info&) { ended = true; });
    wait_until([&] { return beside.finished(); });
  }
  EXPECT_TRUE(ended);
}
