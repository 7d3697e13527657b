// A disk that fails, in the .exe's own file layer: run under wine with a stand-in for it
// (disk_full_shim, loaded by this test's environment). On a full disk a write that meets
// the end of the room is cut short and the next one fails with ENOSPC: every format must
// tell the disk is full and leave no temporary file behind. A file the disk cannot read
// is told as such, not as a damaged picture.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/messages.h"
#include "image/picture_file.h"

namespace {

std::vector<std::wstring> names_in(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring n = found.cFileName;
    if (n != L"." && n != L"..") names.push_back(n);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(DiskFull, EveryFormatTellsTheDiskIsFull) {
  const char* room = std::getenv("ONDRELLE_FULL_BYTES");
  if (!room || !std::getenv("ONDRELLE_FULL_NAME")) GTEST_SKIP() << "needs the full-disk stand-in (ctest -R disk_full_saves)";
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"ondrelle-full-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  // Noise: every format's file is far larger than the room left.
  TBitmap noisy;
  noisy.SetPixelFormat(pf24bit);
  noisy.SetSize(300, 200);
  uint32_t seed = 12345;
  for (int y = 0; y < noisy.Height(); ++y) {
    uint8_t* row = noisy.ScanLine(y);
    for (int x = 0; x < 3 * noisy.Width(); ++x) row[x] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  }
  const struct {
    const wchar_t* name;
    PictureKind kind;
  } cases[] = {{L"p.bmp", PictureKind::bmp}, {L"p.jpg", PictureKind::jpeg}, {L"p.png", PictureKind::png},
               {L"p.gif", PictureKind::gif}, {L"p.webp", PictureKind::webp}, {L"p.tif", PictureKind::tiff}};
  for (const auto& c : cases) {
    SCOPED_TRACE(wide_to_utf8(c.name));
    try {
      save_picture(wide_to_utf8(folder + L"\\" + c.name), noisy, c.kind);
      ADD_FAILURE() << "saved";
    } catch (const EBitmapError& e) {
      EXPECT_EQ(failure_text(failed_command::save, picture_failure_cause(e), c.name),
                L"Impossible d'enregistrer « " + std::wstring(c.name) + L" » : le disque est plein.")
          << e.what();
    }
    EXPECT_TRUE(names_in(folder).empty()) << "a temporary file was left";
  }
  RemoveDirectoryW(folder.c_str());
}

TEST(DiskFull, AFileTheDiskCannotReadIsToldSo) {
  if (!std::getenv("ONDRELLE_UNREADABLE_NAME")) GTEST_SKIP() << "needs the failing-disk stand-in (ctest -R disk_full_saves)";
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"ondrelle-unreadable-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  TBitmap small;
  small.SetPixelFormat(pf24bit);
  small.SetSize(4, 3);
  for (const auto& [name, kind] : {std::pair{L"unreadable.png", PictureKind::png}, std::pair{L"unreadable.bmp", PictureKind::bmp}}) {
    SCOPED_TRACE(wide_to_utf8(name));
    const std::string path = wide_to_utf8(folder + L"\\" + name);
    save_picture(path, small, kind);
    TBitmap b;
    try {
      load_picture(path, b);
      ADD_FAILURE() << "opened";
    } catch (const EBitmapError& e) {
      EXPECT_EQ(failure_text(failed_command::open, picture_failure_cause(e), name),
                L"Impossible d'ouvrir « " + std::wstring(name) + L" » : le fichier n'a pas pu être lu.")
          << e.what();
    }
    DeleteFileW((folder + L"\\" + name).c_str());
  }
  RemoveDirectoryW(folder.c_str());
}
