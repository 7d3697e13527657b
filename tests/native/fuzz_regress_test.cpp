// Inputs found by fuzzing (scripts/fuzz), replayed for good: each one must decode or fail
// with EBitmapError, and a failure must leave the destination as it was. Under the
// sanitizer build (ONDRELLE_SANITIZE) a memory error here fails the test run.
#include <gtest/gtest.h>

#include <filesystem>

#include "image/animation.h"
#include "image/clipboard_dib.h"
#include "image/picture_file.h"
#include "support/picture_test_support.h"

using namespace picture_test;
namespace fs = std::filesystem;

TEST(FuzzRegress, SavedInputsDecodeOrFailCleanly) {
  struct Decoder {
    const char* folder;
    void (*decode)(const uint8_t*, size_t, TBitmap&, uint64_t, picture_info*);
  } decoders[] = {{"bmp", decode_bmp},   {"jpeg", decode_jpeg}, {"png", decode_png},
                  {"gif", decode_gif},   {"webp", decode_webp}, {"tiff", decode_tiff},
                  {"heic", decode_heic}, {"avif", decode_avif}, {"jxl", decode_jxl},
                  {"clipboard_dib", [](const uint8_t* d, size_t n, TBitmap& b, uint64_t m, picture_info*) {
                     decode_clipboard_dib(d, n, b, m);
                   }},
                  // Every frame composited, the last one shown.
                  {"animation", [](const uint8_t* d, size_t n, TBitmap& b, uint64_t m, picture_info*) {
                     animation a;
                     decode_animation(d, n, a, m, uint64_t(64) << 20);
                     show_animation_frame(a, a.frames.size() - 1, b);
                   }}};
  const fs::path root = fs::path(ONDRELLE_SOURCE_DIR) / "tests/native/fixtures/fuzz";
  int replayed = 0;
  for (const Decoder& d : decoders) {
    // A folder gone missing (renamed, left out of a copy) must not pass as nothing to replay.
    ASSERT_TRUE(fs::is_directory(root / d.folder)) << "missing fixture folder " << (root / d.folder);
    int in_folder = 0;
    for (const auto& entry : fs::directory_iterator(root / d.folder)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      const std::vector<uint8_t> bytes = read_bytes(entry.path().string());
      TBitmap b;
      fill_sentinel(b);
      const BitmapState before = state_of(b);
      try {
        picture_info info;
        d.decode(bytes.data(), bytes.size(), b, uint64_t(1) << 22, &info);
        ASSERT_GT(b.Width(), 0);
        ASSERT_GT(b.Height(), 0);
        std::vector<uint8_t> row(size_t(b.Width()) * 3);
        for (int y = 0; y < b.Height(); ++y) bitmap_row_to_bgr(b, y, row.data());
      } catch (const EBitmapError&) {
        EXPECT_TRUE(state_of(b) == before);
      }
      ++replayed;
      ++in_folder;
    }
    EXPECT_GT(in_folder, 0) << "nothing to replay in " << (root / d.folder);
  }
  RecordProperty("replayed", replayed);
}
