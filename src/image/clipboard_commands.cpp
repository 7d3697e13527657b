// The frame's copy and paste: the picture goes to the clipboard as a bitmap; a pasted
// file list opens its pictures, a pasted bitmap becomes the picture.
#include <cwchar>
#include <memory>

#include "frame/U_tavelle.h"
#include "framework/gdi_raii.h"
#include "image/clipboard.h"
#include "image/document.h"
#include "image/document_commands.h"
#include "image/picture_file.h"
#include "views/U_main_window.h"

namespace {

constexpr size_t name_buffer_size = 1025;  // 1024 characters and the NUL

// A data object (what the shell and OLE programs put on the clipboard) announces itself
// with a format registered under this exact name.
bool clipboard_holds_data_object() {
  wchar_t name[name_buffer_size];
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    if (GetClipboardFormatNameW(format, name, name_buffer_size) > 0 && wcscmp(name, L"DataObject") == 0)
      return true;
  }
  return false;
}

// A lowered file name that carries a picture extension anywhere in it.
bool names_a_picture(const wchar_t* lowered) {
  for (const wchar_t* extension : {L".jpg", L".jpeg", L".gif", L".bmp", L".png"})
    if (wcsstr(lowered, extension)) return true;
  return false;
}

// The clipboard's bitmap as a new 32-bit picture of its size, or nothing when the
// clipboard holds no bitmap. The clipboard must be open.
std::unique_ptr<TBitmap> clipboard_bitmap(HWND frame) {
  if (!IsClipboardFormatAvailable(CF_DIB)) return nullptr;
  auto source = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  if (!source) return nullptr;
  BITMAP header{};
  if (GetObjectW(source, sizeof header, &header) != sizeof header) return nullptr;
  auto pasted = std::make_unique<TBitmap>();
  // The format first, so the pixel memory is made once, already 32 bits deep.
  pasted->SetPixelFormat(pf32bit);
  pasted->SetSize(header.bmWidth, header.bmHeight < 0 ? -header.bmHeight : header.bmHeight);
  if (pasted->Width() > 0 && pasted->Height() > 0) {
    window_dc frame_dc(frame);
    compatible_dc from(frame_dc.get()), to(frame_dc.get());
    gdi_select take(from.get(), source);
    gdi_select put(to.get(), static_cast<HGDIOBJ>(pasted->Handle()));
    BitBlt(to.get(), 0, 0, pasted->Width(), pasted->Height(), from.get(), 0, 0, SRCCOPY);
  }
  // Whatever the source carried in the fourth byte (an alpha, or nothing defined), the
  // picture's pixels are blue, green, red and a zero byte, as every 32-bit picture here.
  // Rows of 32-bit pixels need no padding: the memory is one run of pixels.
  uint8_t* bits = pasted->Bits();  // after the drawing above has finished
  const size_t pixels = size_t(pasted->Width()) * size_t(pasted->Height());
  for (size_t i = 0; i < pixels; ++i) bits[4 * i + 3] = 0;
  return pasted;
}

}  // namespace

void Twindow_Main::Copier_une_image() {
  if (!image_bitmap || image_bitmap->Width() <= 0 || image_bitmap->Height() <= 0) return;
  clipboard_session session(hwindow);
  if (!session.is_open()) return;  // another program holds it: nothing is copied
  EmptyClipboard();
  const int width = image_bitmap->Width(), height = image_bitmap->Height();
  // The copy takes the view's (the screen's) depth; the system converts it for readers
  // that ask for other bitmap formats.
  window_dc view_dc(main_window ? main_window->hwindow : nullptr);
  gdi_object<HBITMAP> copy(CreateCompatibleBitmap(view_dc.get(), width, height));
  if (!copy) return;
  {
    compatible_dc from(view_dc.get()), to(view_dc.get());
    gdi_select take(from.get(), static_cast<HGDIOBJ>(image_bitmap->Handle()));
    gdi_select put(to.get(), copy.get());
    BitBlt(to.get(), 0, 0, width, height, from.get(), 0, 0, SRCCOPY);
  }
  if (SetClipboardData(CF_BITMAP, copy.get())) copy.release();  // the clipboard owns it now
}

void Twindow_Main::Coller_une_image() {
  zoom_coefficient = 0.5;
  bool data_object = false;
  try {
    clipboard_session session(hwindow);
    if (session.is_open()) {
      data_object = clipboard_holds_data_object();
      if (!data_object) {
        if (std::unique_ptr<TBitmap> pasted = clipboard_bitmap(hwindow)) {
          if (!image_bitmap) image_bitmap = new TBitmap;
          image_bitmap->Swap(*pasted);
          delete rotation_source_bitmap;
          rotation_source_bitmap = nullptr;
        }
      }
    }
  } catch (...) {
  }
  if (!data_object) {
    invalidate_picture_views();
    return;
  }
  // A data object: its file list, if any, is opened name by name; a bitmap beside it is
  // not looked at. Each opening repaints the views itself.
  try {
    TClipboard& clipboard = Clipboard();
    clipboard.Open(hwindow);
    try {
      if (auto drop = static_cast<HDROP>(clipboard.GetAsHandle(CF_HDROP))) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
          wchar_t file[name_buffer_size] = L"";
          DragQueryFileW(drop, i, file, name_buffer_size);
          lower_ascii_in_place(file);
          if (names_a_picture(file)) Ouverture_d_une_image(file);
        }
      }
    } catch (...) {
    }
    clipboard.Close();
  } catch (...) {
  }
}
