// What Windows reads from the program's file: the manifest (visual styles, per-monitor
// DPI awareness, long paths), the version information and the icon at every size the
// shell asks for. The test programs carry the same resources as the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ondrelle_version.h"

namespace {

// Returns the resource's bytes as they are stored, so text resources such as the manifest can be
// searched with find; an empty string stands for both a missing resource and one that could not be
// locked.
std::string resource_text(LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(nullptr, name, type);
  if (!found) return {};
  const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
  return data ? std::string(data, SizeofResource(nullptr, found)) : std::string();
}

TEST(resources, manifest_asks_for_visual_styles_per_monitor_dpi_and_long_paths) {
  // Type 24 is RT_MANIFEST and id 1 is the manifest the loader applies to a program's own process.
  const std::string manifest = resource_text(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_FALSE(manifest.empty());
  for (const char* part : {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", ">PerMonitorV2, PerMonitor<",
                           ">true/pm<", "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<"})
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  // The system read it: the process is aware of each monitor's DPI.
  EXPECT_TRUE(AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
              AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE));
}

TEST(resources, version_information_names_the_program) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, info.data()));
  auto text = [&](const wchar_t* key) {
    void* value = nullptr;
    UINT length = 0;
    // The string table is keyed by language and code page, so a resource built under another key
    // makes every lookup return empty, and each check below then fails.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040C04B0\\") + key;
    return VerQueryValueW(info.data(), path.c_str(), &value, &length) && value ? std::wstring(static_cast<wchar_t*>(value))
                                                                               : std::wstring();
  };
  EXPECT_EQ(text(L"ProductName"), L"Ondrelle");
  EXPECT_EQ(text(L"FileDescription"), L"Ondrelle, visionneuse et retouche d’images");
  EXPECT_EQ(text(L"ProductVersion"), ONDRELLE_VERSION_WIDE);
  EXPECT_EQ(text(L"FileVersion"), ONDRELLE_VERSION_WIDE);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root path "\\" gives the fixed block; its signature must match before its version fields
  // are trusted.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, ONDRELLE_VERSION_MS);
  EXPECT_EQ(fixed->dwProductVersionMS, ONDRELLE_VERSION_MS);
}

TEST(resources, icon_at_every_size_the_shell_asks_for) {
  for (int size : {16, 20, 24, 32, 40, 48, 64, 96, 128, 256}) {
    // The group's own entry of exactly that size, in full colour.
    HRSRC group = FindResourceW(nullptr, L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    auto* dir = static_cast<BYTE*>(LockResource(LoadResource(nullptr, group)));
    // The lookup returns the closest entry, not only an exact one, so the bitmap's width and
    // height are checked afterwards to catch a size missing from the group.
    const int id = LookupIconIdFromDirectoryEx(dir, TRUE, size, size, LR_DEFAULTCOLOR);
    HRSRC icon = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));  // RT_ICON
    ASSERT_NE(icon, nullptr) << size;
    // 0x00030000 is the icon format version this call requires.
    HICON h = CreateIconFromResourceEx(static_cast<BYTE*>(LockResource(LoadResource(nullptr, icon))),
                                       SizeofResource(nullptr, icon), TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
    ASSERT_NE(h, nullptr) << size;
    ICONINFO info{};
    // GetIconInfo hands back new colour and mask bitmaps that the caller owns, so both are deleted
    // at the end of each pass along with the icon.
    ASSERT_TRUE(GetIconInfo(h, &info)) << size;
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmHeight, size);
    EXPECT_EQ(colour.bmBitsPixel, 32) << size;
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(h);
  }
}

}  // namespace
