// The test pictures that come with the coders' own sources (libpng's, libjpeg-turbo's,
// libtiff's, giflib's and libwebp's), unpacked in the cache by scripts/third-party-sources
// from the pinned Debian sources (their tarballs checked by SHA-256; never in the clone):
// each file a reference decoder reads is read within one level of it, and each file broken
// by design is refused. One table per library: the first rule whose pattern matches a
// file's name tells what is expected of it, and a file no rule names fails the test.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/picture_file.h"
#include "support/picture_test_support.h"

using namespace picture_test;
namespace fs = std::filesystem;

namespace {

// The value of a setting of scripts/env.sh (`NAME=value`).
std::string setting(const std::string& name) {
  std::ifstream in(std::string(ONDRELLE_SOURCE_DIR) + "/scripts/env.sh");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  return {};
}

// Where scripts/third-party-sources unpacked that package's pinned source.
fs::path source_tree(const std::string& package, const std::string& sha_setting) {
  std::string cache;
  if (const char* c = std::getenv("ONDRELLE_CACHE"); c && *c) cache = c;
  else if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) cache = std::string(x) + "/ondrelle";
  else cache = std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.cache/ondrelle";
  const std::string sha = setting(sha_setting);
  return fs::path(cache) / "sources" / (package + "-" + sha.substr(0, 16)) / "tree";
}

enum class expect { same, refused };
enum class reference { suite, magick, djpeg, dwebp, tiff2rgba };

struct rule {
  const char* pattern;  // matched against the name inside the suite's folder
  expect outcome;
  const char* why;      // for a file refused, or read against another reference
  reference ref = reference::suite;  // where the suite's reference is known wrong
};

struct suite {
  const char* package;
  const char* sha_setting;
  const char* folder;                // inside the source tree
  std::vector<const char*> files;    // name patterns of the pictures there
  reference ref;
  std::vector<rule> rules;
};

RgbImage reference_pixels(const std::string& file, reference ref) {
  const std::string out = file + ".ref.ppm";
  std::string command;
  switch (ref) {
    // Tagged sRGB: a PNG whose gAMA says linear would otherwise be converted on the way out.
    case reference::suite:
    case reference::magick: return reference_decode(file + "[0]", "-set colorspace sRGB -background white -flatten");
    case reference::tiff2rgba:
      // libtiff's own RGBA reader, its result put on white.
      command = "tiff2rgba '" + file + "' '" + out + ".tif' 2>/dev/null";
      if (!run(command)) throw std::runtime_error("reference decoder failed: " + command);
      return reference_decode(out + ".tif", "-background white -flatten");
    case reference::djpeg: command = "djpeg -ppm -outfile '" + out + "' '" + file + "'"; break;
    case reference::dwebp: command = "dwebp -quiet -ppm '" + file + "' -o '" + out + "'"; break;
  }
  if (!run(command)) throw std::runtime_error("reference decoder failed: " + command);
  RgbImage img = read_ppm(out);
  std::remove(out.c_str());
  return img;
}

void check_suite(const suite& s) {
  const fs::path tree = source_tree(s.package, s.sha_setting);
  ASSERT_TRUE(fs::is_directory(tree)) << tree << " is missing: scripts/setup fetches it";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(tree / s.folder)) {
    const std::string name = entry.path().filename().string();
    for (const char* p : s.files)
      if (fnmatch(p, name.c_str(), 0) == 0) {
        files.push_back(entry.path());
        break;
      }
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << tree / s.folder;
  ScratchDir dir;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    const rule* r = nullptr;
    for (const rule& candidate : s.rules)
      if (fnmatch(candidate.pattern, name.c_str(), 0) == 0) {
        r = &candidate;
        break;
      }
    if (!r) {
      ADD_FAILURE() << "no rule names this file";
      continue;
    }
    // A copy: the reference decoders write beside the file they read.
    const std::string copy = dir.file(name);
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    TBitmap b;
    std::string failure;
    try {
      load_picture(copy, b);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (r->outcome == expect::refused) {
      EXPECT_FALSE(failure.empty()) << "read, though " << r->why;
      continue;
    }
    if (!failure.empty()) {
      ADD_FAILURE() << "refused: " << failure;
      continue;
    }
    RgbImage want;
    try {
      want = reference_pixels(copy, r->ref == reference::suite ? s.ref : r->ref);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "read, though the reference refuses it: " << e.what();
      continue;
    }
    EXPECT_LE(max_difference(bitmap_rgb(b), want), 1) << r->why;
  }
}

}  // namespace

TEST(LibraryTestFiles, LibpngsPngSuiteAndTestPictures) {
  const std::vector<rule> pngsuite = {{"x*", expect::refused, "PngSuite's x files are broken by design"},
                                      {"*", expect::same, ""}};
  check_suite({"libpng1.6", "PNG_ORIG_SHA256", "contrib/pngsuite", {"*.png"}, reference::magick, pngsuite});
  check_suite({"libpng1.6", "PNG_ORIG_SHA256", "contrib/pngsuite/interlaced", {"*.png"}, reference::magick, pngsuite});
  check_suite({"libpng1.6", "PNG_ORIG_SHA256", "contrib/testpngs", {"*.png"}, reference::magick,
               {{"*", expect::same, ""}}});
  check_suite({"libpng1.6", "PNG_ORIG_SHA256", "contrib/testpngs/crashers", {"*.png"}, reference::magick,
               {{"empty_ancillary_chunks.png", expect::same, "a valid picture (its empty chunks crashed older readers)"},
                {"*", expect::refused, "made to crash readers"}}});
}

TEST(LibraryTestFiles, LibjpegTurbosTestImages) {
  check_suite({"libjpeg-turbo", "JPEG_ORIG_SHA256", "testimages", {"*.jpg"}, reference::djpeg,
               {{"testorig12.jpg", expect::refused, "12-bit samples: the 8-bit library (and djpeg) refuse them"},
                {"*", expect::same, ""}}});
  check_suite({"libjpeg-turbo", "JPEG_ORIG_SHA256", "testimages", {"*.bmp"}, reference::magick,
               {{"*", expect::same, ""}}});
}

TEST(LibraryTestFiles, LibtiffsTestImages) {
  check_suite({"tiff", "TIFF_ORIG_SHA256", "test/images", {"*.tif", "*.tiff"}, reference::magick,
               {{"minisblack-2c-8b-alpha.tiff", expect::same, "ImageMagick reads its separate alpha plane as opaque",
                 reference::tiff2rgba},
                {"ojpeg_single_strip_no_rowsperstrip.tiff", expect::same,
                 "ImageMagick refuses it; libtiff's own reader reads it", reference::tiff2rgba},
                {"*", expect::same, ""}}});
}

TEST(LibraryTestFiles, GiflibsPictures) {
  check_suite({"giflib", "GIF_ORIG_SHA256", "pic", {"*.gif"}, reference::magick, {{"*", expect::same, ""}}});
  check_suite({"giflib", "GIF_ORIG_SHA256", "tests", {"*.gif"}, reference::magick, {{"*", expect::same, ""}}});
  check_suite({"giflib", "GIF_ORIG_SHA256", "doc/whatsinagif", {"*.gif"}, reference::magick, {{"*", expect::same, ""}}});
}

TEST(LibraryTestFiles, LibwebpsTestPictures) {
  check_suite({"libwebp", "WEBP_ORIG_SHA256", "examples", {"*.webp"}, reference::dwebp, {{"*", expect::same, ""}}});
  check_suite({"libwebp", "WEBP_ORIG_SHA256", "webp_js", {"*.webp"}, reference::dwebp, {{"*", expect::same, ""}}});
}
