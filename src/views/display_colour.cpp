#include "views/display_colour.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "image/colour_profile.h"
#include "image/document.h"

namespace {

struct Display {
  uint64_t generation = ~uint64_t(0);
  HMONITOR monitor = nullptr;
  bool monitor_known = false;
  std::vector<uint8_t> monitor_icc;
  // The description the conversion was made for: the conversion serves every change of the
  // picture's pixels that keeps it.
  bool conversion_made = false;
  std::vector<uint8_t> icc, exif;
  bool png_srgb = false, png_has_chrm = false;
  uint32_t png_gamma = 0;
  uint32_t png_chrm[8] = {};
  colour_conversion conversion;
  TBitmap copy;
  bool converted = false;
  uint64_t conversions = 0;

  bool same_description(const picture_metadata& m) const {
    return conversion_made && icc == m.icc && exif == m.exif && png_srgb == m.png_srgb && png_gamma == m.png_gamma &&
           png_has_chrm == m.png_has_chrm && std::equal(png_chrm, png_chrm + 8, m.png_chrm);
  }
  void keep_description(const picture_metadata& m) {
    icc = m.icc;
    exif = m.exif;
    png_srgb = m.png_srgb;
    png_gamma = m.png_gamma;
    png_has_chrm = m.png_has_chrm;
    std::copy(m.png_chrm, m.png_chrm + 8, png_chrm);
    conversion_made = true;
  }
};

Display& display() {
  static Display d;
  return d;
}

// Larger than any monitor profile; a file beyond it is not read.
constexpr long max_profile_bytes = 16L << 20;

std::vector<uint8_t> read_profile_file(const wchar_t* path) {
  std::vector<uint8_t> bytes;
  FILE* f = _wfopen(path, L"rb");
  if (!f) return bytes;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0 && size <= max_profile_bytes && std::fseek(f, 0, SEEK_SET) == 0) {
      bytes.resize(size_t(size));
      if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    }
  }
  std::fclose(f);
  return bytes;
}

}  // namespace

std::vector<uint8_t> monitor_profile(HWND window) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return {};
  HDC dc = CreateDCW(L"DISPLAY", info.szDevice, nullptr, nullptr);
  if (!dc) return {};
  wchar_t path[MAX_PATH + 1] = {};
  DWORD size = MAX_PATH;
  const BOOL found = GetICMProfileW(dc, &size, path);
  DeleteDC(dc);
  return found ? read_profile_file(path) : std::vector<uint8_t>();
}

void forget_monitor_profile() {
  Display& d = display();
  d.monitor_known = false;
  d.generation = ~uint64_t(0);
}

bool display_monitor_changed(HWND view) {
  const Display& d = display();
  return d.monitor_known && MonitorFromWindow(view, MONITOR_DEFAULTTONEAREST) != d.monitor;
}

bool display_is_converted() { return display().converted; }
uint64_t display_conversions() { return display().conversions; }

const TBitmap& displayed_picture(HWND view) {
  Display& d = display();
  const TBitmap& picture = *image_bitmap;
  const HMONITOR monitor = MonitorFromWindow(view, MONITOR_DEFAULTTONEAREST);
  if (!d.monitor_known || monitor != d.monitor) {
    d.monitor = monitor;
    d.monitor_icc = monitor_profile(view);
    d.monitor_known = true;
    d.conversion_made = false;
    d.generation = ~uint64_t(0);
  }
  const picture_metadata& description = document_source.metadata;
  if (!d.same_description(description)) {
    d.conversion = make_colour_conversion(description, d.monitor_icc);
    d.keep_description(description);
    d.generation = ~uint64_t(0);
  }
  if (d.conversion.empty()) {
    d.converted = false;
    if (d.copy.Width() > 0) {
      TBitmap none;  // the last copy's memory goes back
      d.copy.Swap(none);
    }
    return picture;
  }
  if (d.generation != picture_generation) {
    try {
      d.conversion.convert(picture, d.copy);
      d.converted = true;
      ++d.conversions;
    } catch (...) {
      // Without the memory for a copy the picture is shown as stored.
      d.converted = false;
    }
    d.generation = picture_generation;
  }
  return d.converted ? d.copy : picture;
}
