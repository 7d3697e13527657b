#include "image/document_state.h"

void take_snapshot(TBitmap& picture, TBitmap& snapshot) {
  // An effect works on 24-bit pixels, so the picture takes that form here, before the
  // copy, and the snapshot is already what the effect starts from.
  if (picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);
  snapshot.Assign(picture);
}

void restore_snapshot(TBitmap& picture, const TBitmap& snapshot) { picture.Assign(snapshot); }

std::wstring title_for_file(const std::wstring& path) {
  static const std::wstring prefix = L"Ondrelle ";
  if (prefix.size() + path.size() <= title_capacity) return prefix + path;
  static const std::wstring cut = L"...";
  size_t start = path.size() - (title_capacity - prefix.size() - cut.size());
  if (path[start] >= 0xDC00 && path[start] <= 0xDFFF) ++start;  // a pair's second half
  return prefix + cut + path.substr(start);
}
