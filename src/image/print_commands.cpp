// The frame's print command: one page, the picture stretched into a centred box of four
// fifths of the printable area, turned a quarter when its long side would otherwise lie
// across the page (image/print_layout.h decides).
#include <windows.h>
#include <commdlg.h>

#include "app/Ondrelle.h"
#include "frame/U_tavelle.h"
#include "framework/gdi_raii.h"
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
  // True when the user confirmed a printer.
  bool ask(HWND owner) {
    dialog_.lStructSize = sizeof dialog_;
    dialog_.hwndOwner = owner;
    // One picture on one page: no page range, no selection, no printing to a file.
    dialog_.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE;
    return PrintDlgW(&dialog_) && dialog_.hDC;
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
  void finish() {
    EndPage(dc_);
    EndDoc(dc_);
    started_ = false;
  }

 private:
  HDC dc_;
  bool started_ = false;
};

}  // namespace

void Twindow_Main::Imprimer_une_image() {
  // The splash and about form owns the print dialog; before it exists, the frame does.
  printer_choice printer;
  if (!printer.ask(Form_ouvrir_l_imprimante ? Form_ouvrir_l_imprimante->print_dialog_owner() : hwindow)) return;
  print_job job(printer.dc(), L"Ondrelle...");
  if (!job.started() || !image_bitmap) return;

  const print_layout box = compute_print_layout(GetDeviceCaps(printer.dc(), HORZRES),
                                                GetDeviceCaps(printer.dc(), VERTRES),
                                                image_bitmap->Width(), image_bitmap->Height());
  TBitmap turned;
  TBitmap* source = image_bitmap;
  if (box.turned) {
    quarter_turn_copy(*image_bitmap, turned);
    source = &turned;
  }
  if (box.width > 0 && box.height > 0 && source->Width() > 0 && source->Height() > 0) {
    compatible_dc memory(printer.dc());
    gdi_select select(memory.get(), static_cast<HGDIOBJ>(source->Handle()));
    StretchBlt(printer.dc(), box.left, box.top, box.width, box.height, memory.get(), 0, 0,
               source->Width(), source->Height(), SRCCOPY);
  }
  job.finish();
}
