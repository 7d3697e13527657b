// What the program does with the first argument of its command line: the name a
// double-click on a picture passes on, or one typed in a console. Portable (no windows.h):
// the frame reads the argument and the current folder, this decides.
#pragma once
#include <string>
#include <string_view>

enum class Tstart_action {
  none,    // no argument: the program starts with its blank picture
  open,    // a name the program reads: `path` is opened
  refuse,  // a name it does not read: `path` is told as a file of a format not read
};

struct Tstart_argument {
  Tstart_action action;
  std::wstring path;  // absolute, with "\" between its parts; empty for none
};

// The argument is taken whatever its case, as the opener takes names: a name containing one
// of the extensions the program opens (picture_kind_for_open) opens, any other is refused.
// A relative name is first made absolute against `current_folder` (itself absolute), so
// the title shows where the picture is and the keys can go through its folder.
Tstart_argument start_argument(std::wstring_view argument, std::wstring_view current_folder);

// `path` made absolute against `current_folder` as the system does it for a file name:
//   "C:\a\b" and "\\server\share\a" stay as they are;
//   "\a" is taken from the root of the current folder's drive (or share);
//   "D:a" from the current folder when it is on D:, else from the root of D:;
//   any other name from the current folder.
// "/" counts as "\", repeated separators count once, "." parts are dropped and ".." parts
// remove the part before them but never go above the root. Names starting with "\\?\" or
// "\\.\" are the system's own and are left untouched.
std::wstring absolute_path(std::wstring_view path, std::wstring_view current_folder);
