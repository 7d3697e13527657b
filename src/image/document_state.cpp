#include "image/document_state.h"

#include "image/picture_file.h"

void take_snapshot(TBitmap& picture, TBitmap& snapshot) {
  // An effect works on 24-bit pixels, so the picture takes that form here, before the
  // copy, and the snapshot is already what the effect starts from.
  if (picture.PixelFormat() != pf24bit) picture.SetPixelFormat(pf24bit);
  snapshot.Assign(picture);
}

void restore_snapshot(TBitmap& picture, const TBitmap& snapshot) { picture.Assign(snapshot); }

std::wstring title_for_file(const std::wstring& path) {
  if (path.empty()) return L"Ondrelle";
  static const std::wstring prefix = L"Ondrelle ";
  if (prefix.size() + path.size() <= title_capacity) return prefix + path;
  static const std::wstring cut = L"...";
  size_t start = path.size() - (title_capacity - prefix.size() - cut.size());
  if (path[start] >= 0xDC00 && path[start] <= 0xDFFF) ++start;  // a pair's second half
  return prefix + cut + path.substr(start);
}

picture_losses overwrite_losses(const picture_info& file) {
  picture_losses lost;
  lost.frames = file.frames > 1 ? file.frames : 1;
  lost.pages = file.pages > 1 ? file.pages : 1;
  lost.transparency = file.has_alpha;
  lost.bits_per_sample = file.bits_per_sample > 8 ? file.bits_per_sample : 8;
  return lost;
}

save_plan plan_save(std::wstring_view target, std::wstring_view file, const picture_info& file_holds) {
  save_plan plan;
  if (!file.empty() && target == file && file_holds.kind != PictureKind::none) {
    plan.kind = file_holds.kind;
    plan.losses = overwrite_losses(file_holds);
  } else {
    plan.kind = picture_kind_for_save(target);
  }
  return plan;
}

picture_info after_saving(const picture_info& before, PictureKind written) {
  // The metadata, and the file the picture was first read from, stay the picture's.
  picture_info now = before;
  now.kind = written;
  now.has_alpha = false;
  now.frames = now.pages = 1;
  now.bits_per_sample = 8;
  // A JPEG is always coded with loss; a WebP is when the picture has many colours, and
  // is counted so here without looking.
  now.lossless = written != PictureKind::jpeg && written != PictureKind::webp;
  return now;
}
