#include "frame/U_tavelle_menu.h"

namespace {
constexpr Tmenu_entry separator{0, nullptr};
}

const wchar_t* const about_item_text = L"?";

const std::vector<Tmenu_popup>& menu_popups() {
  // Three popups are not in numeric order on purpose: "Coller" follows "Copier", the
  // tiles come before the frame, and the reduction closes the effects.
  static const std::vector<Tmenu_popup> popups = {
      {L"Fichier",
       {{cmd_nouveau, L"Nouveau\tCtrl+N"},
        {cmd_ouvrir, L"Ouvrir...\tCtrl+O"},
        {cmd_enregistrer, L"Enregistrer\tCtrl+E"},
        {cmd_enregistrer_sous, L"Enregistrer sous...\tCtrl+S"},
        separator,
        {cmd_imprimer, L"Imprimer...\tCtrl+I"},
        separator,
        {cmd_quitter, L"Quitter\tCtrl+Q"}}},
      {L"Edition",
       {{cmd_annuler, L"Annuler\tCtrl+Z"},
        separator,
        {cmd_copier, L"Copier\tCtrl+C"},
        {cmd_coller, L"Coller\tCtrl+V"}}},
      {L"Options",
       {{cmd_grille, L"Afficher la grille"},
        {cmd_carreaux, L"Afficher des carreaux égaux"},
        {cmd_cadre, L"Afficher le cadre"},
        {cmd_reticule, L"Afficher le réticule"},
        separator,
        {cmd_compter_couleurs, L"Afficher le nombre de couleur(s) de cette image"}}},
      {L"Effets",
       {{cmd_noir_et_blanc, L"En noir et blanc"},
        {cmd_niveau_de_gris, L"En niveau de gris"},
        {cmd_negatif, L"Effectuer un négatif"},
        {cmd_lumiere_en_teinte, L"Remplacer la lumière par la teinte"},
        {cmd_saturation_en_lumiere, L"Remplacer la saturation par la lumière"},
        separator,
        {cmd_flou_gaussien, L"Effectuer un flou Gaussien"},
        separator,
        {cmd_rotation_gauche, L"Rotation circulaire à gauche"},
        {cmd_rotation_droite, L"Rotation circulaire à droite"},
        {cmd_rotation_180, L"Rotation circulaire de 180°"},
        separator,
        {cmd_mirroir_horizontal, L"Mirroir horizontal"},
        {cmd_mirroir_vertical, L"Mirroir verticale"},
        separator,
        {cmd_reduire_au_quart, L"Réduire cette image à un quart de sa surface"}}},
      {L"Filtres",
       {{cmd_filtre_rouge, L"&Rouge"},
        {cmd_filtre_vert, L"Vert"},
        {cmd_filtre_bleu, L"Bleu"},
        {cmd_filtre_jaune, L"Jaune"},
        {cmd_filtre_cyan, L"Cyan"},
        {cmd_filtre_magenta, L"Magenta"},
        {cmd_filtre_orange, L"Orange"},
        {cmd_filtre_sepia, L"Sépia"},
        {cmd_filtre_violet, L"Violet"},
        {cmd_filtre_rose, L"Rose"},
        separator,
        {cmd_film_cyan, L"Le film de Cyan"},
        {cmd_film_magenta, L"Le film de Magenta"},
        {cmd_film_jaune, L"Le film de Jaune"},
        {cmd_film_noir, L"Le film de Noir"}}},
  };
  return popups;
}

Tmenu_states menu_states(bool has_image, bool has_file_name, bool has_undo) {
  return {has_image && has_file_name, has_image, has_undo};
}
