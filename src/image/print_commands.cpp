// The frame's print command: one page, the picture as large as the printable area allows
// with its own proportions, centred, turned a quarter when its long side would otherwise
// lie across the page (image/print_layout.h decides).
#include <windows.h>
#include <cderr.h>
#include <commdlg.h>

#include <new>

#include "frame/U_tavelle.h"
#include "frame/messages.h"
#include "framework/gdi_raii.h"
#include "framework/system_libraries.h"
#include "image/colour_profile.h"
#include "image/document.h"
#include "image/print_layout.h"

namespace {

// What the print dialog hands over: the chosen printer's DC and its settings.
class printer_choice {
 public:
  ~printer_choice() {
    if (dialog_.hDC) DeleteDC(dialog_.hDC);
    if (dialog_.hDevMode) GlobalFree(dialog_.hDevMode);
    if (dialog_.hDevNames) GlobalFree(dialog_.hDevNames);
  }
  // True when the user confirmed a printer. Otherwise `no_printer` tells a system with
  // no printer at all apart from a dialog the user cancelled.
  bool ask(HWND owner, bool& no_printer) {
    dialog_.lStructSize = sizeof dialog_;
    dialog_.hwndOwner = owner;
    // One picture on one page: no page range, no selection, no printing to a file.
    dialog_.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE;
    if (late::PrintDlgW(&dialog_) && dialog_.hDC) return true;
    const DWORD error = late::CommDlgExtendedError();
    no_printer = error == PDERR_NODEFAULTPRN || error == PDERR_NODEVICES;
    return false;
  }
  HDC dc() const { return dialog_.hDC; }

 private:
  PRINTDLGW dialog_{};
};

// One print job of one page; a job left by an error is abandoned, not sent half drawn.
class print_job {
 public:
  print_job(HDC dc, const wchar_t* name) : dc_(dc) {
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = name;
    started_ = StartDocW(dc_, &info) > 0 && StartPage(dc_) > 0;
  }
  ~print_job() {
    if (started_) AbortDoc(dc_);
  }
  bool started() const { return started_; }
  // False when the printer refused the page or the job.
  bool finish() {
    const bool sent = EndPage(dc_) > 0 && EndDoc(dc_) > 0;
    started_ = false;
    return sent;
  }

 private:
  HDC dc_;
  bool started_ = false;
};

struct no_printer_installed {};

}  // namespace

void Twindow_Main::Imprimer_une_image() {
  failure_cause cause = failure_cause::unexpected;
  try {
    if (print_picture()) return;
    cause = failure_cause::print_refused;
  } catch (const std::bad_alloc&) {
    cause = failure_cause::out_of_memory;
  } catch (const EBitmapError& e) {
    cause = e.cause;
  } catch (const no_printer_installed&) {
    cause = failure_cause::no_printer;
  } catch (...) {
  }
  tell_failure(failure_text(failed_command::print, cause));
}

bool Twindow_Main::print_picture() {
  // Owned by the frame, the dialog is modal to it: the frame takes no key or click while
  // it is open, and is the active window again once it closes.
  printer_choice printer;
  bool no_printer = false;
  const bool chosen = printer.ask(hwindow, no_printer);
  SetActiveWindow(hwindow);
  if (!chosen) {
    if (no_printer) throw no_printer_installed();
    return true;  // cancelled: nothing to tell
  }
  if (!image_bitmap) return true;
  print_job job(printer.dc(), L"Ondrelle...");
  if (!job.started()) return false;

  const print_layout box = compute_print_layout(GetDeviceCaps(printer.dc(), HORZRES),
                                                GetDeviceCaps(printer.dc(), VERTRES),
                                                image_bitmap->Width(), image_bitmap->Height());
  TBitmap turned, in_srgb;
  TBitmap* source = image_bitmap.get();
  // Printers take sRGB: a picture whose file describes other colours goes as a converted copy.
  const colour_conversion to_srgb = make_colour_conversion(document_source.metadata);
  if (!to_srgb.empty()) {
    to_srgb.convert(*source, in_srgb);
    source = &in_srgb;
  }
  if (box.turned) {
    quarter_turn_copy(*source, turned);
    source = &turned;
  }
  if (box.width > 0 && box.height > 0 && source->Width() > 0 && source->Height() > 0) {
    compatible_dc memory(printer.dc());
    gdi_select select(memory.get(), static_cast<HGDIOBJ>(source->Handle()));
    if (!StretchBlt(printer.dc(), box.left, box.top, box.width, box.height, memory.get(), 0, 0,
                    source->Width(), source->Height(), SRCCOPY))
      return false;
  }
  return job.finish();
}
