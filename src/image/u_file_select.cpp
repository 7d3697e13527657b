/*
 * Wraps the system's open and save dialogs. Each entry point copies the initial directory into a
 * local buffer and builds a zeroed dialog record through dialog_record. It then sets its own
 * buffer limits and flags before calling the dialog. The two filter lists are what callers pass as
 * filter_list.
 */
#include "image/u_file_select.h"

#include <commdlg.h>
#include <cwchar>

#include "framework/system_libraries.h"

const wchar_t save_filter_list[] =
    L"Fichier image Bmp (*.bmp)\0*.bmp\0"
    L"Fichiers image Jpeg (*.jpg)\0*.jpg\0"
    L"Fichier image Gif (*.gif)\0*.gif\0"
    L"Fichier image Png (*.png)\0*.png\0"
    L"Fichier image WebP (*.webp)\0*.webp\0"
    L"Fichier image Tiff (*.tif;*.tiff)\0*.tif;*.tiff\0"
    L"Fichier image JPEG XL (*.jxl)\0*.jxl\0"
    L"Tous les fichiers (*.*)\0*.*\0";  // the literal's own NUL ends the list

// Laid out like the save list; .jpg and .jpeg are separate entries, and only this list offers HEIC
// and AVIF.
const wchar_t open_filter_list[] =
    L"Fichier image Jpg   (*.jpg)\0*.jpg\0"
    L"Fichier image Jpeg  (*.jpeg)\0*.jpeg\0"
    L"Fichier image Bmp   (*.bmp)\0*.bmp\0"
    L"Fichier image Gif   (*.gif)\0*.gif\0"
    L"Fichier image Png   (*.png)\0*.png\0"
    L"Fichier image WebP (*.webp)\0*.webp\0"
    L"Fichier image Tiff (*.tif;*.tiff)\0*.tif;*.tiff\0"
    L"Fichier image HEIC (*.heic;*.heif)\0*.heic;*.heif\0"
    L"Fichier image AVIF (*.avif)\0*.avif\0"
    L"Fichier image JPEG XL (*.jxl)\0*.jxl\0"
    L"Tous les fichiers   (*.*)\0*.*\0";

namespace {

constexpr size_t name_buffer_size = 1025;  // 1024 characters and the NUL

// The build stops if the record's layout is not the 152 bytes this code expects.
static_assert(sizeof(OPENFILENAMEW) == 152, "the dialog record of 64-bit Windows");

// The fields both dialogs share; the rest stays zero.
OPENFILENAMEW dialog_record(HWND owner, wchar_t* file_buffer, const wchar_t* directory,
                            const wchar_t* filter_list, const wchar_t* default_extension) {
  OPENFILENAMEW record{};
  record.lStructSize = sizeof(OPENFILENAMEW);
  record.hwndOwner = owner;
  record.hInstance = GetModuleHandleW(nullptr);
  record.lpstrFilter = filter_list;
  record.lpstrFile = file_buffer;
  record.lpstrInitialDir = directory;
  record.Flags = OFN_EXPLORER;
  record.lpstrDefExt = default_extension;
  return record;
}

// The routine's own copy of the initial directory, cut to the buffer.
void copy_directory(wchar_t (&directory)[name_buffer_size], const wchar_t* initial_directory) {
  // A null initial directory leaves an empty string, and a longer one is cut at 1024 characters,
  // with wcsncat adding the NUL inside the 1025.
  directory[0] = 0;
  if (initial_directory) wcsncat(directory, initial_directory, name_buffer_size - 1);
}

}  // namespace

bool file_select_save(HWND owner, wchar_t* file_buffer, const wchar_t* initial_directory,
                      const wchar_t* filter_list, const wchar_t* default_extension) {
  wchar_t directory[name_buffer_size];
  copy_directory(directory, initial_directory);
  // The record points into directory, which stays alive until the dialog has returned.
  OPENFILENAMEW record = dialog_record(owner, file_buffer, directory, filter_list, default_extension);
  record.nMaxFile = 1024;
  return late::GetSaveFileNameW(&record) != 0;
}

bool file_select_open(HWND owner, wchar_t* file_buffer, const wchar_t* initial_directory,
                      const wchar_t* filter_list, const wchar_t* default_extension,
                      bool allow_several_files, DWORD file_buffer_capacity) {
  try {
    wchar_t directory[name_buffer_size];
    copy_directory(directory, initial_directory);
    OPENFILENAMEW record = dialog_record(owner, file_buffer, directory, filter_list, default_extension);
    record.nMaxFile = file_buffer_capacity;
    record.nMaxFileTitle = 1024;
    // With several files allowed, the explorer-style dialog writes the folder, then each name
    // ended by a NUL, then a second NUL, so file_buffer_capacity must leave room for all of them.
    if (allow_several_files) record.Flags |= OFN_ALLOWMULTISELECT;
    return late::GetOpenFileNameW(&record) != 0;
  } catch (...) {
    return false;
  }
}
