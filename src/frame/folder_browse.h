// Going from picture to picture through the current file's folder: the keys, the order
// the files are shown in, and which files to try for each key. Portable (no windows.h):
// the frame lists the folder and opens; these decide.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "image/picture_info.h"

enum class Tbrowse_key { none, next, previous, first, last };

// Virtual-key codes of WM_KEYDOWN: Page Down and Right go to the next picture, Page Up
// and Left to the previous one, Home and End to the first and the last. None of them
// types a character, so they never reach the character commands.
Tbrowse_key browse_key(unsigned virtual_key);

// The order of a folder's file names as people see it listed: letters without regard to
// case, and runs of digits compared as numbers ("img2" before "img10", "a7" equal in
// rank to "a007" and placed before it). Names that compare equal that way still get a
// fixed order, so sorting never depends on the listing's own order.
bool natural_less(std::wstring_view a, std::wstring_view b);

// The format a file name stands for by its last extension alone (any case), from the
// table of the formats the program opens: "img4.jpg.txt" is a text file, not a JPEG. A
// folder part of the path is left aside. Kind none when the last extension is none of
// them, or the name has none.
PictureKind picture_kind_of_name(std::wstring_view name);

// A dialog's filter list (description and pattern pairs, each ended by a NUL, the whole
// by a second NUL) with « Toutes les images » added just before its last entry ("Tous les
// fichiers"): every extension the program opens, in the order of its table.
std::wstring with_all_pictures_filter(std::wstring_view filter_list);

// The names among `names` that the program opens by their last extension, in natural
// order.
std::vector<std::wstring> browsable_pictures(std::vector<std::wstring> names);

// The positions in `sorted` to try, best first, when `key` is pressed while `current`
// (a bare name, any case) is shown: each other file at most once, wrapping round at the
// ends. Next and previous start beside the current file (or beside where it would sort,
// when it is not in the list); first and last start at an end and stop before reaching
// the current file, which is then already the right one. A file that fails to open is
// passed over by trying the next position.
std::vector<size_t> browse_candidates(const std::vector<std::wstring>& sorted, std::wstring_view current,
                                      Tbrowse_key key);

// The folder part of a path (up to its last "\" or "/", without it) and the name after.
std::wstring_view folder_of(std::wstring_view path);
std::wstring_view name_of(std::wstring_view path);
