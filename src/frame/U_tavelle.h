// The main frame: the program's only top-level window and the home of every user
// operation. Methods are implemented in the folder of their subsystem:
//   frame/    creation, layout, menu, command table, keys and wheel
//   image/    document state, opening and saving, clipboard, printing
//   effects/  every effect and the colour count
#pragma once
#include "framework/U_Windows_base.h"
#include "frame/program_windows.h"
#include <cstdint>
#include <string>
#include <vector>

#include "effects/TFilter_color.h"
#include "frame/layout.h"
#include "image/failure_cause.h"
#include "image/TBitmap.h"
#include "image/picture_info.h"
#include "image/view_state.h"

enum class Tbrowse_key;
class background_reading;

class Twindow_Main : public Twindow {
 public:
  static Twindow_Main* Create(TWinbase* un_parent);
  ~Twindow_Main() override;  // leaves what was copied on the clipboard

  DWORD Getstyle() override;
  void Setupwindow() override;
  void WMCOMMAND(TMessage& msg) override;
  void WMSize(TMessage& msg) override;
  void WMChar(TMessage& msg) override;
  void WMKEYDOWN(TMessage& msg) override;
  void WMMOUSEWHEEL(TMessage& msg) override;
  void WMDropfiles(TMessage& msg) override;
  void WMMENUSELECT(TMessage& msg) override;
  void WMDPICHANGED(TMessage& msg) override;
  void WMMOVE(TMessage& msg) override;
  bool CanClose() override;
  void WMQUERYENDSESSION(TMessage& msg) override;
  // The copied picture is rendered for the clipboard only when a reader asks (image/).
  void WMRENDERFORMAT(TMessage& msg) override;
  void WMRENDERALLFORMATS(TMessage& msg) override;
  void WMDESTROYCLIPBOARD(TMessage& msg) override;

  // Before a command throws a changed picture away: asks whether to save it (Oui, Non,
  // Annuler). True when the command may go on: the picture is unchanged, or the user
  // said Non, or said Oui and the save succeeded. False on Annuler or a failed save.
  bool query_save_changes();
  // A failure told in the frame's message box, captioned "Ondrelle".
  void tell_failure(const std::wstring& text);
  // "Quitter" and Ctrl+Q: the question, then the quit message; the frame object stays.
  void quit();

  // Document state (image/)
  void Initialisation_d_une_image();
  void Attribuer_ce_fichier(const wchar_t* pc_ce_fichier);
  // Enters the picture as it is now in the history, as one more change, for code that
  // changes the picture itself just after.
  void Annuler_cette_fonction();
  // "Annuler" and "Rétablir": one change back, one forward again; a beep when there is none.
  void Replacer_cette_image();
  void Retablir_cette_image();
  // Opening and saving (image/)
  void Ouverture_d_une_image(const wchar_t* pc_ce_fichier);  // tells a failure
  // Opens a picture file as Ouverture_d_une_image does but tells nothing: true when it
  // opened, otherwise `cause` says why and the document is as it was.
  bool try_open_picture(const wchar_t* pc_ce_fichier, failure_cause& cause);
  void Lecture_d_une_image();
  // Reads a picture file off the window's thread while the window goes on answering:
  // paints, and what other threads send it. A key, a click, a command or the closing of
  // the window that arrives meanwhile cancels the reading and waits its turn. True when
  // the picture was read; false when it was cancelled (what a cancelled reading may still
  // make is thrown away); throws what the reading threw.
  bool lire_sans_figer(const std::wstring& lowered_path, TBitmap& bitmap, picture_info& info);
  // The waiting itself, for any reading started: true when it ended without a cancel.
  bool attendre_sans_figer(background_reading& reading);
  // A message that would start a command, sent while a reading is in flight (by another
  // thread): cancels the reading and posts the message again, to run after it. True when
  // the message was put off so.
  bool remettre_apres_la_lecture(const TMessage& msg);
  bool reading_in_flight = false;  // lire_sans_figer is waiting (tests read it)
  bool reading_cancel_asked = false;
  // After a folder key whose opening was cancelled, the file it was opening: the next
  // folder key goes on from there, as if it had opened. Any other command forgets it.
  std::wstring browse_from;
  // After a GIF or WebP of several frames opened: its animation plays in the image view.
  void play_if_animated(const std::wstring& lowered_path);
  // What the next frame's set-up opens: the command line's first argument, given by the
  // program's entry (start_up); empty for a frame made otherwise.
  static std::wstring argument_at_start;
  // The first argument of the command line, at start: opened when its name is one the
  // program reads, told as a format not read otherwise; a relative name is taken from the
  // current folder. An empty argument does nothing.
  void Ouvrir_l_argument(const std::wstring& argument);
  void Enregistrer();
  void Enregistrer_sous();
  void Enregistrer_ce_fichier(const wchar_t* pc_ce_fichier);
  // The next, previous, first or last picture of the current file's folder (frame/)
  void Parcourir_le_dossier(Tbrowse_key key);
  // Clipboard and printing (image/)
  void Copier_une_image();
  void Coller_une_image();
  // What was copied put on the clipboard for good, while this frame still owns it: the
  // program is about to end.
  void leave_the_copy_on_the_clipboard();
  void Imprimer_une_image();  // tells a failure
  // The print itself: false when the printer refused the job (a cancelled dialog is not a
  // failure); throws when memory runs out or no printer is installed.
  bool print_picture();
  // Runs the picture command of that identifier as its row in the command table says
  // (effects/); false, doing nothing, when the identifier is the frame's own command.
  bool run_picture_command(uint16_t id);
  // Tone effects (effects/)
  void effet_En_noir_et_blanc();
  void effet_En_niveau_de_gris();
  void effectuer_un_negatif();
  void Remplacer_la_lumiere_par_la_teinte();
  void Remplacer_la_saturation_par_la_lumiere();
  // Filters and films (effects/)
  void Appliquer_un_filtre(TFilter_color filtre);
  void Effet_bitmap_filtre_rouge();
  void Effet_bitmap_filtre_vert();
  void Effet_bitmap_filtre_bleu();
  void Effet_bitmap_filtre_jaune();
  void Effet_bitmap_filtre_cyan();
  void Effet_bitmap_filtre_magenta();
  void Effet_bitmap_filtre_orange();
  void Effet_bitmap_filtre_sepia();
  void Effet_bitmap_filtre_violet();
  void Effet_bitmap_filtre_rose();
  void le_film_de_cyan();
  void le_film_de_magenta();
  void le_film_de_jaune();
  void le_film_de_noir();
  // Turns, mirrors, reduction, free rotation, blur, colour count (effects/)
  void Rotation_circulaire_a_gauche();
  void Rotation_circulaire_a_droite();
  void Rotation_circulaire_180_degres();
  void Effectuer_un_mirroir_horizontal();
  void Effectuer_un_mirroir_verticale();
  void Reduire_cette_image_a_un_quart();
  // "Redimensionner...": asks for the new size in a dialog, then resizes.
  void Redimensionner_cette_image();
  // "Recadrer": keeps only the selection (a beep without one).
  void Recadrer_cette_image();
  void Rotation_dans_ce_sens(double degree);
  void Effet_Floux_gaussien();
  void Compter_le_nombre_de_couleur();

  // Looking at the picture (frame/view_commands.cpp)
  void Ajuster_a_la_fenetre();       // the whole picture in the view, centred
  void ajuster_si_demande();         // the same after a new picture, when "Toujours ajuster" or full screen asks
  void Plein_ecran();                // full screen and back
  void quitter_le_plein_ecran();     // back to the window as it was, if full screen
  void Diaporama();                  // the slideshow, in full screen
  void arreter_le_diaporama();       // stops it (and leaves the full screen it started)
  void Deplacer_l_image(int dx, int dy);  // moves the picture by screen pixels
  void Mettre_a_la_corbeille();      // the shown file to the Recycle Bin, then the next one
  void lire_en_avance();             // the shown file's neighbours read ahead (nothing without a file)
  void lire_en_avance_apres_l_affichage();  // the same once the new picture is painted and no key waits
  void WMTIMER(TMessage& msg) override;
  void WMLBUTTONDOWN(TMessage& msg) override;

  // The size of a new blank picture: the client area's, or when it has none (minimised,
  // no height left) its last non-empty size, else the frame's size at creation.
  picture_size new_picture_size() const;

  HMENU un_menu = nullptr;
  double angle_de_depart = 0.0;
  // A folder step names its file in the title once the new picture is on the screen (on
  // the timer that asks for the read-ahead): redrawing the caption is no part of the wait
  // for the picture. Set while a folder step opens; pending until the title is shown.
  bool title_after_display = false;
  bool title_pending = false;
  void show_title();  // the title for current_file_name, now
  int last_client_width = 0, last_client_height = 0;  // the last client area with a size

  // Full screen: the picture alone on the monitor; what it changed, to put back.
  bool full_screen = false;
  WINDOWPLACEMENT window_before_full_screen{};
  LONG_PTR style_before_full_screen = 0;
  double zoom_before_full_screen = 0.5;
  view_pan pan_before_full_screen;
  // The slideshow: running, its interval, and whether it brought the full screen.
  bool slideshow = false;
  bool slideshow_made_full_screen = false;
  unsigned slideshow_interval_ms = 0;
};

// Reads a picture file as opening does (the path lower-cased); throws when it cannot.
void read_picture_file(const std::wstring& lowered_path, TBitmap& bitmap, picture_info& info);
// The picture read ahead for that path, if it is ready and its file unchanged.
bool take_read_ahead(const std::wstring& lowered_path, TBitmap& bitmap, picture_info& info);

// Every plain file of a folder (sub-folders left out), as the system lists them.
std::vector<std::wstring> folder_files(const std::wstring& folder);
// Moves a file to the Recycle Bin, from where the system can put it back; false with the
// cause when it could not.
bool send_to_recycle_bin(const std::wstring& file, failure_cause& cause);

// Waits until the pictures wanted ahead are read (tests, benchmarks); how many are held.
void wait_for_read_ahead();
size_t pictures_read_ahead();
// How many pictures were opened from what was read ahead, since the start.
unsigned long pictures_taken_ahead();
// How many readings were cancelled, since the start.
unsigned long readings_cancelled();

// The frame's timer for the slideshow (the status bar's is 1, on its own window).
constexpr UINT_PTR slideshow_timer_id = 21;
// The frame's one-shot timer that asks for the read-ahead once the shown picture is painted.
constexpr UINT_PTR read_ahead_timer_id = 22;

// The five children, set once each while the frame is created.
class twpanel_chrome_slider;
class twpanel_chrominance;
class Tmain_window;
class TTool_window;
class Tstate_window;
extern twpanel_chrome_slider* panel_chrome_slider;
extern twpanel_chrominance* panel_chrominance;
extern Tmain_window* main_window;
extern TTool_window* tool_window;
extern Tstate_window* state_window;
