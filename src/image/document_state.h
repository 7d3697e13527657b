// The pure pieces of the document state: the undo snapshot, the window title and what
// a save writes where.
#pragma once
#include <string>
#include <string_view>
#include "TBitmap.h"
#include "image/picture_info.h"

// snapshot := an exact copy of the picture (size and pixels), both 24 bits per pixel
// afterwards. The snapshot's memory is reused while the picture keeps its size, so an
// effect pays one copy of the pixels and no allocation.
void take_snapshot(TBitmap& picture, TBitmap& snapshot);
// picture := the snapshot again, size included; the snapshot is left as it was.
void restore_snapshot(TBitmap& picture, const TBitmap& snapshot);

// The frame's title for a file: "Ondrelle", a space and the path; "Ondrelle" alone for a
// picture that belongs to no file. A title holds at most
// title_capacity characters; a longer one keeps the end of the path (the file's own
// name) behind "...", never starting inside a UTF-16 surrogate pair.
constexpr size_t title_capacity = 1024;
std::wstring title_for_file(const std::wstring& path);


// What a file holds that saving the picture over it would not keep: every file the
// program writes is one opaque picture of 8 bits a sample.
struct picture_losses {
  int frames = 1;               // an animation of that many pictures
  int pages = 1;                // that many pages
  bool transparency = false;
  int bits_per_sample = 8;      // samples of more than 8 bits
  bool any() const { return frames > 1 || pages > 1 || transparency || bits_per_sample > 8; }
};
picture_losses overwrite_losses(const picture_info& file);

// How the picture is saved to `target`. Over the file the picture belongs to (`file`,
// whose content `file_holds` describes), the file's own format is written, whatever its
// name says, and what it holds beyond the saved picture is to be asked about first. Any
// other name gets the format of the last extension in it and no question. Both names
// are lower-cased.
struct save_plan {
  PictureKind kind = PictureKind::none;  // none: a name the program does not write
  picture_losses losses;                 // asked about when any
};
save_plan plan_save(std::wstring_view target, std::wstring_view file, const picture_info& file_holds);

// What the file holds once the picture was saved there as `written`: the picture's
// metadata, in that format, and nothing a question would be needed for. The file the
// picture was read from stays named (`file`).
picture_info after_saving(const picture_info& before, PictureKind written);
