// The frame's open and save commands. The format is chosen by the lower-cased name alone;
// reading and writing are the picture-file code's (image/picture_file.h).
#include <cwchar>
#include <string>

#include "frame/U_tavelle.h"
#include "image/document.h"
#include "image/document_commands.h"
#include "image/picture_file.h"
#include "image/u_file_select.h"

namespace {

constexpr size_t name_buffer_size = 1025;  // 1024 characters and the NUL

// The wait cursor for the length of one save; the previous cursor comes back after.
class wait_cursor {
 public:
  wait_cursor() : kept_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~wait_cursor() { SetCursor(kept_); }
  wait_cursor(const wait_cursor&) = delete;
  wait_cursor& operator=(const wait_cursor&) = delete;

 private:
  HCURSOR kept_;
};

}  // namespace

void Twindow_Main::Lecture_d_une_image() {
  zoom_coefficient = 0.5;
  wchar_t file[name_buffer_size] = L"";
  wchar_t directory[name_buffer_size] = L"";
  if (file_select_open(hwindow, file, directory, open_filter_list, L"jpg", false, 1024))
    Ouverture_d_une_image(file);
}

void Twindow_Main::Ouverture_d_une_image(const wchar_t* pc_ce_fichier) {
  delete rotation_source_bitmap;
  rotation_source_bitmap = nullptr;
  // The lowered name is what is opened and what the title and current_file_name show.
  const std::wstring path = lower_ascii(pc_ce_fichier ? pc_ce_fichier : L"");
  const PictureKind kind = picture_kind_for_open(path);
  if (kind != PictureKind::none) {
    // The file is read into a bitmap of its own and taken only once it decoded whole,
    // so a file that fails (BMP as well) leaves the picture, its format, the title and
    // the file name exactly as they were.
    try {
      TBitmap loaded;
      load_picture(wide_to_utf8(path), loaded, kind);
      if (!image_bitmap) image_bitmap = new TBitmap;
      image_bitmap->Swap(loaded);
      Attribuer_ce_fichier(path.c_str());
    } catch (...) {
    }
  }
  invalidate_picture_views();
}

void Twindow_Main::Enregistrer() {
  if (current_file_name.empty()) {
    Enregistrer_sous();
    return;
  }
  const std::wstring name = current_file_name;  // saving records the name again
  Enregistrer_ce_fichier(name.c_str());
}

void Twindow_Main::Enregistrer_sous() {
  wchar_t file[name_buffer_size] = L"";
  wcsncat(file, current_file_name.c_str(), name_buffer_size - 1);
  wchar_t directory[name_buffer_size] = L"";
  if (file_select_save(hwindow, file, directory, save_filter_list, L".bmp")) Enregistrer_ce_fichier(file);
}

void Twindow_Main::Enregistrer_ce_fichier(const wchar_t* pc_ce_fichier) {
  wait_cursor busy;
  const std::wstring path = lower_ascii(pc_ce_fichier ? pc_ce_fichier : L"");
  const PictureKind kind = picture_kind_for_save(path);
  if (kind == PictureKind::none || !image_bitmap) return;
  // The file is written beside the target and put in its place only when complete, so a
  // failed save leaves any earlier file whole; the title changes on success only.
  try {
    save_picture(wide_to_utf8(path), *image_bitmap, kind);
    Attribuer_ce_fichier(path.c_str());
  } catch (...) {
  }
}
