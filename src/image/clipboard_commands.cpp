// The frame's copy and paste: the picture (or the selection) goes to the clipboard as a
// bitmap, made when a reader asks for it from a copy kept at the moment of copying; a pasted
// file list opens its pictures, a pasted bitmap becomes the picture. The clipboard is
// held open only inside a clipboard_session, never across a question or a file opening.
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
#include "image/paste_plan.h"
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

// What the frame copied last, kept while the clipboard still holds that copy: the
// clipboard's bitmap is made from it only when a reader asks for it (or the program ends),
// and a paste in this program takes it as it is.
struct kept_copy {
  std::unique_ptr<TBitmap> picture;  // none: the clipboard holds nothing of ours
  HWND owner = nullptr;              // the frame that copied it
  DWORD sequence = 0;                // the clipboard's sequence number with the copy on it
  bool rendered = false;             // its bitmap is on the clipboard already
};
kept_copy own_copy;
bool replacing_own_copy = false;  // the copy's own EmptyClipboard is under way

// The clipboard holds this frame's last copy, unchanged since.
bool own_copy_on_clipboard(HWND frame) {
  return own_copy.picture && own_copy.owner == frame && GetClipboardOwner() == frame &&
         GetClipboardSequenceNumber() == own_copy.sequence;
}

// The copy as a packed DIB in a global block for the clipboard; none when it cannot be made.
HGLOBAL copied_dib_block(const TBitmap& copied) {
  const size_t size = copied_dib_size(copied);
  if (size == 0) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return nullptr;
  if (void* data = GlobalLock(block)) {
    write_copied_dib(copied, static_cast<uint8_t*>(data));
    GlobalUnlock(block);
    return block;
  }
  GlobalFree(block);
  return nullptr;
}

// What the clipboard offers, read while it is open.
paste_offer read_clipboard(HWND frame) {
  paste_offer offer;
  clipboard_session session(frame);
  if (!session.is_open()) return offer;
  offer.opened = true;
  if (own_copy_on_clipboard(frame)) {
    // The picture the clipboard's bitmap would give back, without making it and reading
    // it again.
    try {
      auto pasted = std::make_unique<TBitmap>();
      paste_of_copy(*own_copy.picture, *pasted);
      offer.bitmap = std::move(pasted);
    } catch (...) {
      offer.out_of_memory = true;
    }
    return offer;
  }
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
    replacing_own_copy = true;  // its memory serves again for this copy
    EmptyClipboard();
    replacing_own_copy = false;
    // With a selection, only it.
    picture_rect part = clip_selection(picture_selection, image_bitmap->Width(), image_bitmap->Height());
    if (part.empty()) part = {0, 0, image_bitmap->Width(), image_bitmap->Height()};
    try {
      if (!own_copy.picture || own_copy.owner != hwindow) own_copy = {std::make_unique<TBitmap>(), hwindow, 0, false};
      own_copy.rendered = false;
      keep_copied_part(*image_bitmap, part.left, part.top, part.width(), part.height(), *own_copy.picture);
      // The bitmap itself is made only when someone asks for it (WMRENDERFORMAT): the
      // system would otherwise convert and store the whole picture at every copy.
      SetClipboardData(CF_DIB, nullptr);
      copied = IsClipboardFormatAvailable(CF_DIB) != 0;
    } catch (...) {
    }
    if (!copied) own_copy = {};
  }
  if (copied) own_copy.sequence = GetClipboardSequenceNumber();
  // Told once the clipboard is closed again.
  if (!copied) tell_failure(failure_text(failed_command::copy, failure_cause::out_of_memory));
}

void Twindow_Main::WMRENDERFORMAT(TMessage& msg) {
  if (msg.WParam != CF_DIB || !own_copy.picture || own_copy.owner != hwindow) return;
  const DWORD before = GetClipboardSequenceNumber();
  HGLOBAL block = copied_dib_block(*own_copy.picture);
  if (!block) return;  // the reader gets nothing, as from an empty clipboard
  if (!SetClipboardData(CF_DIB, block)) {
    GlobalFree(block);
    return;
  }
  own_copy.rendered = true;
  // Rendering what was asked for leaves the copy the clipboard's own.
  if (before == own_copy.sequence) own_copy.sequence = GetClipboardSequenceNumber();
}

void Twindow_Main::WMRENDERALLFORMATS(TMessage&) { leave_the_copy_on_the_clipboard(); }

void Twindow_Main::WMDESTROYCLIPBOARD(TMessage&) {
  // Someone else emptied the clipboard: the copy is no longer there to give.
  if (!replacing_own_copy) own_copy = {};
}

void Twindow_Main::leave_the_copy_on_the_clipboard() {
  if (!own_copy.picture || own_copy.owner != hwindow) return;
  if (!own_copy.rendered) {
    clipboard_session session(hwindow);
    if (session.is_open() && GetClipboardOwner() == hwindow) {
      if (HGLOBAL block = copied_dib_block(*own_copy.picture)) {
        if (!SetClipboardData(CF_DIB, block)) GlobalFree(block);
      }
    }
  }
  own_copy = {};
}

void Twindow_Main::Coller_une_image() {
  paste_offer offer;
  try {
    offer = read_clipboard(hwindow);
  } catch (...) {
    offer.out_of_memory = true;
  }
  const paste_plan plan = plan_paste(offer);
  if (plan.way == paste_way::tell) {
    tell_failure(failure_text(failed_command::paste, plan.cause));
    return;
  }
  if (plan.asks && !query_save_changes()) return;
  zoom_coefficient = 0.5;
  switch (plan.way) {
    case paste_way::take_bitmap:
      the_document.take_pasted(*offer.bitmap);
      Attribuer_ce_fichier(L"");
      angle_de_depart = 0;
      ajuster_si_demande();
      invalidate_picture_views();
      return;
    case paste_way::beep:
      MessageBeep(MB_OK);  // nothing that can be pasted, as other editors answer it
      if (!offer.data_object) invalidate_picture_views();
      return;
    default: break;
  }
  // The names are opened in their order, each opening repainting the views itself; the
  // ones that do not open are told together at the end.
  std::vector<std::pair<std::wstring, failure_cause>> skipped;
  for (const std::wstring& file : offer.files) {
    failure_cause cause = failure_cause::format_not_read;
    if (!pasted_file_refused(file, cause) && try_open_picture(file.c_str(), cause)) continue;
    if (cause == failure_cause::cancelled) return;  // something else was asked for meanwhile
    skipped.emplace_back(file, cause);
  }
  if (skipped.size() == 1)
    tell_failure(failure_text(failed_command::open, skipped[0].second, skipped[0].first));
  else if (skipped.size() > 1)
    tell_failure(skipped_files_text(skipped));
}
