// The frame's command vocabulary: identifiers, the menu bar as data (the picture
// commands' items come from their own table, frame/picture_commands.h), and the rules
// that grey three items. Portable (no windows.h): Setupwindow builds the native menu
// from this table and the tests compare the native menu with it.
#pragma once
#include <cstdint>
#include <vector>

enum Tcommand : uint16_t {
  cmd_nouveau = 100, cmd_ouvrir = 101, cmd_enregistrer = 102, cmd_enregistrer_sous = 103,
  cmd_imprimer = 104, cmd_quitter = 105, cmd_corbeille = 106,
  cmd_annuler = 200, cmd_coller = 201, cmd_copier = 202, cmd_retablir = 203, cmd_recadrer = 204,
  cmd_noir_et_blanc = 300, cmd_niveau_de_gris = 301, cmd_negatif = 302,
  cmd_lumiere_en_teinte = 303, cmd_saturation_en_lumiere = 304, cmd_flou_gaussien = 305,
  cmd_rotation_gauche = 306, cmd_rotation_droite = 307, cmd_rotation_180 = 308,
  cmd_reduire_au_quart = 309, cmd_mirroir_horizontal = 310, cmd_mirroir_vertical = 311,
  cmd_redimensionner = 312,
  cmd_filtre_rouge = 400, cmd_filtre_vert = 401, cmd_filtre_bleu = 402, cmd_filtre_jaune = 403,
  cmd_filtre_cyan = 404, cmd_filtre_magenta = 405, cmd_filtre_orange = 406,
  cmd_filtre_sepia = 407, cmd_filtre_violet = 408, cmd_filtre_rose = 409,
  cmd_film_cyan = 500, cmd_film_magenta = 501, cmd_film_jaune = 502, cmd_film_noir = 503,
  cmd_grille = 600, cmd_cadre = 601, cmd_carreaux = 602, cmd_reticule = 603,
  cmd_compter_couleurs = 604,
  cmd_ajuster = 605, cmd_toujours_ajuster = 606, cmd_affichage_lisse = 607, cmd_plein_ecran = 608,
  cmd_diaporama = 609,
  cmd_a_propos = 999,
};

// One line of a popup; a separator has identifier 0 and no text.
struct Tmenu_entry {
  uint16_t id;
  const wchar_t* text;
  bool separator() const { return text == nullptr; }
};

struct Tmenu_popup {
  const wchar_t* title;
  std::vector<Tmenu_entry> entries;
};

// The five popups, left to right; the "?" command item follows them on the bar.
const std::vector<Tmenu_popup>& menu_popups();
constexpr uint16_t about_item_id = cmd_a_propos;
extern const wchar_t* const about_item_text;  // "?"

// Enabled states that WM_MENUSELECT gives the items that need a document; every other
// item stays enabled.
struct Tmenu_states {
  bool enregistrer;       // 102: a picture that already has a file name
  bool enregistrer_sous;  // 103: a picture
  bool annuler;           // 200: a change to undo
  bool retablir;          // 203: an undone change to make again
};
Tmenu_states menu_states(bool has_image, bool has_file_name, bool has_undo, bool has_redo = false);
