// The picture-file layer as the window side uses it: the format chosen by name, loading
// that leaves the picture alone on failure, and saving that never leaves half a file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "image/picture_codecs.h"
#include "image/picture_file.h"
#include "support/picture_test_support.h"

using namespace picture_test;

// Opening tests the extensions in a fixed order; saving takes the one that comes last.
TEST(PictureFile, FormatIsChosenByNameWithItsOwnOrderForOpeningAndTheLastExtensionForSaving) {
  const PictureKind none = PictureKind::none, bmp = PictureKind::bmp, jpeg = PictureKind::jpeg, png = PictureKind::png,
                    gif = PictureKind::gif, webp = PictureKind::webp, tiff = PictureKind::tiff;
  struct Case {
    const char* lowered;
    PictureKind open, save;
  } cases[] = {
      {"c:\\pics\\cat.png", png, png},
      {"c:\\images\\photo.jpg", jpeg, jpeg},
      {"d:\\a.jpeg", jpeg, jpeg},
      {"d:\\a.bmp", bmp, bmp},
      {"d:\\x.bmp\\photo.jpg", jpeg, jpeg},  // ".jpg" first when opening, and last in the name
      {"d:\\x.png\\photo.bmp", png, bmp},
      {"d:\\x.jpg\\photo.png", jpeg, png},
      {"d:\\x.gif\\photo.bmp", gif, bmp},    // opening meets ".gif" before ".bmp"
      {"d:\\x.bmp\\photo.gif", gif, gif},    // a ".gif" anywhere wins over ".bmp" when opening
      {"d:\\x.gif\\photo.png", png, png},
      {"d:\\scan.bmp.png", png, png},
      {"d:\\image.jpg.webp", jpeg, webp},      // (it opens as what its content is)
      {"d:\\a.png.bmp", png, bmp},
      {"d:\\a.tiff.jpeg", jpeg, jpeg},
      {"d:\\a.jpeg.tiff", jpeg, tiff},
      {"d:\\a.jpe", none, none},
      {"d:\\a.gif", gif, gif},
      {"d:\\a.webp", webp, webp},
      {"d:\\a.tif", tiff, tiff},
      {"d:\\a.tiff", tiff, tiff},
      {"d:\\x.tif\\a.webp", webp, webp},     // WebP is tested before TIFF
      {"d:\\x.webp\\a.bmp", bmp, bmp},       // and both after every older extension
      {"d:\\x.tiff\\a.gif", gif, gif},
      {"d:\\x.webp\\a.jpeg", jpeg, jpeg},
      {"d:\\x.jpeg\\a.tif", jpeg, tiff},
      {"d:\\a.ti", none, none},
      {"d:\\ajpg", none, none},             // no point before the extension
      {"d:\\a.jpg.txt", jpeg, jpeg},        // anywhere in the name, not only at its end
      {"d:\\a.jpg.png.txt", jpeg, png},
      {"d:\\a.bmpx", bmp, bmp},
      {"", none, none},
      {".png", png, png},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lowered);
    EXPECT_EQ(picture_kind_for_open(std::string_view(c.lowered)), c.open);
    EXPECT_EQ(picture_kind_for_save(std::string_view(c.lowered)), c.save);
    std::wstring wide = utf8_to_wide(c.lowered);
    EXPECT_EQ(picture_kind_for_open(std::wstring_view(wide)), c.open);
    EXPECT_EQ(picture_kind_for_save(std::wstring_view(wide)), c.save);
  }
}

TEST(PictureFile, OnlyAsciiCapitalsAreLowered) {
  EXPECT_EQ(lower_ascii(std::string("C:\\Pics\\Cat.PNG")), "c:\\pics\\cat.png");
  EXPECT_EQ(lower_ascii(std::string("Été À.JPG")), "Été À.jpg");  // accented capitals stay
  EXPECT_EQ(lower_ascii(std::wstring(L"C:\\ÉTÉ\\Ω.BMP")), L"c:\\ÉtÉ\\Ω.bmp");
  wchar_t buffer[] = L"D:\\X.BMP\\Photo.JPG";
  lower_ascii_in_place(buffer);
  EXPECT_EQ(std::wstring(buffer), L"d:\\x.bmp\\photo.jpg");
  // Upper-case names pick their format once lowered, not before.
  EXPECT_EQ(picture_kind_for_open(std::string_view("C:\\CAT.PNG")), PictureKind::none);
  EXPECT_EQ(picture_kind_for_open(lower_ascii(std::string("C:\\CAT.PNG"))), PictureKind::png);
}

TEST(PictureFile, TextConvertsBetweenUtf8AndWide) {
  struct Case {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"plain", L"plain"},
      {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},  // outside the basic plane: a surrogate pair on Windows
      // A Windows file name may hold an unpaired surrogate: it keeps a three-byte form of its
      // own, so the name comes back as it was rather than as U+FFFD (another file).
      {"\xED\xA0\xBD" "x", std::wstring{wchar_t(0xD83D), L'x'}},
      {"a\xED\xB8\x80", std::wstring{L'a', wchar_t(0xDE00)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_to_wide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(wide_to_utf8(c.wide), c.utf8) << c.utf8;
  }
  // Bytes that are not UTF-8 become U+FFFD, one per bad byte.
  EXPECT_EQ(utf8_to_wide("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(utf8_to_wide("\xC3"), L"\uFFFD");             // cut sequence
  EXPECT_EQ(utf8_to_wide("\xC0\xAF"), L"\uFFFD\uFFFD");   // overlong
  EXPECT_EQ(utf8_to_wide("\xE6\x97"), L"\uFFFD\uFFFD");   // cut three-byte sequence
}

namespace {

void make_files(const ScratchDir& dir) {
  write_ppm(dir.file("base.ppm"), varied_picture(29, 17));
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " BMP3:" + dir.file("p.bmp")));
  ASSERT_TRUE(run(std::string(convert_tool) + " " + dir.file("base.ppm") + " PNG24:" + dir.file("p.png")));
  ASSERT_TRUE(run("cjpeg -outfile " + dir.file("p.jpg") + " " + dir.file("base.ppm")));
}

}  // namespace

TEST(PictureFile, LoadsEachFormatByItsName) {
  ScratchDir dir;
  make_files(dir);
  std::filesystem::create_directory(dir.file("x.bmp"));
  std::filesystem::copy_file(dir.file("p.jpg"), dir.file("x.bmp/Photo.JPG"));
  struct Case {
    std::string path;
    TPixelFormat format;
  } cases[] = {
      {dir.file("p.bmp"), pf24bit},
      {dir.file("p.png"), pf24bit},
      {dir.file("p.jpg"), pf24bit},
      {dir.file("x.bmp/Photo.JPG"), pf24bit},  // the name is lowered only to choose
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TBitmap b;
    ASSERT_NO_THROW(load_picture(c.path, b));
    EXPECT_EQ(b.Width(), 29);
    EXPECT_EQ(b.Height(), 17);
  }
}

TEST(PictureFile, FailedLoadsLeaveThePictureAlone) {
  ScratchDir dir;
  make_files(dir);
  // Content that is none of the formats is taken for what the name says, and fails there.
  write_bytes(dir.file("text.bmp"), {'B', 'M', 'a', 'l', 'l', ' ', 'o', 'v', 'e', 'r', '\n'});
  write_bytes(dir.file("text.gif"), {'G', 'I', 'F', ' ', 'o', 'r', ' ', 'n', 'o', 't'});
  write_bytes(dir.file("empty.jpg"), {});
  write_bytes(dir.file("empty.png"), {});
  write_bytes(dir.file("empty.bmp"), {});
  std::vector<uint8_t> jpg = read_bytes(dir.file("p.jpg"));
  jpg.resize(jpg.size() / 2);
  write_bytes(dir.file("cut.jpg"), jpg);
  // Each failure comes with the cause the user is told.
  const struct {
    const char* name;
    failure_cause cause;
  } cases[] = {
      {"text.bmp", failure_cause::damaged},      {"text.gif", failure_cause::damaged},
      {"empty.jpg", failure_cause::damaged},     {"empty.png", failure_cause::damaged},
      {"empty.bmp", failure_cause::damaged},     {"cut.jpg", failure_cause::damaged},
      {"missing.png", failure_cause::file_missing}, {"p.jpe", failure_cause::format_not_read},
      {"p.tif", failure_cause::file_missing},
      // A folder with a picture's name is refused alike, whichever way its format is read.
      {"folder.bmp", failure_cause::access_denied}, {"folder.png", failure_cause::access_denied},
      {"folder.jpg", failure_cause::access_denied},
      // A FIFO nobody writes to is refused at once instead of waiting for ever.
      {"fifo.bmp", failure_cause::access_denied}, {"fifo.png", failure_cause::access_denied},
  };
  for (const char* folder : {"folder.bmp", "folder.png", "folder.jpg"}) std::filesystem::create_directory(dir.file(folder));
  for (const char* fifo : {"fifo.bmp", "fifo.png"}) ASSERT_EQ(::mkfifo(dir.file(fifo).c_str(), 0600), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    fill_sentinel(b);
    const BitmapState before = state_of(b);
    try {
      load_picture(dir.file(c.name), b);
      ADD_FAILURE() << "opened";
    } catch (const EBitmapError& e) {
      EXPECT_EQ(picture_failure_cause(e), c.cause) << e.what();
    }
    EXPECT_TRUE(state_of(b) == before);
  }
}

TEST(PictureFile, TheFirstBytesGiveTheFormat) {
  const PictureKind none = PictureKind::none;
  auto bytes = [](std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); };
  auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  const std::vector<uint8_t> bmp_head = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
  std::vector<uint8_t> bmp_wild_header = bmp_head;
  bmp_wild_header[16] = 1;  // a header of 65576 bytes: no bitmap has one
  const struct {
    const char* name;
    std::vector<uint8_t> head;
    PictureKind kind;
  } cases[] = {
      {"PNG", bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}), PictureKind::png},
      {"PNG cut in its signature", bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}), none},
      {"JPEG", bytes({0xFF, 0xD8, 0xFF, 0xE0}), PictureKind::jpeg},
      {"two bytes of JPEG", bytes({0xFF, 0xD8}), none},
      {"GIF87a", text("GIF87a..."), PictureKind::gif},
      {"GIF89a", text("GIF89a"), PictureKind::gif},
      {"GIF of another year", text("GIF90a"), none},
      {"WebP", bytes({'R', 'I', 'F', 'F', 16, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '}), PictureKind::webp},
      {"RIFF of sound", bytes({'R', 'I', 'F', 'F', 16, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}), none},
      {"TIFF, Intel order", bytes({'I', 'I', 42, 0, 8, 0, 0, 0}), PictureKind::tiff},
      {"TIFF, Motorola order", bytes({'M', 'M', 0, 42, 0, 0, 0, 8}), PictureKind::tiff},
      {"BigTIFF", bytes({'I', 'I', 43, 0, 8, 0, 0, 0}), PictureKind::tiff},
      {"II without the number", text("II, said the text"), none},
      {"BMP", bmp_head, PictureKind::bmp},
      {"BMP cut before its header size", std::vector<uint8_t>(bmp_head.begin(), bmp_head.begin() + 16), none},
      {"BM followed by text", text("BMW cars and more text"), none},
      {"BM with a header no bitmap has", bmp_wild_header, none},
      {"empty", {}, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(picture_kind_of_content(c.head.data(), c.head.size()), c.kind);
  }
}

// The content wins over the name; the name decides only when the content is none of the
// formats, so a mislabelled file opens as what it is.
TEST(PictureFile, FilesOpenAsTheirContentWhateverTheirName) {
  ScratchDir dir;
  make_files(dir);
  ASSERT_TRUE(run("cwebp -quiet -lossless " + dir.file("p.png") + " -o " + dir.file("p.webp")));
  const struct {
    const char* source;
    const char* name;
    PictureKind kind;
  } cases[] = {
      {"p.webp", "image.jpg.webp", PictureKind::webp},  // opening's name order says JPEG
      {"p.png", "scan.bmp.png", PictureKind::png},
      {"p.png", "photo.bmp", PictureKind::png},
      {"p.jpg", "photo.png", PictureKind::jpeg},
      {"p.bmp", "photo.gif", PictureKind::bmp},
      {"p.jpg", "photo.dat", PictureKind::jpeg},         // no picture extension at all
      {"p.png", "missing.jpg", PictureKind::jpeg},       // unreadable: the name's kind
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) != "missing.jpg") std::filesystem::copy_file(dir.file(c.source), dir.file(c.name));
    const std::string path = dir.file(c.name);
    EXPECT_EQ(picture_kind_of_file(path, picture_kind_for_open(lower_ascii(path))), c.kind);
    if (std::string(c.name) == "missing.jpg") continue;
    TBitmap b, as_itself;
    picture_info info;
    ASSERT_NO_THROW(load_picture(path, b, &info));
    EXPECT_EQ(info.kind, c.kind);
    load_picture(dir.file(c.source), as_itself, c.kind);
    EXPECT_EQ(bitmap_rgb(b), bitmap_rgb(as_itself));
  }
}

TEST(PictureFile, SavesReplaceTheTargetAndLeaveNothingElse) {
  ScratchDir dir;
  TBitmap b;
  set_bitmap_rgb(b, varied_picture(29, 17));
  const std::string target = dir.file("out.png");
  write_bytes(target, {'o', 'l', 'd'});
  ::chmod(target.c_str(), 0640);
  save_picture(target, b, PictureKind::png);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"});
  TBitmap again;
  load_picture(target, again);
  EXPECT_EQ(bitmap_rgb(again), varied_picture(29, 17));
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions carry over

  // Unicode names: UTF-8 paths all the way.
  const std::string unicode = dir.file("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.bmp");
  save_picture(unicode, b, PictureKind::bmp);
  TBitmap u;
  load_picture(unicode, u);
  EXPECT_EQ(bitmap_rgb(u), varied_picture(29, 17));
}

namespace {
const ScratchDir* watched = nullptr;
std::vector<std::string> seen_while_writing;
// Writes a BMP, noting what the folder holds meanwhile.
void watching_encoder(const TBitmap& bitmap, FILE* out) {
  seen_while_writing = watched->entries();
  encode_bmp(bitmap, out);
}
// The one name the folder held during the last save besides those it holds now.
std::string temporary_seen(const ScratchDir& dir) {
  std::vector<std::string> extra;
  for (const std::string& name : seen_while_writing)
    if (!file_exists(dir.file(name))) extra.push_back(name);
  EXPECT_EQ(extra.size(), 1u);
  return extra.empty() ? "" : extra[0];
}

// Saves started while another save of the same folder is writing: each one's target is
// saved inside the outer save's encoder.
std::vector<std::string> inner_targets;
void encoder_saving_others(const TBitmap& bitmap, FILE* out) {
  std::fputs("BM", out);  // half a file, as when the others start
  std::fflush(out);
  for (const std::string& t : inner_targets) save_picture(t, bitmap, PictureKind::bmp);
  std::rewind(out);
  encode_bmp(bitmap, out);
}

// A child process that starts saving `target` and is killed while writing it, or, with
// `hold`, writes half of it, tells the parent through `hold[1]` and waits for a byte on
// `release` before finishing.
int hold[2], release[2];
bool holding = false;
void killed_or_held_encoder(const TBitmap& bitmap, FILE* out) {
  std::fputs("BM half", out);
  std::fflush(out);
  if (!holding) ::raise(SIGKILL);
  char c = 0;
  (void)!::write(hold[1], "h", 1);
  (void)!::read(release[0], &c, 1);
  std::rewind(out);
  encode_bmp(bitmap, out);
}
pid_t start_save_in_child(const std::string& target, const TBitmap& bitmap) {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      write_picture_file(target, bitmap, killed_or_held_encoder);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  return child;
}
int exit_status(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}
}  // namespace

TEST(PictureFile, TemporaryNamesAreShortAndOwnToEachSave) {
  ScratchDir dir;
  watched = &dir;
  TBitmap b;
  set_bitmap_rgb(b, varied_picture(9, 5));
  // A name of 250 bytes saves: the temporary beside it has a short name of its own.
  const std::string longest = std::string(246, 'n') + ".bmp";
  write_picture_file(dir.file(longest), b, watching_encoder);
  const std::string mine = temporary_seen(dir);
  EXPECT_LT(mine.size(), 40u);
  EXPECT_EQ(mine.rfind("~ondrelle-", 0), 0u) << mine;
  write_picture_file(dir.file(longest), b, watching_encoder);
  EXPECT_NE(temporary_seen(dir), mine) << "each save of one target has its own";

  // Saves of other targets start while one is writing: names that differ only by case,
  // and names that once gave their temporaries the same hash. Each is written whole, and
  // none takes the others' temporary files for leftovers.
  inner_targets = {dir.file("photo.bmp"), dir.file("img1497306.bmp"), dir.file("img45999.bmp")};
  write_picture_file(dir.file("Photo.bmp"), b, encoder_saving_others);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Photo.bmp", "img1497306.bmp", "img45999.bmp", longest, "photo.bmp"}));
  for (const char* name : {"Photo.bmp", "photo.bmp", "img1497306.bmp", "img45999.bmp"}) {
    TBitmap again;
    load_picture(dir.file(name), again);
    EXPECT_EQ(bitmap_rgb(again), varied_picture(9, 5)) << name;
  }
}

TEST(PictureFile, WhatKilledSavesLeftIsRemovedAndRunningSavesAreLeftAlone) {
  ScratchDir dir;
  TBitmap b;
  set_bitmap_rgb(b, varied_picture(9, 5));
  const auto temporaries = [&] {
    std::vector<std::string> found;
    for (const std::string& name : dir.entries())
      if (name.size() == 31 && name.rfind("~ondrelle-", 0) == 0) found.push_back(name);
    return found;
  };
  // Another process is writing c.bmp all along.
  ASSERT_EQ(::pipe(hold), 0);
  ASSERT_EQ(::pipe(release), 0);
  holding = true;
  const pid_t writer = start_save_in_child(dir.file("c.bmp"), b);
  struct Release {  // lets the writer finish however the test ends
    ~Release() {
      (void)!::write(release[1], "r", 1);
      for (int fd : {hold[0], hold[1], release[0], release[1]}) ::close(fd);
    }
  } released_at_the_end;
  char c = 0;
  ASSERT_EQ(::read(hold[0], &c, 1), 1);
  const std::vector<std::string> running = temporaries();
  ASSERT_EQ(running.size(), 1u);

  // Saves killed half-way in other processes; each one's start left the running save's
  // file alone, and the second removed what the first left.
  holding = false;
  EXPECT_EQ(exit_status(start_save_in_child(dir.file("a.bmp"), b)), -SIGKILL);
  EXPECT_EQ(temporaries().size(), 2u);
  EXPECT_EQ(exit_status(start_save_in_child(dir.file("b.bmp"), b)), -SIGKILL);
  EXPECT_EQ(temporaries().size(), 2u);
  // A temporary named the way earlier versions named them, and look-alikes that are not ours.
  write_bytes(dir.file("~ondrelle-3f2a9c01-0badf00d.tmp"), {'o', 'l', 'd'});
  write_bytes(dir.file("~ondrelle-notes.tmp"), {'m', 'i', 'n', 'e'});
  write_bytes(dir.file("~ondrelle-3f2a9c01-0badf00d.tmp.bak"), {'m', 'i', 'n', 'e'});

  save_picture(dir.file("a.bmp"), b, PictureKind::bmp);
  // The killed saves' files and the old one are gone; the running save's is there.
  EXPECT_EQ(temporaries(), running);
  EXPECT_EQ(dir.entries().size(), 4u) << ::testing::PrintToString(dir.entries());

  ASSERT_EQ(::write(release[1], "r", 1), 1);
  EXPECT_EQ(exit_status(writer), 0);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.bmp", "c.bmp", "~ondrelle-3f2a9c01-0badf00d.tmp.bak",
                                                     "~ondrelle-notes.tmp"}));
  TBitmap again;
  load_picture(dir.file("c.bmp"), again);
  EXPECT_EQ(bitmap_rgb(again), varied_picture(9, 5));
}

namespace {

// Every failing save must leave the folder exactly as it was, and say why it failed.
void expect_failed_save_changes_nothing(const ScratchDir& dir, const std::string& target, const TBitmap& b,
                                        PictureKind kind, failure_cause cause) {
  const std::vector<std::string> before = dir.entries();
  const bool existed = std::filesystem::is_regular_file(target);
  const std::vector<uint8_t> old = existed ? read_bytes(target) : std::vector<uint8_t>{};
  try {
    save_picture(target, b, kind);
    ADD_FAILURE() << "saved";
  } catch (const EBitmapError& e) {
    EXPECT_EQ(picture_failure_cause(e), cause) << e.what();
  }
  EXPECT_EQ(dir.entries(), before);
  if (existed) {
    EXPECT_EQ(read_bytes(target), old);
  }
}

}  // namespace

TEST(PictureFile, FailedSavesLeaveTheOldFileWholeAndNoTemporary) {
  ScratchDir dir;
  make_files(dir);
  TBitmap b;
  set_bitmap_rgb(b, varied_picture(200, 150));
  {
    SCOPED_TRACE("no format for the name");
    expect_failed_save_changes_nothing(dir, dir.file("p.jpg"), b, PictureKind::none, failure_cause::format_not_written);
  }
  {
    SCOPED_TRACE("too wide for JPEG: the coder fails after the file was created");
    TBitmap wide;
    wide.SetSize(70000, 1);
    expect_failed_save_changes_nothing(dir, dir.file("p.jpg"), wide, PictureKind::jpeg, failure_cause::too_large_for_format);
  }
  {
    SCOPED_TRACE("empty picture");
    TBitmap empty;
    expect_failed_save_changes_nothing(dir, dir.file("p.png"), empty, PictureKind::png, failure_cause::write_failed);
  }
  {
    SCOPED_TRACE("the target is a folder");
    std::filesystem::create_directory(dir.file("folder.bmp"));
    expect_failed_save_changes_nothing(dir, dir.file("folder.bmp"), b, PictureKind::bmp, failure_cause::access_denied);
  }
  {
    SCOPED_TRACE("the target is a FIFO: never replaced by a file");
    ASSERT_EQ(::mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
    expect_failed_save_changes_nothing(dir, dir.file("fifo.png"), b, PictureKind::png, failure_cause::access_denied);
    struct stat st;
    EXPECT_TRUE(::stat(dir.file("fifo.png").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  }
  {
    SCOPED_TRACE("no such folder");
    expect_failed_save_changes_nothing(dir, dir.file("nowhere/p.bmp"), b, PictureKind::bmp, failure_cause::folder_missing);
  }
  // The disk fills up half-way: a file-size limit makes every write past `limit` bytes fail.
  // The large JPEG is coded in strips on several threads, the small one in one call. The
  // large PNG's bands are written by whichever thread finished the awaited one, so its
  // disk fills far into the file, where either thread may be the one writing.
  struct Full {
    PictureKind kind;
    int width, height;
    rlim_t limit;
  };
  for (const Full full : {Full{PictureKind::bmp, 400, 300, 20000}, Full{PictureKind::jpeg, 400, 300, 20000},
                          Full{PictureKind::jpeg, 1100, 700, 20000}, Full{PictureKind::png, 400, 300, 20000},
                          Full{PictureKind::png, 2000, 1500, 4000000}, Full{PictureKind::gif, 400, 300, 20000},
                          Full{PictureKind::webp, 400, 300, 20000}, Full{PictureKind::tiff, 400, 300, 20000}}) {
    const PictureKind kind = full.kind;
    SCOPED_TRACE(std::to_string(int(kind)) + ", " + std::to_string(full.width) + " wide");
    const char* const extensions[] = {"", ".bmp", ".jpg", ".png", ".gif", ".webp", ".tif"};
    const std::string target = dir.file(std::string("p") + extensions[int(kind)]);
    TBitmap noisy;  // large enough to pass the limit in every format
    RgbImage img = varied_picture(full.width, full.height);
    for (size_t i = 0; i < img.rgb.size(); ++i) img.rgb[i] ^= uint8_t(i * 2654435761u >> 24);
    set_bitmap_rgb(noisy, img);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = full.limit;
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    expect_failed_save_changes_nothing(dir, target, noisy, kind, failure_cause::disk_full);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
  }
}

TEST(PictureFile, SaveIntoReadOnlyFolderFailsCleanly) {
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
  ScratchDir dir;
  make_files(dir);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  TBitmap b;
  set_bitmap_rgb(b, varied_picture(29, 17));
  expect_failed_save_changes_nothing(dir, dir.file("p.bmp"), b, PictureKind::bmp, failure_cause::access_denied);
  ::chmod(dir.path().c_str(), 0755);
}
