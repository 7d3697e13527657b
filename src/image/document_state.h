// The pure pieces of the document state: the undo snapshot and the window title.
#pragma once
#include <string>
#include "TBitmap.h"

// snapshot := an exact copy of the picture (size and pixels), both 24 bits per pixel
// afterwards. The snapshot's memory is reused while the picture keeps its size, so an
// effect pays one copy of the pixels and no allocation.
void take_snapshot(TBitmap& picture, TBitmap& snapshot);
// picture := the snapshot again, size included; the snapshot is left as it was.
void restore_snapshot(TBitmap& picture, const TBitmap& snapshot);

// The frame's title for a file: "Ondrelle", a space and the path. A title holds at most
// title_capacity characters; a longer one keeps the end of the path (the file's own
// name) behind "...", never starting inside a UTF-16 surrogate pair.
constexpr size_t title_capacity = 1024;
std::wstring title_for_file(const std::wstring& path);

