// ondrelle-cli: applies a sequence of the program's effects to a picture file and writes
// the result, e.g.
//   ondrelle-cli photo.jpg --negatif --rotation-gauche --flou -o out.png
// Effect names are the menu texts in lower case with dashes; --help lists them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "effects/blur.h"
#include "effects/colour_count.h"
#include "effects/filters.h"
#include "effects/free_rotation.h"
#include "effects/tones.h"
#include "effects/turns.h"
#include "frame/U_tavelle_menu.h"
#include "image/picture_file.h"

namespace {

enum class Kind { change, film, count };

struct Effect {
  uint16_t command = 0;  // the menu command whose text names the effect
  std::vector<const char*> aliases;
  Kind kind = Kind::change;
  void (*change)(TBitmap&) = nullptr;
  effects::Film plate = effects::Film::cyan;
  std::string name;  // derived from the menu text
  std::wstring menu_text;
};

void reduire(TBitmap& p) { effects::reduire_au_quart(p); }
template <TFilter_color F>
void filtre(TBitmap& p) {
  effects::filtre(p, F);
}

Effect change(uint16_t command, std::vector<const char*> aliases, void (*f)(TBitmap&)) {
  Effect e;
  e.command = command;
  e.aliases = std::move(aliases);
  e.kind = Kind::change;
  e.change = f;
  return e;
}
Effect film(uint16_t command, const char* alias, effects::Film plate) {
  Effect e;
  e.command = command;
  e.aliases = {alias};
  e.kind = Kind::film;
  e.plate = plate;
  return e;
}

std::vector<Effect> effect_table() {
  using F = effects::Film;
  Effect count;
  count.command = cmd_compter_couleurs;
  count.aliases = {"compter"};
  count.kind = Kind::count;
  return {
      change(cmd_noir_et_blanc, {"noir-et-blanc"}, effects::noir_et_blanc),
      change(cmd_niveau_de_gris, {"gris"}, effects::niveau_de_gris),
      change(cmd_negatif, {"negatif"}, effects::negatif),
      change(cmd_lumiere_en_teinte, {"teinte"}, effects::lumiere_en_teinte),
      change(cmd_saturation_en_lumiere, {"saturation"}, effects::saturation_en_lumiere),
      change(cmd_flou_gaussien, {"flou"}, effects::flou_gaussien),
      change(cmd_rotation_gauche, {"rotation-gauche"}, effects::rotation_a_gauche),
      change(cmd_rotation_droite, {"rotation-droite"}, effects::rotation_a_droite),
      change(cmd_rotation_180, {"rotation-180"}, effects::rotation_180),
      change(cmd_mirroir_horizontal, {"miroir-horizontal"}, effects::mirroir_horizontal),
      change(cmd_mirroir_vertical, {"miroir-vertical"}, effects::mirroir_vertical),
      change(cmd_reduire_au_quart, {"reduire", "quart"}, reduire),
      change(cmd_filtre_rouge, {"filtre-rouge"}, filtre<TFC_rouge>),
      change(cmd_filtre_vert, {"filtre-vert"}, filtre<TFC_vert>),
      change(cmd_filtre_bleu, {"filtre-bleu"}, filtre<TFC_bleu>),
      change(cmd_filtre_jaune, {"filtre-jaune"}, filtre<TFC_jaune>),
      change(cmd_filtre_cyan, {"filtre-cyan"}, filtre<TFC_cyan>),
      change(cmd_filtre_magenta, {"filtre-magenta"}, filtre<TFC_magenta>),
      change(cmd_filtre_orange, {"filtre-orange"}, filtre<TFC_orange>),
      change(cmd_filtre_sepia, {"filtre-sepia"}, filtre<TFC_sepia>),
      change(cmd_filtre_violet, {"filtre-violet"}, filtre<TFC_violet>),
      change(cmd_filtre_rose, {"filtre-rose"}, filtre<TFC_rose>),
      film(cmd_film_cyan, "film-cyan", F::cyan),
      film(cmd_film_magenta, "film-magenta", F::magenta),
      film(cmd_film_jaune, "film-jaune", F::jaune),
      film(cmd_film_noir, "film-noir", F::noir),
      count,
  };
}

// "Rotation circulaire à gauche" -> "rotation-circulaire-a-gauche": the label before any
// tab, without its mnemonic, lower case, accents dropped, parentheses removed
// ("couleur(s)" -> "couleurs"), and every other run of signs or spaces one dash.
std::string dashed_name(const std::wstring& text) {
  std::string out;
  bool dash = false;
  for (wchar_t c : text.substr(0, text.find(L'\t'))) {
    if (c == L'&' || c == L'(' || c == L')') continue;
    char plain = 0;
    if (c >= L'A' && c <= L'Z') plain = char(c - L'A' + 'a');
    else if ((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')) plain = char(c);
    else if (std::wcschr(L"àâäÀÂ", c)) plain = 'a';
    else if (std::wcschr(L"éèêëÉÈÊ", c)) plain = 'e';
    else if (std::wcschr(L"îïÎ", c)) plain = 'i';
    else if (std::wcschr(L"ôöÔ", c)) plain = 'o';
    else if (std::wcschr(L"ùûüÙ", c)) plain = 'u';
    else if (c == L'ç' || c == L'Ç') plain = 'c';
    if (!plain) {
      dash = !out.empty();
      continue;
    }
    if (dash) out += '-';
    dash = false;
    out += plain;
  }
  return out;
}

std::vector<Effect> named_effects() {
  std::vector<Effect> table = effect_table();
  for (const Tmenu_popup& popup : menu_popups())
    for (const Tmenu_entry& entry : popup.entries)
      for (Effect& e : table)
        if (!entry.separator() && entry.id == e.command) {
          e.menu_text = entry.text;
          e.name = dashed_name(entry.text);
        }
  return table;
}

const char* const program = "ondrelle-cli";
const std::string known_extensions = "(.bmp, .jpg, .jpeg, .png, .gif, .webp, .tif ou .tiff)";

void print_help(const std::vector<Effect>& table) {
  std::printf(
      "Usage : %s ENTRÉE [EFFET...] [-o SORTIE]\n"
      "\n"
      "Applique à l'image ENTRÉE (BMP, JPEG, PNG, GIF, WebP ou TIFF) les effets d'Ondrelle, dans\n"
      "l'ordre donné, et écrit le résultat dans SORTIE (format choisi par le nom : .bmp, .jpg,\n"
      ".jpeg, .png, .gif, .webp, .tif, .tiff).\n"
      "\n"
      "Effets (nom, raccourcis, texte du menu) :\n",
      program);
  for (const Effect& e : table) {
    std::string line = "  --" + e.name;
    if (e.kind == Kind::film) line += "[=maj]";
    for (const char* a : e.aliases) line += std::string(", --") + a;
    std::printf("%-58s \"%s\"\n", line.c_str(), wide_to_utf8(e.menu_text).c_str());
  }
  std::printf(
      "  --rotation DEGRÉS                                        rotation libre (positif : sens inverse des\n"
      "                                                           aiguilles d'une montre) ; des --rotation\n"
      "                                                           consécutives s'ajoutent comme les pas au clavier\n"
      "\n"
      "Les films prennent le rendu du programme sans touche ; =maj donne celui de Maj ou Ctrl.\n"
      "--compter écrit le nombre de couleurs différentes de l'image à ce point de la suite.\n"
      "-o est obligatoire dès qu'un effet change l'image. Le fichier de sortie n'est écrit\n"
      "qu'en entier : en cas d'échec, il n'existe pas (ou reste tel qu'il était).\n");
}

[[noreturn]] void fail(int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  std::exit(code);
}

struct Step {
  const Effect* effect = nullptr;  // null: a free rotation step
  bool inverse = false;
  double degrees = 0;
};

// Consecutive rotation steps form one series, as key presses do in the program: each step
// adds to the angle and the series' first picture is turned by the whole of it.
void apply(const Step& s, TBitmap& picture, std::unique_ptr<TBitmap>& rotation_source, double& angle) {
  if (!s.effect) {
    if (!rotation_source) {
      rotation_source = std::make_unique<TBitmap>();
      rotation_source->Assign(picture);
      angle = 0;
    }
    const double next = effects::angle_apres_le_pas(angle, s.degrees);
    effects::rotation_libre(*rotation_source, next, picture);
    angle = next;
    return;
  }
  rotation_source.reset();
  switch (s.effect->kind) {
    case Kind::change: s.effect->change(picture); break;
    case Kind::film: effects::film(picture, s.effect->plate, s.inverse); break;
    case Kind::count: std::printf("%u\n", effects::nombre_de_couleurs(picture)); break;
  }
}

std::string reason_of(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "mémoire insuffisante";
  return e.what();
}

bool parse_degrees(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end && *end == 0 && std::isfinite(out);
}

int run(const std::vector<std::string>& args) {
  const std::vector<Effect> table = named_effects();
  std::string input, output;
  std::vector<Step> steps;
  bool changes = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help" || a == "--aide") {
      print_help(table);
      return 0;
    }
    if (a == "-o" || a == "--sortie" || a == "--output") {
      if (i + 1 >= args.size()) fail(2, a + " attend un nom de fichier");
      output = args[++i];
      continue;
    }
    if (a == "--rotation" || a.rfind("--rotation=", 0) == 0) {
      std::string value;
      if (a == "--rotation") {
        if (i + 1 >= args.size()) fail(2, "--rotation attend un angle en degrés");
        value = args[++i];
      } else {
        value = a.substr(std::strlen("--rotation="));
      }
      Step s;
      if (!parse_degrees(value, s.degrees)) fail(2, "angle de rotation invalide : « " + value + " »");
      steps.push_back(s);
      changes = true;
      continue;
    }
    if (a.rfind("--", 0) == 0) {
      std::string name = a.substr(2), value;
      const size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
      const Effect* found = nullptr;
      for (const Effect& e : table) {
        if (e.name == name) found = &e;
        for (const char* alias : e.aliases)
          if (name == alias) found = &e;
      }
      if (!found) fail(2, "effet inconnu : « " + a + " » (--help donne la liste)");
      Step s;
      s.effect = found;
      if (eq != std::string::npos) {
        if (found->kind != Kind::film || (value != "maj" && value != "ctrl"))
          fail(2, "option invalide : « " + a + " » (seuls les films prennent =maj)");
        s.inverse = true;
      }
      steps.push_back(s);
      changes = changes || found->kind != Kind::count;
      continue;
    }
    if (a.size() > 1 && a[0] == '-') fail(2, "option inconnue : « " + a + " »");
    if (!input.empty()) fail(2, "une seule image d'entrée, pas aussi « " + a + " »");
    input = a;
  }
  if (input.empty()) fail(2, "aucune image d'entrée (--help pour l'usage)");
  if (changes && output.empty()) fail(2, "aucun fichier de sortie : ajoutez -o SORTIE");
  PictureKind out_kind = PictureKind::none;
  if (!output.empty()) {
    out_kind = picture_kind_for_save(lower_ascii(output));
    if (out_kind == PictureKind::none)
      fail(2, "format de sortie inconnu pour « " + output + " » " + known_extensions);
  }
  if (picture_kind_for_open(lower_ascii(input)) == PictureKind::none)
    fail(2, "format d'entrée inconnu pour « " + input + " » " + known_extensions);

  TBitmap picture;
  try {
    load_picture(input, picture);
  } catch (const std::exception& e) {
    fail(1, "impossible de lire « " + input + " » : " + reason_of(e));
  }

  std::unique_ptr<TBitmap> rotation_source;
  double angle = 0;
  for (const Step& s : steps) {
    // An effect whose result would be too large, or that runs out of memory, stops the run
    // cleanly: nothing is written.
    try {
      apply(s, picture, rotation_source, angle);
    } catch (const std::exception& e) {
      const std::string name = s.effect ? "--" + s.effect->name : "--rotation";
      fail(1, "impossible d'appliquer « " + name + " » : " + reason_of(e));
    }
  }
  std::fflush(stdout);

  if (!output.empty()) {
    try {
      save_picture(output, picture, out_kind);
    } catch (const std::exception& e) {
      fail(1, "impossible d'écrire « " + output + " » : " + reason_of(e));
    }
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(wide_to_utf8(argv[i]));
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
