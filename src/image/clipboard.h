// The clipboard as one object, `Clipboard()`: opening counts nested calls so that code
// holding it open can call code that opens it again; the outermost Close closes it.
#pragma once
#include <windows.h>
#include <stdexcept>

// The clipboard could not be opened (another program holds it).
struct EClipboardError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TClipboard {
 public:
  // Throws EClipboardError when the system refuses; a failed Open needs no Close.
  void Open(HWND owner);
  void Close();
  bool IsOpen() const { return open_count_ > 0; }
  // Each call opens the clipboard around itself when it is not open already.
  bool HasFormat(UINT format) const;
  HANDLE GetAsHandle(UINT format);
  // The clipboard takes ownership of `data` when the call succeeds; returns false (and
  // the caller keeps `data`) otherwise. Empties the clipboard first.
  bool SetAsHandle(UINT format, HANDLE data);

 private:
  int open_count_ = 0;
  HWND owner_ = nullptr;
};

TClipboard& Clipboard();

// Holds the clipboard open for one scope: `if (clipboard_session s{owner}; s.is_open())`.
// The clipboard is closed when the scope ends, however it ends.
class clipboard_session {
 public:
  explicit clipboard_session(HWND owner);
  ~clipboard_session();
  clipboard_session(const clipboard_session&) = delete;
  clipboard_session& operator=(const clipboard_session&) = delete;
  bool is_open() const { return open_; }

 private:
  bool open_ = false;
};
