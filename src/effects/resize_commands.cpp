// "Redimensionner...": a small dialog asks for the new size, then the picture is resized
// as one change of the history.
#include <cstring>
#include <vector>

#include "effects/effect_commands.h"
#include "effects/resize.h"
#include "views/U_main_window.h"

namespace {

// Control ids shared by the template below and by the procedure's WM_COMMAND switch; the two side
// labels take 0xFFFF instead, so they match none of these cases.
enum : WORD {
  id_current = 100,
  id_pixels = 101,
  id_percent = 102,
  id_width = 103,
  id_height = 104,
  id_keep = 105,
  id_summary = 106,
};

// A dialog template in memory (DLGTEMPLATE and its items, each on a 4-byte boundary), so
// that the dialog needs no resource of its own.
class dialog_template {
 public:
  // Header words in DLGTEMPLATE order: style, extended style, item count, x, y, cx, cy, then the
  // menu, the class and the title. DS_SETFONT is what makes the point size 8 and the face name
  // follow the title. The item count sits at bytes 8-9 and starts at zero.
  dialog_template(const wchar_t* title, short cx, short cy) {
    put_dword(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    put_dword(0);
    put_word(0);  // the number of items, counted as they come
    put_word(0);
    put_word(0);
    put_word(WORD(cx));
    put_word(WORD(cy));
    put_word(0);  // no menu
    put_word(0);  // the standard class
    put_text(title);
    put_word(8);
    put_text(L"MS Shell Dlg");
  }
  // 0xFFFF followed by the atom names a predefined class (0x0080 button, 0x0081 edit, 0x0082
  // static), and the final zero word means no creation data. The header's little-endian count is
  // then raised in place, so an eleventh item turns 10 into 11.
  void item(WORD atom, const wchar_t* text, WORD id, DWORD style, short x, short y, short cx, short cy) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    put_dword(style | WS_CHILD | WS_VISIBLE);
    put_dword(0);
    put_word(WORD(x));
    put_word(WORD(y));
    put_word(WORD(cx));
    put_word(WORD(cy));
    put_word(id);
    put_word(0xFFFF);
    put_word(atom);
    put_text(text);
    put_word(0);
    const WORD count = WORD(bytes_[8] | bytes_[9] << 8) + 1;
    bytes_[8] = uint8_t(count);
    bytes_[9] = uint8_t(count >> 8);
  }
  // The pointer holds only while this object lives and no further item is added, since push_back
  // may move the bytes.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  void put_word(WORD w) {
    bytes_.push_back(uint8_t(w));
    bytes_.push_back(uint8_t(w >> 8));
  }
  void put_dword(DWORD d) {
    put_word(WORD(d));
    put_word(WORD(d >> 16));
  }
  // Each wchar_t goes out as one 16-bit unit, followed by a zero terminator.
  void put_text(const wchar_t* t) {
    for (; *t; ++t) put_word(WORD(*t));
    put_word(0);
  }
  std::vector<uint8_t> bytes_;
};

constexpr WORD button = 0x0080, edit = 0x0081, label = 0x0082;

struct resize_dialog {
  int W, H;
  resize_size chosen;
  // SetDlgItemTextW on an edit sends EN_CHANGE while the call is still running. Without this flag,
  // field_changed would answer the dialog's own writes and recompute the field the person is
  // typing in.
  bool updating = false;  // a field being set by the dialog itself, not typed

  // At most 63 characters are read; longer text is cut before it is parsed.
  static std::wstring text_of(HWND dialog, int id) {
    wchar_t buffer[64] = L"";
    GetDlgItemTextW(dialog, id, buffer, 64);
    return buffer;
  }
  bool percent(HWND dialog) const { return IsDlgButtonChecked(dialog, id_percent) == BST_CHECKED; }

  void set_field(HWND dialog, int id, const std::wstring& text) {
    updating = true;
    SetDlgItemTextW(dialog, id, text.c_str());
    updating = false;
  }

  resize_form read(HWND dialog) const {
    return read_resize_form(W, H, percent(dialog), text_of(dialog, id_width), text_of(dialog, id_height));
  }

  void show_result(HWND dialog) {
    const resize_form form = read(dialog);
    SetDlgItemTextW(dialog, id_summary, form.summary.c_str());
    EnableWindow(GetDlgItem(dialog, IDOK), form.valid);
  }

  // If the typed text cannot be read, proportional_field returns empty and the other field keeps
  // its text. The summary and the OK button are refreshed either way.
  void field_changed(HWND dialog, int id) {
    if (updating) return;
    if (IsDlgButtonChecked(dialog, id_keep) == BST_CHECKED) {
      const std::wstring other = proportional_field(W, H, percent(dialog), text_of(dialog, id), id == id_width);
      if (!other.empty()) set_field(dialog, id == id_width ? id_height : id_width, other);
    }
    show_result(dialog);
  }

  // Pixels and percent: the fields keep the size they stand for.
  void unit_changed(HWND dialog, bool to_percent) {
    // The radio button has already changed, so the fields are read in the old unit (!to_percent).
    // A zero width means they could not be read, and then they are left as typed.
    const resize_form form = read_resize_form(W, H, !to_percent, text_of(dialog, id_width), text_of(dialog, id_height));
    if (form.size.width > 0) {
      set_field(dialog, id_width, field_text(W, form.size.width, to_percent));
      set_field(dialog, id_height, field_text(H, form.size.height, to_percent));
    }
    show_result(dialog);
  }

  static INT_PTR CALLBACK procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    // This is null for messages that come before WM_INITDIALOG, hence the check under WM_COMMAND.
    auto* self = reinterpret_cast<resize_dialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
      // The fields are filled through set_field, so their EN_CHANGE is ignored; show_result then
      // sets the summary and OK once. Returning TRUE lets the system focus the first tab stop.
      case WM_INITDIALOG: {
        self = reinterpret_cast<resize_dialog*>(lparam);
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        const std::wstring current = L"Taille actuelle : " + std::to_wstring(self->W) + L" \u00d7 " +
                                     std::to_wstring(self->H) + L" pixels, " +
                                     memory_text(picture_bytes(self->W, self->H));
        SetDlgItemTextW(dialog, id_current, current.c_str());
        CheckDlgButton(dialog, id_pixels, BST_CHECKED);
        CheckDlgButton(dialog, id_keep, BST_CHECKED);
        self->set_field(dialog, id_width, std::to_wstring(self->W));
        self->set_field(dialog, id_height, std::to_wstring(self->H));
        self->show_result(dialog);
        return TRUE;
      }
      case WM_COMMAND:
        if (!self) return FALSE;
        switch (LOWORD(wparam)) {
          case id_width:
          case id_height:
            if (HIWORD(wparam) == EN_CHANGE) self->field_changed(dialog, LOWORD(wparam));
            return TRUE;
          case id_pixels:
          case id_percent:
            if (HIWORD(wparam) == BN_CLICKED) self->unit_changed(dialog, LOWORD(wparam) == id_percent);
            return TRUE;
          case id_keep:
            // Checked again: the height follows the width at once.
            if (HIWORD(wparam) == BN_CLICKED && IsDlgButtonChecked(dialog, id_keep) == BST_CHECKED)
              self->field_changed(dialog, id_width);
            return TRUE;
          case IDOK: {
            const resize_form form = self->read(dialog);
            // The form is read again rather than relying on the button's state, so an unreadable
            // or too-large size keeps the dialog open.
            if (!form.valid) return TRUE;
            self->chosen = form.size;
            EndDialog(dialog, IDOK);
            return TRUE;
          }
          // Escape and the close box also arrive as IDCANCEL.
          case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  }
};

// The size asked for a W x H picture; false when the person cancelled.
bool ask_size(HWND owner, int W, int H, resize_size& size) {
  // Positions and sizes are in dialog units, and the items are added in tab order.
  dialog_template t(L"Redimensionner", 216, 126);
  t.item(label, L"", id_current, SS_LEFT, 7, 7, 202, 9);
  t.item(button, L"En pixels", id_pixels, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 22, 80, 10);
  t.item(button, L"En pourcentage", id_percent, BS_AUTORADIOBUTTON, 95, 22, 110, 10);
  t.item(label, L"Largeur :", 0xFFFF, SS_LEFT | WS_GROUP, 7, 40, 50, 9);
  t.item(edit, L"", id_width, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 38, 60, 13);
  t.item(label, L"Hauteur :", 0xFFFF, SS_LEFT, 7, 57, 50, 9);
  t.item(edit, L"", id_height, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 55, 60, 13);
  t.item(button, L"Conserver les proportions", id_keep, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 74, 160, 10);
  t.item(label, L"", id_summary, SS_LEFT, 7, 90, 202, 9);
  t.item(button, L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 104, 105, 50, 14);
  t.item(button, L"Annuler", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 159, 105, 50, 14);
  // The state lives on this frame for the whole modal call, so the pointer that WM_INITDIALOG
  // stores in DWLP_USER stays valid.
  resize_dialog state{W, H, {}};
  const INT_PTR answer = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), owner, resize_dialog::procedure,
                                                 reinterpret_cast<LPARAM>(&state));
  // IDCANCEL and a failed DialogBoxIndirectParamW (-1) both count as cancelled.
  if (answer != IDOK) return false;
  size = state.chosen;
  return true;
}

}  // namespace

void Twindow_Main::Redimensionner_cette_image() {
  if (!picture_to_change()) return;
  resize_size size;
  if (!ask_size(hwindow, image_bitmap->Width(), image_bitmap->Height(), size)) return;
  // An unchanged size returns here, so no step reaches the history.
  if (size.width == image_bitmap->Width() && size.height == image_bitmap->Height()) return;
  // The picture's own pixels go to the history untouched: the result is made from them
  // into new memory anyway.
  TBitmap* before = nullptr;
  // before stays null until the second function sets it to the bitmap kept by the history step.
  // The first function dereferences it, so it must run after the second has run.
  run_change(
      *this,
      [&] {
        effects::redimensionner_depuis(*before, size.width, size.height, *image_bitmap);
        return true;
      },
      [&] {
        undo_history::step step = undo_history::step::taking(*image_bitmap);
        before = step.kept();
        return step;
      });
  // state_window may be absent; invalidate_whole then receives null.
  invalidate_whole(hwindow);
  invalidate_whole(state_window ? state_window->hwindow : nullptr);
}
