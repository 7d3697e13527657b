// The splash and about window: a small fixed window showing the program's picture and
// name. It is created hidden at start-up, shown by command 999 ("?", Ctrl+A), hidden by a
// click on its picture or by closing it (Alt+F4), and it owns the print dialog.
// Below the picture, a button "Licences…" opens a window with the program's licence and
// the notices of the libraries inside it (the files shipped beside the program).
// It is a plain window of its own, not a TWinbase: it has its own window procedure.
#pragma once
#include <windows.h>

#include <string>

class TForm_ouvrir_l_imprimante {
 public:
  // Creates the form hidden, centred on the desktop, with Timer1 running.
  static TForm_ouvrir_l_imprimante* Create();
  ~TForm_ouvrir_l_imprimante();
  TForm_ouvrir_l_imprimante(const TForm_ouvrir_l_imprimante&) = delete;
  TForm_ouvrir_l_imprimante& operator=(const TForm_ouvrir_l_imprimante&) = delete;

  // Visible is the form's own idea of being shown; changing it shows or hides the
  // native window. Image1Click hides the native window and leaves Visible as it was.
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  void Show();  // Visible := true, and in front of the other windows
  void Hide();  // Visible := false

  // Command 999: Show, Visible := true, ShowWindow(SW_SHOW). The last call is what
  // brings the window back after a click on the picture has hidden it.
  void show_about();

  void Timer1Timer();  // the first tick: hides the form and stops the timer for good
  void Image1Click();  // hides the native window only

  // The button below the picture: the licences window, made on first use and brought to
  // the front after. Its text is read from `folder` (LICENSE.txt, then
  // THIRD-PARTY-NOTICES.txt); a missing file is said in its place.
  void show_licences();
  static std::wstring licences_text(const std::wstring& folder);
  HWND licences_window() const { return licences_; }

  // The window that owns the print dialog (PrintDialog1).
  HWND print_dialog_owner() const { return Handle; }

  HWND Handle = nullptr;
  bool Timer1_Enabled = false;

  // Layout of the client area: the picture and the name take the first 207 rows, the
  // button the strip below them.
  static constexpr int client_width = 199, content_height = 207, client_height = content_height + 32;
  static constexpr RECT Licences_bounds{8, content_height + 2, 8 + 183, content_height + 2 + 26};
  static constexpr int Licences_id = 1;
  static constexpr const wchar_t* licences_text_label = L"Licences…";
  static constexpr const wchar_t* licences_class_name = L"TForm_licences";
  static constexpr RECT Image1_bounds{8, 8, 8 + 193, 8 + 201};
  static constexpr RECT Label1_bounds{48, 144, 48 + 131, 144 + 25};
  static constexpr UINT_PTR Timer1_id = 1;
  static constexpr UINT Timer1_interval = 50;  // milliseconds
  static constexpr const wchar_t* class_name = L"TForm_ouvrir_l_imprimante";

 private:
  TForm_ouvrir_l_imprimante() = default;
  friend void Application_Initialize();
  static LRESULT CALLBACK form_proc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK licences_proc(HWND, UINT, WPARAM, LPARAM);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void paint(HDC dc);

  bool visible_ = false;
  bool image_pressed_ = false;
  HBITMAP picture_ = nullptr;  // the 186 x 193 picture, drawn unscaled at Image1's corner
  HWND licences_ = nullptr;    // the licences window while it exists
  HFONT licences_font_ = nullptr;
};

extern TForm_ouvrir_l_imprimante* Form_ouvrir_l_imprimante;
