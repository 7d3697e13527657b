/*
 * Holds the one table of picture commands. Each row ties a command id to its menu text, its menu,
 * a flag, a list of short names, a way of running (Trun_way) and the function or film plate it
 * uses, and for two rows a Ctrl key. Lookups go through picture_commands, either by id in
 * find_picture_command or by typed character in picture_command_for_key. Both return pointers into
 * the same static table, which lasts for the whole program.
 */
#include "frame/picture_commands.h"

#include "effects/blur.h"
#include "effects/tones.h"
#include "effects/turns.h"

namespace {

// Gives each filter colour its own one-argument function, with the colour fixed as a template
// argument. That way the filter rows fit the same function field as the plain effects.
template <TFilter_color F>
void filtre(TBitmap& picture) {
  effects::filtre(picture, F);
}

// A picture too small to reduce is kept as it was; the frame does not even take a
// snapshot for it (see Trun_way::reduction).
void reduire(TBitmap& picture) { effects::reduire_au_quart(picture); }

using W = Trun_way;
using M = Tpicture_menu;
using F = effects::Film;
// Rows that are not films still have to fill the plate field, so they all name this one. Only the
// W::film rows name a plate of their own.
constexpr F no_plate = F::cyan;

}  // namespace

// Built once, on the first call, and never changed. In the ninth field the rotations name the
// opposite rotation, while the negative, the 180° turn and the mirrors name themselves. Every
// other row leaves it nullptr.
const std::vector<Tpicture_command>& picture_commands() {
  // "Effets" is not in numeric order on purpose: the reduction closes it.
  static const std::vector<Tpicture_command> table = {
      {cmd_noir_et_blanc, L"En noir et blanc", M::effets, false, {"noir-et-blanc"}, W::change,
       effects::noir_et_blanc, no_plate, nullptr, {}},
      {cmd_niveau_de_gris, L"En niveau de gris", M::effets, false, {"gris"}, W::change, effects::niveau_de_gris,
       no_plate, nullptr, {}},
      {cmd_negatif, L"Effectuer un négatif", M::effets, false, {"negatif"}, W::change, effects::negatif, no_plate, effects::negatif, {}},
      {cmd_lumiere_en_teinte, L"Remplacer la lumière par la teinte", M::effets, false, {"teinte"}, W::change,
       effects::lumiere_en_teinte, no_plate, nullptr, {}},
      {cmd_saturation_en_lumiere, L"Remplacer la saturation par la lumière", M::effets, false, {"saturation"},
       W::change, effects::saturation_en_lumiere, no_plate, nullptr, {}},
      {cmd_flou_gaussien, L"Effectuer un flou Gaussien", M::effets, true, {"flou"}, W::blur, effects::flou_gaussien,
       no_plate, nullptr, {}},
      {cmd_rotation_gauche, L"Rotation circulaire à gauche", M::effets, true, {"rotation-gauche"}, W::change,
       effects::rotation_a_gauche, no_plate, effects::rotation_a_droite, {}},
      {cmd_rotation_droite, L"Rotation circulaire à droite", M::effets, false, {"rotation-droite"}, W::change,
       effects::rotation_a_droite, no_plate, effects::rotation_a_gauche, {}},
      {cmd_rotation_180, L"Rotation circulaire de 180°", M::effets, false, {"rotation-180"}, W::change,
       effects::rotation_180, no_plate, effects::rotation_180, {}},
      {cmd_mirroir_horizontal, L"Mirroir horizontal", M::effets, true, {"miroir-horizontal"}, W::change,
       effects::mirroir_horizontal, no_plate, effects::mirroir_horizontal, {}},
      {cmd_mirroir_vertical, L"Mirroir verticale", M::effets, false, {"miroir-vertical"}, W::change,
       effects::mirroir_vertical, no_plate, effects::mirroir_vertical, {}},
      {cmd_reduire_au_quart, L"Réduire cette image à un quart de sa surface", M::effets, true, {"reduire", "quart"},
       W::reduction, reduire, no_plate, nullptr, {}},
      {cmd_redimensionner, L"Redimensionner...", M::effets, false, {"taille"}, W::resize, nullptr, no_plate, nullptr,
       {}},
      {cmd_filtre_rouge, L"&Rouge", M::filtres, false, {"filtre-rouge"}, W::change, filtre<TFC_rouge>, no_plate, nullptr, {}},
      {cmd_filtre_vert, L"Vert", M::filtres, false, {"filtre-vert"}, W::change, filtre<TFC_vert>, no_plate, nullptr, {}},
      {cmd_filtre_bleu, L"Bleu", M::filtres, false, {"filtre-bleu"}, W::change, filtre<TFC_bleu>, no_plate, nullptr, {}},
      {cmd_filtre_jaune, L"Jaune", M::filtres, false, {"filtre-jaune"}, W::change, filtre<TFC_jaune>, no_plate, nullptr, {}},
      {cmd_filtre_cyan, L"Cyan", M::filtres, false, {"filtre-cyan"}, W::change, filtre<TFC_cyan>, no_plate, nullptr, {}},
      {cmd_filtre_magenta, L"Magenta", M::filtres, false, {"filtre-magenta"}, W::change, filtre<TFC_magenta>,
       no_plate, nullptr, {}},
      {cmd_filtre_orange, L"Orange", M::filtres, false, {"filtre-orange"}, W::change, filtre<TFC_orange>, no_plate, nullptr, {}},
      {cmd_filtre_sepia, L"Sépia", M::filtres, false, {"filtre-sepia"}, W::change, filtre<TFC_sepia>, no_plate, nullptr, {}},
      {cmd_filtre_violet, L"Violet", M::filtres, false, {"filtre-violet"}, W::change, filtre<TFC_violet>, no_plate, nullptr, {}},
      {cmd_filtre_rose, L"Rose", M::filtres, false, {"filtre-rose"}, W::change, filtre<TFC_rose>, no_plate, nullptr, {}},
      {cmd_film_cyan, L"Le film de Cyan", M::filtres, true, {"film-cyan"}, W::film, nullptr, F::cyan, nullptr, {}},
      {cmd_film_magenta, L"Le film de Magenta", M::filtres, false, {"film-magenta"}, W::film, nullptr, F::magenta, nullptr, {}},
      {cmd_film_jaune, L"Le film de Jaune", M::filtres, false, {"film-jaune"}, W::film, nullptr, F::jaune, nullptr, {}},
      {cmd_film_noir, L"Le film de Noir", M::filtres, false, {"film-noir"}, W::film, nullptr, F::noir, nullptr, {}},
      {cmd_compter_couleurs, L"Afficher le nombre de couleur(s) de cette image", M::options, true, {"compter"},
       W::count, nullptr, no_plate, nullptr, {}},
      {cmd_retablir, L"Rétablir\tCtrl+Y", M::edition_undo, false, {nullptr}, W::redo, nullptr, no_plate, nullptr,
       {'Y', false}},
      {cmd_recadrer, L"Recadrer\tCtrl+Maj+X", M::edition, true, {nullptr}, W::crop, nullptr, no_plate, nullptr,
       {'X', true}},
  };
  // A reference to the static table, so pointers into it stay valid on every later call.
  return table;
}

const Tpicture_command* picture_command_for_key(uint16_t ch, bool ctrl, bool shift) {
  // Only Ctrl combinations are looked up; a plain letter never gives a command here.
  if (!ctrl) return nullptr;
  for (const Tpicture_command& command : picture_commands()) {
    const char letter = command.key.letter;
    // Rows with no letter (all but Rétablir and Recadrer) are skipped, and Shift must match
    // exactly, so Ctrl+Maj+Y finds nothing.
    if (!letter || command.key.shift != shift) continue;
    // Ctrl+letter can arrive as a control character or as the letter itself in either case. For
    // 'Y' that is 25 ('Y' - 'A' + 1), 89 or 121. The first matching row in table order wins.
    if (ch == uint16_t(letter - 'A' + 1) || ch == uint16_t(letter) || ch == uint16_t(letter + ('a' - 'A')))
      return &command;
  }
  // No row matched, or the key was not a command.
  return nullptr;
}

const Tpicture_command* find_picture_command(uint16_t id) {
  // A linear scan of the table in order; with duplicate ids the first row wins.
  for (const Tpicture_command& command : picture_commands())
    if (command.id == id) return &command;
  // An id that is in no row gives nullptr.
  return nullptr;
}
