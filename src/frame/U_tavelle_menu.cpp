/*
 * Describes the menu bar as data: five popups, each a list of entries. Each popup's own items come
 * first, then the rows of the picture command table that belong to that popup, in table order.
 * menu_popups builds the list once and hands out the same vector on every call. menu_states turns
 * the document's state into the enabled flags of four items.
 */
#include "frame/U_tavelle_menu.h"

#include "frame/picture_commands.h"

namespace {

// Only the null text marks a separator for Tmenu_entry::separator(); the identifier 0 is never
// checked.
constexpr Tmenu_entry separator{0, nullptr};

// Takes the entries by value and returns them, so calls can nest. The result is the given entries,
// then every picture command whose menu matches, each preceded by a separator when its row asks
// for one, then `after`.
std::vector<Tmenu_entry> with_picture_commands(std::vector<Tmenu_entry> entries, Tpicture_menu menu,
                                              const std::vector<Tmenu_entry>& after = {}) {
  for (const Tpicture_command& command : picture_commands()) {
    if (command.menu != menu) continue;
    if (command.separator_before) entries.push_back(separator);
    entries.push_back({command.id, command.menu_text});
  }
  entries.insert(entries.end(), after.begin(), after.end());
  return entries;
}

// Edition is built as: Annuler, the edition_undo commands, a separator, Copier, Coller, then the
// edition commands.
std::vector<Tmenu_entry> operator+(std::vector<Tmenu_entry> a, const std::vector<Tmenu_entry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// How the picture is looked at: after every item of the Options popup.
std::vector<Tmenu_entry> viewing_entries() {
  return {separator,
          {cmd_ajuster, L"Ajuster à la fenêtre\t*"},
          {cmd_toujours_ajuster, L"Toujours ajuster"},
          {cmd_affichage_lisse, L"Affichage lissé"},
          separator,
          {cmd_plein_ecran, L"Plein écran\tF11"},
          {cmd_diaporama, L"Diaporama\tF5"}};
}

}  // namespace

const wchar_t* const about_item_text = L"?";

// The static is built on the first call only, so the returned reference stays valid for the rest
// of the program.
const std::vector<Tmenu_popup>& menu_popups() {
  // The picture commands come from their own table, after the popup's own items; two
  // popups here are not in numeric order on purpose: "Coller" follows "Copier", and the
  // tiles come before the frame.
  static const std::vector<Tmenu_popup> popups = {
      {L"Fichier",
       {{cmd_nouveau, L"Nouveau\tCtrl+N"},
        {cmd_ouvrir, L"Ouvrir...\tCtrl+O"},
        {cmd_enregistrer, L"Enregistrer\tCtrl+E"},
        {cmd_enregistrer_sous, L"Enregistrer sous...\tCtrl+S"},
        separator,
        {cmd_imprimer, L"Imprimer...\tCtrl+I"},
        separator,
        {cmd_quitter, L"Quitter\tCtrl+Q"},
        separator,
        {cmd_corbeille, L"Mettre à la corbeille\tSuppr"}}},
      {L"Edition",
       with_picture_commands(with_picture_commands({{cmd_annuler, L"Annuler\tCtrl+Z"}}, Tpicture_menu::edition_undo) +
                                 std::vector<Tmenu_entry>{separator,
                                                          {cmd_copier, L"Copier\tCtrl+C"},
                                                          {cmd_coller, L"Coller\tCtrl+V"}},
                             Tpicture_menu::edition)},
      {L"Options",
       with_picture_commands({{cmd_grille, L"Afficher la grille"},
                              {cmd_carreaux, L"Afficher des carreaux égaux"},
                              {cmd_cadre, L"Afficher le cadre"},
                              {cmd_reticule, L"Afficher le réticule"}},
                             Tpicture_menu::options, viewing_entries())},
      {L"Effets", with_picture_commands({}, Tpicture_menu::effets)},
      {L"Filtres", with_picture_commands({}, Tpicture_menu::filtres)},
  };
  return popups;
}

Tmenu_states menu_states(bool has_image, bool has_file_name, bool has_undo, bool has_redo) {
  // Enregistrer needs both a picture and a file name. For example, a new picture without a name
  // gives enregistrer false and enregistrer_sous true.
  return {has_image && has_file_name, has_image, has_undo, has_redo};
}
