/*
 * Keeps one process-wide clipboard whose Open/Close calls nest by count, so only the outermost
 * pair opens and closes the system clipboard; clipboard_session ties one Open to a scope.
 */
#include "image/clipboard.h"

TClipboard& Clipboard() {
  static TClipboard the_clipboard;
  return the_clipboard;
}

void TClipboard::Open(HWND owner) {
  if (open_count_ == 0) {
    // The count stays zero on failure.
    if (!OpenClipboard(owner)) throw EClipboardError("the clipboard is held by another program");
    owner_ = owner;
  }
  ++open_count_;
}

void TClipboard::Close() {
  // An unmatched Close is ignored, so the count never goes negative.
  if (open_count_ == 0) return;
  if (--open_count_ == 0) {
    CloseClipboard();
    owner_ = nullptr;
  }
}

bool TClipboard::HasFormat(UINT format) const { return IsClipboardFormatAvailable(format) != 0; }

HANDLE TClipboard::GetAsHandle(UINT format) {
  Open(owner_);
  HANDLE data = GetClipboardData(format);
  Close();
  return data;
}

bool TClipboard::SetAsHandle(UINT format, HANDLE data) {
  Open(owner_);
  // SetClipboardData runs only if EmptyClipboard succeeds.
  const bool taken = EmptyClipboard() && SetClipboardData(format, data) != nullptr;
  Close();
  return taken;
}

clipboard_session::clipboard_session(HWND owner) {
  try {
    Clipboard().Open(owner);
    open_ = true;
  } catch (const EClipboardError&) {
  }
}

clipboard_session::~clipboard_session() {
  if (open_) Clipboard().Close();
}
