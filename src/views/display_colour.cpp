#include "views/display_colour.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "image/colour_profile.h"
#include "image/document.h"
#include "views/view_scaling.h"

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
  uint64_t conversion_serial = 0;  // counts the conversions made, so a kept result knows its own
  TBitmap copy;
  bool copy_made = false;  // copy holds the picture of `generation`, converted
  bool converted = false;
  uint64_t conversions = 0;
  // The visible part last converted, and what it was made from.
  std::vector<uint32_t> part;
  const TBitmap* part_picture = nullptr;
  uint64_t part_generation = 0, part_serial = 0;
  view_rect64 part_image;
  view_box part_visible;
  bool part_valid = false;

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

namespace {

// The conversion for the current picture on the view's monitor, made again when either
// changed. Without one, the memory of earlier results goes back.
Display& refreshed(HWND view) {
  Display& d = display();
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
    ++d.conversion_serial;
    d.keep_description(description);
    d.generation = ~uint64_t(0);
  }
  if (d.conversion.empty()) {
    d.converted = false;
    d.part_valid = false;
    if (d.copy.Width() > 0) {
      TBitmap none;  // the last copy's memory goes back
      d.copy.Swap(none);
    }
    d.copy_made = false;
    std::vector<uint32_t>().swap(d.part);
  }
  return d;
}

}  // namespace

shown_part converted_visible_part(HWND view, const view_rect64& image, const view_box& visible) {
  Display& d = refreshed(view);
  if (d.conversion.empty()) return {};
  d.converted = true;
  // The whole copy of an earlier state is of no further use.
  if (d.copy.Width() > 0 && d.generation != picture_generation) {
    TBitmap none;
    d.copy.Swap(none);
    d.copy_made = false;
    d.generation = ~uint64_t(0);
  }
  const TBitmap& picture = *image_bitmap;
  const int vw = visible.right - visible.left, vh = visible.bottom - visible.top;
  if (vw <= 0 || vh <= 0) return {true, nullptr};
  if (!d.part_valid || d.part_picture != &picture || d.part_generation != picture_generation ||
      d.part_serial != d.conversion_serial || !(d.part_image == image) || !(d.part_visible == visible)) {
    d.part_valid = false;
    try {
      if (d.part.size() < size_t(vw) * size_t(vh)) d.part.resize(size_t(vw) * size_t(vh));
    } catch (const std::bad_alloc&) {
      std::vector<uint32_t>().swap(d.part);
      d.converted = false;
      return {};  // shown as stored
    }
    if (!scale_nearest(picture, image, visible, d.part.data())) {
      d.converted = false;
      return {};
    }
    d.conversion.convert_pixels32(d.part.data(), vw, vh);
    ++d.conversions;
    d.part_valid = true;
    d.part_picture = &picture;
    d.part_generation = picture_generation;
    d.part_serial = d.conversion_serial;
    d.part_image = image;
    d.part_visible = visible;
  }
  return {true, d.part.data()};
}

const TBitmap& displayed_picture(HWND view) {
  Display& d = refreshed(view);
  const TBitmap& picture = *image_bitmap;
  if (d.conversion.empty()) return picture;
  if (d.generation != picture_generation) {
    try {
      d.conversion.convert(picture, d.copy);
      d.copy_made = true;
      ++d.conversions;
    } catch (...) {
      // Without the memory for a copy the picture is shown as stored.
      d.copy_made = false;
    }
    d.generation = picture_generation;
  }
  d.converted = d.copy_made;
  return d.copy_made ? d.copy : picture;
}
