// The frame's copy and paste: the picture goes to the clipboard as a bitmap; a pasted
// file list opens its pictures, a pasted bitmap becomes the picture. The clipboard is
// held open only inside a clipboard_session, never across a question or a file opening.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "frame/U_tavelle.h"
#include "frame/messages.h"
#include "framework/gdi_raii.h"
#include "framework/system_libraries.h"
#include "image/clipboard.h"
#include "image/clipboard_dib.h"
#include "image/document.h"
#include "image/document_commands.h"
#include "image/picture_file.h"
#include "views/U_main_window.h"

namespace {

constexpr size_t name_buffer_size = 1025;  // 1024 characters and the NUL
constexpr UINT longest_name = name_buffer_size - 1;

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

// A lowered file name that carries the extension of a format the program opens anywhere
// in it.
bool names_a_picture(const std::wstring& lowered) { return picture_kind_for_open(lowered) != PictureKind::none; }

// Locks a global memory block for one scope.
class global_lock {
 public:
  explicit global_lock(HGLOBAL block) : block_(block), data_(block ? GlobalLock(block) : nullptr) {}
  ~global_lock() {
    if (data_) GlobalUnlock(block_);
  }
  global_lock(const global_lock&) = delete;
  global_lock& operator=(const global_lock&) = delete;
  const uint8_t* data() const { return static_cast<const uint8_t*>(data_); }
  size_t size() const { return data_ ? GlobalSize(block_) : 0; }

 private:
  HGLOBAL block_;
  void* data_;
};

// What the clipboard offers, read while it is open.
struct clipboard_offer {
  bool opened = false;       // false: another program holds the clipboard
  bool data_object = false;
  std::vector<std::wstring> files;   // a data object's file list, names lowered
  std::unique_ptr<TBitmap> bitmap;   // or a bitmap, when there is no data object
  bool bitmap_unreadable = false;    // a bitmap was there but is empty or broken
  bool out_of_memory = false;
};

clipboard_offer read_clipboard(HWND frame) {
  clipboard_offer offer;
  clipboard_session session(frame);
  if (!session.is_open()) return offer;
  offer.opened = true;
  offer.data_object = clipboard_holds_data_object();
  if (offer.data_object) {
    // Its file list, if any; a bitmap beside it is not looked at.
    if (auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
      const UINT count = late::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        std::vector<wchar_t> file(size_t(late::DragQueryFileW(drop, i, nullptr, 0)) + 1, L'\0');
        late::DragQueryFileW(drop, i, file.data(), UINT(file.size()));
        offer.files.push_back(lower_ascii(file.data()));
      }
    }
    return offer;
  }
  if (!IsClipboardFormatAvailable(CF_DIB)) return offer;
  global_lock dib(GetClipboardData(CF_DIB));
  if (!dib.data()) {
    offer.bitmap_unreadable = true;
    return offer;
  }
  try {
    auto pasted = std::make_unique<TBitmap>();
    decode_clipboard_dib(dib.data(), dib.size(), *pasted);
    offer.bitmap = std::move(pasted);
  } catch (const std::bad_alloc&) {
    offer.out_of_memory = true;
  } catch (const EBitmapError& e) {
    if (e.cause == failure_cause::out_of_memory)
      offer.out_of_memory = true;
    else
      offer.bitmap_unreadable = true;
  }
  return offer;
}

}  // namespace

void Twindow_Main::Copier_une_image() {
  if (!image_bitmap || image_bitmap->Width() <= 0 || image_bitmap->Height() <= 0) return;
  bool copied = false;
  {
    clipboard_session session(hwindow);
    if (!session.is_open()) {
      tell_failure(failure_text(failed_command::copy, failure_cause::clipboard_busy));
      return;
    }
    EmptyClipboard();
    // With a selection, only it.
    picture_rect part = clip_selection(picture_selection, image_bitmap->Width(), image_bitmap->Height());
    if (part.empty()) part = {0, 0, image_bitmap->Width(), image_bitmap->Height()};
    const int width = part.width(), height = part.height();
    // The copy takes the view's (the screen's) depth; the system converts it for readers
    // that ask for other bitmap formats.
    window_dc view_dc(main_window ? main_window->hwindow : nullptr);
    gdi_object<HBITMAP> copy(CreateCompatibleBitmap(view_dc.get(), width, height));
    if (copy) {
      {
        compatible_dc from(view_dc.get()), to(view_dc.get());
        gdi_select take(from.get(), static_cast<HGDIOBJ>(image_bitmap->Handle()));
        gdi_select put(to.get(), copy.get());
        BitBlt(to.get(), 0, 0, width, height, from.get(), part.left, part.top, SRCCOPY);
      }
      if (SetClipboardData(CF_BITMAP, copy.get())) {
        copy.release();  // the clipboard owns it now
        copied = true;
      }
    }
  }
  // Told once the clipboard is closed again.
  if (!copied) tell_failure(failure_text(failed_command::copy, failure_cause::out_of_memory));
}

void Twindow_Main::Coller_une_image() {
  clipboard_offer offer;
  try {
    offer = read_clipboard(hwindow);
  } catch (...) {
    offer.out_of_memory = true;
  }
  if (!offer.opened) {
    tell_failure(failure_text(failed_command::paste, failure_cause::clipboard_busy));
    return;
  }
  if (offer.bitmap_unreadable || offer.out_of_memory) {
    tell_failure(failure_text(failed_command::paste, offer.out_of_memory ? failure_cause::out_of_memory
                                                                          : failure_cause::pasted_bitmap_unreadable));
    return;
  }
  const bool opens_files = std::any_of(offer.files.begin(), offer.files.end(), [](const std::wstring& f) {
    return f.size() <= longest_name && names_a_picture(f);
  });
  // Only a paste that brings another picture asks about the one it replaces.
  if ((offer.bitmap || opens_files) && !query_save_changes()) return;
  zoom_coefficient = 0.5;
  if (!offer.data_object) {
    if (offer.bitmap) {
      the_document.take_pasted(*offer.bitmap);
      Attribuer_ce_fichier(L"");
      angle_de_depart = 0;
      ajuster_si_demande();
    } else {
      MessageBeep(MB_OK);  // nothing that can be pasted, as other editors answer it
    }
    invalidate_picture_views();
    return;
  }
  if (offer.files.empty()) {
    MessageBeep(MB_OK);
    return;
  }
  // The names are opened in their order, each opening repainting the views itself; the
  // ones that do not open are told together at the end.
  std::vector<std::pair<std::wstring, failure_cause>> skipped;
  for (const std::wstring& file : offer.files) {
    failure_cause cause = failure_cause::format_not_read;
    // A name too long for the program is refused whole: a shortened one could name
    // another file.
    if (file.size() > longest_name)
      cause = failure_cause::name_too_long;
    else if (names_a_picture(file) && try_open_picture(file.c_str(), cause))
      continue;
    if (cause == failure_cause::cancelled) return;  // something else was asked for meanwhile
    skipped.emplace_back(file, cause);
  }
  if (skipped.size() == 1)
    tell_failure(failure_text(failed_command::open, skipped[0].second, skipped[0].first));
  else if (skipped.size() > 1)
    tell_failure(skipped_files_text(skipped));
}
