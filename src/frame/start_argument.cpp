/*
 * Turns the program's first argument into an action and an absolute path. absolute_path chooses
 * the base from the name's form (system prefix, drive, share, root-relative or relative) and joins
 * it. normalised then keeps the root that root_length measures, drops empty and "." parts, lets
 * ".." remove the part kept before it, and rejoins with backslashes. start_argument asks
 * picture_kind_for_open about the lower-case path to choose open or refuse.
 */
#include "frame/start_argument.h"

#include <vector>

#include "image/picture_file.h"

namespace {

bool separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool drive_letter(std::wstring_view p) {
  return p.size() >= 2 && p[1] == L':' && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'));
}

wchar_t upper(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

// The part of an absolute path that ".." never removes: "C:" for a drive, "\\server\share"
// for a share (as far as the path holds of it). The parts after it follow.
size_t root_length(std::wstring_view p) {
  if (drive_letter(p)) return 2;
  // A share's root takes two parts: for "\\srv\sh\a" the loop stops at 8, giving "\\srv\sh".
  if (p.size() >= 2 && separator(p[0]) && separator(p[1])) {
    size_t i = 2;
    for (int part = 0; part < 2; ++part) {
      while (i < p.size() && separator(p[i])) ++i;
      while (i < p.size() && !separator(p[i])) ++i;
    }
    return i;
  }
  return 0;
}

// An absolute path with its separators, "." and ".." parts resolved.
std::wstring normalised(std::wstring_view p) {
  const size_t root = root_length(p);
  std::wstring out;
  // The root's separators become backslashes, so "//srv/sh" yields "\\srv\sh".
  for (size_t i = 0; i < root; ++i) out += separator(p[i]) ? L'\\' : p[i];
  std::vector<std::wstring_view> parts;
  size_t i = root;
  while (i < p.size()) {
    while (i < p.size() && separator(p[i])) ++i;
    const size_t start = i;
    while (i < p.size() && !separator(p[i])) ++i;
    const std::wstring_view part = p.substr(start, i - start);
    // Empty parts come from repeated or trailing separators.
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      // A ".." with nothing left to remove is dropped, so the path never climbs above the root.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  // A bare root gets its backslash: "C:" becomes "C:\".
  if (parts.empty()) return out + L'\\';
  for (std::wstring_view part : parts) {
    out += L'\\';
    out += part;
  }
  return out;
}

}  // namespace

std::wstring absolute_path(std::wstring_view path, std::wstring_view current_folder) {
  if (path.size() >= 4 && separator(path[0]) && separator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
      separator(path[3]))
    return std::wstring(path);
  if (drive_letter(path)) {
    if (path.size() > 2 && separator(path[2])) return normalised(path);
    // "D:name": the current folder of that drive is known only for the current drive.
    std::wstring base;
    // Compared in upper case, so "d:a" takes "D:\x" as its base.
    if (drive_letter(current_folder) && upper(current_folder[0]) == upper(path[0]))
      base = std::wstring(current_folder);
    else
      base = std::wstring(path.substr(0, 2)) + L'\\';
    // The doubled backslash this can make is merged by normalised.
    return normalised(base + L'\\' + std::wstring(path.substr(2)));
  }
  if (!path.empty() && separator(path[0])) {
    if (path.size() >= 2 && separator(path[1])) return normalised(path);  // a share
    // "\a" against "C:\x" becomes "C:\a".
    return normalised(std::wstring(current_folder.substr(0, root_length(current_folder))) + std::wstring(path));
  }
  return normalised(std::wstring(current_folder) + L'\\' + std::wstring(path));
}

Tstart_argument start_argument(std::wstring_view argument, std::wstring_view current_folder) {
  if (argument.empty()) return {Tstart_action::none, {}};
  std::wstring path = absolute_path(argument, current_folder);
  const bool read = picture_kind_for_open(lower_ascii(path)) != PictureKind::none;
  return {read ? Tstart_action::open : Tstart_action::refuse, std::move(path)};
}
