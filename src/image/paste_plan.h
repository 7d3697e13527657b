// What a paste does with what the clipboard offers, decided without the clipboard: the
// frame reads the offer while the clipboard is open, then follows the plan with it closed.
// Portable.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "image/TBitmap.h"
#include "image/failure_cause.h"

// What the clipboard held when it was read.
struct paste_offer {
  bool opened = false;  // false: another program holds the clipboard
  bool data_object = false;
  std::vector<std::wstring> files;  // a data object's file list, names lowered
  std::unique_ptr<TBitmap> bitmap;  // or a bitmap, when there is no data object
  bool bitmap_unreadable = false;   // a bitmap was there but is empty or broken
  bool out_of_memory = false;
};

// The longest file name a paste opens; a longer one is refused whole, since a shortened
// one could name another file.
constexpr size_t longest_pasted_name = 1024;

enum class paste_way {
  tell,         // nothing changes; the cause is told
  take_bitmap,  // the bitmap becomes the picture
  open_files,   // the files are opened in their order, those refused told together
  beep,         // nothing that can be pasted
};
struct paste_plan {
  paste_way way = paste_way::beep;
  failure_cause cause = failure_cause::unexpected;  // for tell
  // Whether the question before a changed picture is dropped comes first: only a paste
  // that brings another picture asks. Annuler then leaves everything as it was; past it,
  // every way but tell shows the picture at the starting zoom.
  bool asks = false;
};
paste_plan plan_paste(const paste_offer& offer);

// Why a pasted file name is not even tried (name_too_long, or format_not_read for a name
// that carries none of the opened formats' extensions); false when it is to be opened.
bool pasted_file_refused(const std::wstring& lowered, failure_cause& cause);
