// Picture files under Windows names with accents and other scripts: the UTF-8 paths the
// picture-file code takes must reach the file system as the same UTF-16 names.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/picture_codecs.h"
#include "image/picture_file.h"

namespace {

// A fresh folder under the temporary folder, its own name already outside ASCII.
class WideScratch {
 public:
  WideScratch() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    for (unsigned i = 0;; ++i) {
      path_ = std::wstring(temp) + L"ondrelle \u00E9t\u00E9 " + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i);
      if (CreateDirectoryW(path_.c_str(), nullptr)) break;
      if (i > 100) throw std::runtime_error("no scratch folder");
    }
  }
  ~WideScratch() {
    for (const std::wstring& name : entries()) {
      std::wstring p = file(name);
      SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(p.c_str());
    }
    RemoveDirectoryW(path_.c_str());
  }
  std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }
  std::vector<std::wstring> entries() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path_ + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      std::wstring n = fd.cFileName;
      if (n != L"." && n != L"..") names.push_back(n);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::wstring path_;
};

void fill_picture(TBitmap& b, int w, int h) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = uint8_t(x * 9);
      row[3 * x + 1] = uint8_t(y * 13);
      row[3 * x + 2] = uint8_t((x ^ y) * 5);
    }
  }
}

bool same_pixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
  return true;
}

std::vector<uint8_t> wide_file_bytes(const std::wstring& path) {
  std::vector<uint8_t> data;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return data;
  DWORD size = GetFileSize(h, nullptr), got = 0;
  data.resize(size);
  if (!ReadFile(h, data.data(), size, &got, nullptr)) got = 0;
  data.resize(got);
  CloseHandle(h);
  return data;
}

}  // namespace

// Windows file names are UTF-16 that need not be valid: an unpaired surrogate must come
// back from UTF-8 as it was, or the program would look for another file.
TEST(PictureFileUnicode, UnpairedSurrogatesSurviveTheRoundTripThroughUtf8) {
  const struct {
    std::wstring wide;
    const char* utf8;
  } cases[] = {
      {{L'a', wchar_t(0xD83D), L'b'}, "a\xED\xA0\xBD" "b"},              // first half, then no second
      {{L'a', wchar_t(0xDE00)}, "a\xED\xB8\x80"},                        // second half alone
      {{wchar_t(0xD83D)}, "\xED\xA0\xBD"},                               // first half at the end
      {{wchar_t(0xDE00), wchar_t(0xD83D)}, "\xED\xB8\x80\xED\xA0\xBD"},  // the halves in the wrong order
      {{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},           // a real pair: one character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wide_to_utf8(c.wide), c.utf8) << c.utf8;
    EXPECT_EQ(utf8_to_wide(c.utf8), c.wide) << c.utf8;
  }
}

TEST(PictureFileUnicode, SavesAndOpensUnderNamesInAnyScript) {
  WideScratch dir;
  TBitmap picture;
  fill_picture(picture, 23, 11);
  struct Case {
    std::wstring name;
    PictureKind kind;
  } cases[] = {
      {L"No\u00EBl \u00E0 l\u2019\u00E9t\u00E9.bmp", PictureKind::bmp},        // Noël à l’été
      {L"\u65E5\u672C\u8A9E\u306E\u5199\u771F.png", PictureKind::png},          // Japanese
      {L"\u03A9\u03BC\u03AD\u03B3\u03B1 \u0444\u043E\u0442\u043E.jpg", PictureKind::jpeg},  // Greek, Russian
      {L"emoji \U0001F600.bmp", PictureKind::bmp},                             // a surrogate pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wide_to_utf8(c.name));
    const std::wstring wide = dir.file(c.name);
    const std::string utf8 = wide_to_utf8(wide);
    ASSERT_NO_THROW(save_picture(utf8, picture, c.kind));
    // The file exists under exactly that UTF-16 name.
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
    TBitmap loaded;
    ASSERT_NO_THROW(load_picture(utf8, loaded, c.kind));
    EXPECT_EQ(loaded.Width(), 23);
    EXPECT_EQ(loaded.Height(), 11);
    if (c.kind != PictureKind::jpeg) EXPECT_TRUE(same_pixels(loaded, picture));
    // The name chooses the format once lowered, accents and all.
    EXPECT_EQ(picture_kind_for_save(lower_ascii(wide)), c.kind);
  }
  EXPECT_EQ(dir.entries().size(), 4u);  // no temporary left behind
}

TEST(PictureFileUnicode, ReplacingAnExistingFileLeavesOneFile) {
  WideScratch dir;
  const std::wstring wide = dir.file(L"\u00C9crit deux fois.png");
  TBitmap first, second;
  fill_picture(first, 10, 10);
  fill_picture(second, 31, 7);
  save_picture(wide_to_utf8(wide), first, PictureKind::png);
  save_picture(wide_to_utf8(wide), second, PictureKind::png);
  EXPECT_EQ(dir.entries(), std::vector<std::wstring>{L"\u00C9crit deux fois.png"});
  TBitmap loaded;
  load_picture(wide_to_utf8(wide), loaded);
  EXPECT_TRUE(same_pixels(loaded, second));
  // The bitmap's own methods take the same paths.
  const std::wstring bmp = dir.file(L"\u00E7a.bmp");
  second.SaveToFile(wide_to_utf8(bmp));
  TBitmap again;
  again.LoadFromFile(wide_to_utf8(bmp));
  EXPECT_TRUE(same_pixels(again, second));
}

TEST(PictureFileUnicode, FailuresLeaveFilesAndPictureAsTheyWere) {
  WideScratch dir;
  TBitmap picture;
  fill_picture(picture, 12, 9);
  const std::wstring wide = dir.file(L"d\u00E9j\u00E0 l\u00E0.bmp");
  save_picture(wide_to_utf8(wide), picture, PictureKind::bmp);
  const std::vector<uint8_t> before = wide_file_bytes(wide);
  ASSERT_FALSE(before.empty());

  // A picture too wide for JPEG: the coder fails after the temporary file was made.
  TBitmap wide_picture;
  wide_picture.SetSize(70000, 1);
  const std::wstring jpg = dir.file(L"tr\u00E8s large.jpg");
  EXPECT_THROW(save_picture(wide_to_utf8(jpg), wide_picture, PictureKind::jpeg), EBitmapError);
  // A read-only target cannot be replaced.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY);
  TBitmap other;
  fill_picture(other, 5, 5);
  EXPECT_THROW(save_picture(wide_to_utf8(wide), other, PictureKind::bmp), EBitmapError);
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(wide_file_bytes(wide), before);
  EXPECT_EQ(dir.entries(), std::vector<std::wstring>{L"d\u00E9j\u00E0 l\u00E0.bmp"});

  // Loading a missing file leaves the picture alone.
  TBitmap kept;
  fill_picture(kept, 7, 3);
  EXPECT_THROW(load_picture(wide_to_utf8(dir.file(L"absent \u00E9.png")), kept), EBitmapError);
  EXPECT_EQ(kept.Width(), 7);
  EXPECT_EQ(kept.ScanLine(2)[3 * 3], 3 * 9);  // blue of (3, 2)
}

namespace {

// Saves of other targets started while one save is writing, from inside its encoder.
std::vector<std::wstring> inner_targets;
void encoder_saving_others(const TBitmap& bitmap, FILE* out) {
  std::fputs("BM", out);
  std::fflush(out);
  for (const std::wstring& t : inner_targets) save_picture(wide_to_utf8(t), bitmap, PictureKind::bmp);
  std::rewind(out);
  encode_bmp(bitmap, out);
}

}  // namespace

// A save in progress keeps its temporary file through the other saves of its folder, which
// remove only what no save holds (what a killed save left); names that differ only by
// case are one file here.
TEST(PictureFileUnicode, SavesRunningTogetherKeepTheirTemporariesAndClearTheAbandoned) {
  WideScratch dir;
  TBitmap picture;
  fill_picture(picture, 9, 4);
  const std::wstring abandoned = dir.file(L"~ondrelle-0000abcd-00001234.tmp");
  HANDLE h = CreateFileW(abandoned.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  inner_targets = {dir.file(L"\u00E9t\u00E9.bmp"), dir.file(L"img1497306.bmp"), dir.file(L"IMG45999.bmp")};
  write_picture_file(wide_to_utf8(dir.file(L"img45999.bmp")), picture, encoder_saving_others);
  // Which spelling the one file keeps is the file system's choice.
  std::vector<std::wstring> names = dir.entries();
  for (std::wstring& n : names) n = lower_ascii(n);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"img1497306.bmp", L"img45999.bmp", L"\u00E9t\u00E9.bmp"}));
  for (const std::wstring& name : {L"img45999.bmp", L"img1497306.bmp", L"\u00E9t\u00E9.bmp"}) {
    TBitmap again;
    load_picture(wide_to_utf8(dir.file(name)), again);
    EXPECT_TRUE(same_pixels(again, picture));
  }
}
