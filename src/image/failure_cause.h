// Why a command failed, in terms the user can act on. The picture-file code gives the
// causes of its own failures; the frame tells every cause in words (frame/messages.h).
#pragma once

enum class failure_cause {
  // files
  disk_full,
  access_denied,
  folder_missing,
  file_missing,
  name_too_long,
  is_folder,             // a folder where a file was expected
  format_not_read,
  format_not_written,
  damaged,               // not a picture this program can read, or a broken one
  too_large,             // beyond what the program accepts
  too_large_for_format,  // beyond what the chosen format can hold
  read_failed,
  write_failed,
  out_of_memory,
  // printing
  no_printer,
  print_refused,
  // clipboard
  clipboard_busy,
  pasted_bitmap_unreadable,
  // the user asked for something else before it ended: stopped, and told to no one
  cancelled,
  // anything the program did not foresee
  unexpected,
};
