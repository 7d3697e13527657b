// ondrelle-cli: applies a sequence of the program's effects to a picture file and writes
// the result, e.g.
//   ondrelle-cli photo.jpg --negatif --rotation-gauche --flou -o out.png
// Effect names are the menu texts in lower case with dashes; --help lists them. Several
// pictures, or folders of them, go into one output folder:
//   ondrelle-cli photos/*.jpg --negatif -o out/ --format png
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>
#ifdef _WIN32
#include <io.h>
// On Windows the POSIX names map to the CRT's underscored functions, so the terminal check in
// run_many reads the same on both platforms.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "cli_batch.h"
#include "effects/colour_count.h"
#include "effects/crop.h"
#include "effects/filters.h"
#include "effects/free_rotation.h"
#include "effects/resize.h"
#include "frame/picture_commands.h"
#include "image/colour_profile.h"
#include "image/jpeg_transform.h"
#include "image/picture_file.h"

namespace {

// How apply_steps handles a step. change calls the command's own change, film calls effects::film
// with the command's plate, count only prints, and resize and crop take a size text that is
// resolved against the picture at that point.
enum class Kind { change, film, count, resize, crop };

struct Effect {
  const Tpicture_command* command = nullptr;  // its row in the program's command table
  Kind kind = Kind::change;
  std::string name;  // derived from the menu text
};

// "Rotation circulaire à gauche" -> "rotation-circulaire-a-gauche": the label before any
// tab, without its mnemonic, lower case, accents dropped, parentheses removed
// ("couleur(s)" -> "couleurs"), and every other run of signs or spaces one dash.
std::string dashed_name(const std::wstring& text) {
  // Example: in "Rotation circulaire à gauche", each space sets a pending dash and 'à' becomes
  // 'a', which gives "rotation-circulaire-a-gauche". When the text has no tab, find returns npos
  // and substr keeps the whole label.
  std::string out;
  // The pending dash is written only in front of the next kept letter, so signs at the end leave
  // no trailing dash.
  bool dash = false;
  for (wchar_t c : text.substr(0, text.find(L'\t'))) {
    // '&' and parentheses are dropped without setting a dash, so "&Flou" gives "flou" and
    // "couleur(s)" gives "couleurs", not "couleur-s".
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
      // A sign before any letter sets no dash, so the name never starts with one.
      dash = !out.empty();
      continue;
    }
    if (dash) out += '-';
    dash = false;
    out += plain;
  }
  return out;
}

// The picture commands as the tool runs them: what the frame runs around an effect (the
// blur's marks, the reduction's guard) has no meaning here; a film's other rendering is
// asked for with "=maj".
std::vector<Effect> named_effects() {
  std::vector<Effect> table;
  // Every command becomes an Effect except history rows, and each keeps a pointer to its row in
  // the table picture_commands returns.
  for (const Tpicture_command& command : picture_commands()) {
    Effect e;
    e.command = &command;
    // The history has nothing to do on a file.
    if (command.way == Trun_way::redo) continue;
    // Run ways that are not film, count, resize or crop (and not skipped as redo) are run as a
    // plain change of the picture.
    e.kind = command.way == Trun_way::film     ? Kind::film
             : command.way == Trun_way::count  ? Kind::count
             : command.way == Trun_way::resize ? Kind::resize
             : command.way == Trun_way::crop   ? Kind::crop
                                               : Kind::change;
    e.name = dashed_name(command.menu_text);
    table.push_back(e);
  }
  return table;
}

// Prefix for every message on stderr, from fail, the batch errors and the notes.
const char* const program = "ondrelle-cli";
const std::string known_input_extensions =
    "(.bmp, .jpg, .jpeg, .png, .gif, .webp, .tif, .tiff, .heic, .heif, .avif ou .jxl)";
const std::string known_output_extensions = "(.bmp, .jpg, .jpeg, .png, .gif, .webp, .tif, .tiff ou .jxl)";

void print_help(const std::vector<Effect>& table) {
  std::printf(
      "Usage : %s ENTRÉE [EFFET...] [-o SORTIE]\n"
      "        %s ENTRÉE... [EFFET...] -o DOSSIER/ [--format png|jpg|bmp|gif|webp|tif|jxl]\n"
      "\n"
      "Applique à l'image ENTRÉE (BMP, JPEG, PNG, GIF, WebP, TIFF, HEIC, AVIF ou JPEG XL) les\n"
      "effets d'Ondrelle, dans l'ordre donné, et écrit le résultat dans SORTIE (format choisi\n"
      "par le nom : .bmp, .jpg, .jpeg, .png, .gif, .webp, .tif, .tiff, .jxl ; HEIC et AVIF\n"
      "sont lus, pas écrits).\n"
      "\n"
      "Avec plusieurs entrées (fichiers ou dossiers, dont les images sont prises dans l'ordre\n"
      "de l'Explorateur), avec --format ou avec une SORTIE finissant par / ou déjà dossier,\n"
      "chaque image est écrite dans DOSSIER sous son nom, avec l'extension du format (par\n"
      "défaut celui de l'entrée). Les images sont traitées sur tous les processeurs ; les\n"
      "échecs sont résumés à la fin et le code de sortie vaut alors 1, les autres images\n"
      "étant écrites quand même.\n"
      "\n"
      "Une animation GIF ou WebP qu'aucun effet ne change, écrite dans son propre format, l'est\n"
      "entière ; autrement seule sa première image est écrite, et l'outil le dit.\n"
      "\n"
      "Effets (nom, raccourcis, texte du menu) :\n",
      program, program);
  // Each effect line is padded to 58 columns so the quoted menu texts line up. Films show
  // "[=maj]", and resize and crop show the argument they expect, followed by any short aliases.
  for (const Effect& e : table) {
    std::string line = "  --" + e.name;
    if (e.kind == Kind::film) line += "[=maj]";
    if (e.kind == Kind::resize) line += " TAILLE";
    if (e.kind == Kind::crop) line += " ZONE";
    // Null entries in cli_names are skipped, here and in the lookup in run.
    for (const char* a : e.command->cli_names)
      if (a) line += std::string(", --") + a;
    std::printf("%-58s \"%s\"\n", line.c_str(), wide_to_utf8(e.command->menu_text).c_str());
  }
  std::printf(
      "  --rotation DEGRÉS                                        rotation libre (positif : sens inverse des\n"
      "                                                           aiguilles d'une montre) ; des --rotation\n"
      "                                                           consécutives s'ajoutent comme les pas au clavier\n"
      "\n"
      "  --vers-srgb                                              convertit l'image de son profil de couleurs\n"
      "                                                           (ICC, PNG cHRM/gAMA, Adobe RGB d'EXIF) en sRGB\n"
      "                                                           avant les effets, et écrit le profil sRGB\n"
      "\n"
      "Les films prennent le rendu du programme sans touche ; =maj donne celui de Maj ou Ctrl.\n"
      "TAILLE vaut LxH (ou L×H) en pixels, Lx ou xH pour un seul côté (l'autre gardant les\n"
      "proportions), ou P%% pour les deux côtés (Lanczos 3 sur les pixels de l'image).\n"
      "ZONE vaut LxH+X+Y : L x H pixels à partir de la colonne X et de la ligne Y (+0+0 par\n"
      "défaut) ; ce qui dépasse de l'image est laissé de côté.\n"
      "--compter écrit le nombre de couleurs différentes de l'image à ce point de la suite.\n"
      "-o est obligatoire dès qu'un effet change l'image. Le fichier de sortie n'est écrit\n"
      "qu'en entier : en cas d'échec, il n'existe pas (ou reste tel qu'il était).\n"
      "\n"
      "Les métadonnées de l'entrée (EXIF, XMP, IPTC, profil de couleurs) sont écrites avec\n"
      "l'image. Une image JPEG seulement tournée ou retournée, écrite en JPEG, l'est sans\n"
      "perte quand sa taille le permet.\n"
      "  --sans-metadonnees                                       n'écrit que le profil de couleurs\n");
}

// Prints the message with the program prefix and ends the process. In this file code 2 is used for
// command-line mistakes and 1 for failures while reading, changing or writing.
[[noreturn]] void fail(int code, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  std::exit(code);
}

// One item of the ordered effect list. inverse matters only for films, degrees only for free
// rotation.
struct Step {
  const Effect* effect = nullptr;  // null: a free rotation step
  bool inverse = false;
  double degrees = 0;
  std::string size;  // resize and crop only, as given
};


// The whole text must be a finite number: "45" and "-7.5" pass, while "45deg", "" and "inf" fail.
// strtod still accepts leading spaces.
bool parse_degrees(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end && *end == 0 && std::isfinite(out);
}

// Consecutive rotation steps form one series, as key presses do in the program: each step
// adds to the angle and the series' first picture is turned by the whole of it. Colour
// counts go to `counts`, after `label` when there is one.
void apply_steps(const std::vector<Step>& steps, TBitmap& picture, FILE* counts, const std::string& label) {
  // Copy of the picture taken at the first rotation of a series. Each step of the series turns
  // this copy by the running total instead of turning the previous result again.
  std::unique_ptr<TBitmap> rotation_source;
  double angle = 0;
  for (const Step& s : steps) {
    // An effect whose result would be too large, or that runs out of memory, stops the run
    // cleanly: nothing is written.
    try {
      if (!s.effect) {
        // First rotation step of a series: the picture as the earlier steps left it becomes the
        // source and the total starts at 0.
        if (!rotation_source) {
          rotation_source = std::make_unique<TBitmap>();
          rotation_source->Assign(picture);
          angle = 0;
        }
        // The new total comes from the same rule the program uses for key presses, not from a
        // plain sum here.
        const double next = effects::angle_apres_le_pas(angle, s.degrees);
        effects::rotation_libre(*rotation_source, next, picture);
        angle = next;  // a refused step does not count
        continue;
      }
      // Any other step ends the series, so a later --rotation starts from the picture as it is
      // then.
      rotation_source.reset();
      switch (s.effect->kind) {
        case Kind::change: s.effect->command->change(picture); break;
        case Kind::film: effects::film(picture, s.effect->command->plate, s.inverse); break;
        case Kind::resize: {
          resize_size size;
          // The request is resolved against the current size, so "50%" after an earlier crop
          // halves the cropped picture, not the file's size.
          if (!parse_resize_request(s.size, picture.Width(), picture.Height(), size))
            throw cli_error("taille invalide : « " + s.size + " »");
          effects::redimensionner(picture, size.width, size.height);
          break;
        }
        case Kind::crop: {
          picture_rect zone;
          // The result is ignored because run already refused zones that do not parse.
          effects::parse_crop_request(s.size, zone);  // checked when the command line was read
          // The zone is clipped to the picture, and only a zone with no overlap fails. For
          // example, 10x10+500+0 on a picture 400 pixels wide is refused.
          if (clip_selection(zone, picture.Width(), picture.Height()).empty())
            throw cli_error("la zone « " + s.size + " » est hors de l'image");
          // Cropping into a separate bitmap and then swapping leaves the picture unchanged if
          // recadrer_depuis throws.
          TBitmap kept;
          effects::recadrer_depuis(picture, zone, kept);
          picture.Swap(kept);
          break;
        }
        case Kind::count:
          // With a label (the input path in batch runs), each count line says which picture it
          // belongs to.
          if (label.empty()) std::fprintf(counts, "%u\n", effects::nombre_de_couleurs(picture));
          else std::fprintf(counts, "%s : %u\n", label.c_str(), effects::nombre_de_couleurs(picture));
          break;
      }
    } catch (const std::exception& e) {
      // Every failure, including the cli_error thrown above, is worded with the option that caused
      // it. failure_reason gives a cli_error's own text, so this reads "impossible d'appliquer «
      // --x » : taille invalide…".
      const std::string name = s.effect ? "--" + s.effect->name : "--rotation";
      throw cli_error("impossible d'appliquer « " + name + " » : " + failure_reason(e));
    }
  }
  // Sends the count lines out now instead of when the buffer fills, for example when stdout is a
  // pipe.
  std::fflush(counts);
}

bool ends_with_separator(const std::string& s) {
  // Both '/' and '\\' count as a folder ending on every platform.
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// --vers-srgb: the file's colours taken to sRGB, before any effect.
void colours_to_srgb(bool asked, TBitmap& picture, picture_metadata& metadata) {
  if (!asked) return;
  try {
    // A failed conversion is worded like a failed effect, naming --vers-srgb.
    convert_to_srgb(picture, metadata);
  } catch (const std::exception& e) {
    throw cli_error("impossible d'appliquer « --vers-srgb » : " + failure_reason(e));
  }
}

// Batch mode: it expands the inputs, builds one job per picture in the output folder, runs them in
// parallel and then reports. It returns 1 when anything failed, while the other pictures are still
// written.
int run_many(const std::vector<std::string>& arguments, const std::vector<Step>& steps, const std::string& output,
             const std::string& format, bool keep_metadata, bool to_srgb) {
  if (output.empty()) fail(2, "aucun dossier de sortie : ajoutez -o DOSSIER/");
  // A name that is not a folder yet must say it is meant as one, so that a file name
  // given by mistake is not turned into a new folder.
  if (!ends_with_separator(output) && !is_folder(output))
    fail(2, "plusieurs images (« " + arguments.back() + " »...) vont dans un dossier : -o " + output + "/");
  std::vector<std::string> errors;
  // Unreadable folders and special files come back in errors; they never become jobs.
  const std::vector<std::string> inputs = batch_inputs(arguments, errors);
  for (const std::string& e : errors) std::fprintf(stderr, "%s: %s\n", program, e.c_str());
  // Exit code 1 when inputs were lost to errors, 2 when the arguments simply held no picture (for
  // example an empty folder).
  if (inputs.empty()) fail(errors.empty() ? 2 : 1, "aucune image à traiter");
  // The folder is created only once there is something to put in it.
  if (!make_folder(output)) fail(1, "impossible de créer le dossier « " + output + " »");
  std::vector<Tbatch_job> jobs = batch_jobs(inputs, output, format);
  // batch_jobs has no metadata parameter, so the choice is set on each job afterwards.
  for (Tbatch_job& job : jobs) job.keep_metadata = keep_metadata;
  // Progress is drawn only on a terminal, so redirected stderr gets no escape codes.
  const bool terminal = isatty(fileno(stderr));
  std::vector<std::string> notes;
  // 0 workers means every core.
  const auto failures = run_batch(
      jobs, 0,
      [&](TBitmap& picture, picture_metadata& metadata, const std::string& input) {
        colours_to_srgb(to_srgb, picture, metadata);
        // The input path is the label, so --compter prints "path : count" for each picture.
        apply_steps(steps, picture, stdout, input);
      },
      [&](size_t done, const std::string& input) {
        if (!terminal) return;
        // One line rewritten in place, cut so that it never wraps.
        std::string name = input.size() > 50 ? "…" + input.substr(input.size() - 49) : input;
        // "\r\033[K" returns to the start of the line and clears it before the counter is
        // rewritten.
        std::fprintf(stderr, "\r\033[K%zu / %zu  %s", done, jobs.size(), name.c_str());
        // After the last job the line is cleared so that the notes and the summary start on a
        // clean line.
        if (done == jobs.size()) std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
      },
      &notes);
  for (const std::string& n : notes) std::fprintf(stderr, "%s: %s\n", program, n.c_str());
  // Expansion errors count as failures too. For example, 10 jobs with 2 failed and 1 unreadable
  // folder print "3 échec(s), 8 image(s) écrite(s) sur 10". Only job failures are listed below,
  // since the errors were printed earlier.
  const size_t failed = failures.size() + errors.size();
  if (failed == 0) return 0;
  std::fprintf(stderr, "%s: %zu échec(s), %zu image(s) écrite(s) sur %zu :\n", program, failed,
               jobs.size() - failures.size(), jobs.size());
  for (const Tbatch_failure& f : failures) std::fprintf(stderr, "  %s : %s\n", f.input.c_str(), f.reason.c_str());
  return 1;
}

// Reads the arguments in one pass: options and inputs may come in any order, and effects are kept
// in the order given. It then either hands over to run_many or handles a single file.
int run(const std::vector<std::string>& args) {
  const std::vector<Effect> table = named_effects();
  std::string input, output, format;
  std::vector<std::string> inputs;
  bool many = false;
  std::vector<Step> steps;
  bool changes = false, to_srgb = false;
  bool keep_metadata = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help" || a == "--aide") {
      // Help is printed and the tool exits with 0 whatever else the arguments hold.
      print_help(table);
      return 0;
    }
    if (a == "--sans-metadonnees" || a == "--sans-métadonnées") {
      keep_metadata = false;
      continue;
    }
    if (a == "-o" || a == "--sortie" || a == "--output") {
      if (i + 1 >= args.size()) fail(2, a + " attend un nom de fichier");
      output = args[++i];
      continue;
    }
    if (a == "--format") {
      if (i + 1 >= args.size()) fail(2, "--format attend png, jpg, bmp, gif, webp, tif ou jxl");
      format = args[++i];
      if (batch_format_kind(format) == PictureKind::none)
        fail(2, "format inconnu : « " + format + " » (png, jpg, jpeg, bmp, gif, webp, tif, tiff ou jxl)");
      // --format alone switches to batch mode, even with a single input.
      many = true;
      continue;
    }
    if (a == "--vers-srgb") {
      to_srgb = true;
      // The conversion changes the picture, so -o becomes required.
      changes = true;
      continue;
    }
    // Handled before the table lookup, in both the "--rotation 30" and "--rotation=30" forms.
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
      // "--name=value" is split at the first '='.
      std::string name = a.substr(2), value;
      const size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
      const Effect* found = nullptr;
      // The loop does not stop at a match: both the dashed name and the aliases are tried, and the
      // last matching entry in the table wins.
      for (const Effect& e : table) {
        if (e.name == name) found = &e;
        for (const char* alias : e.command->cli_names)
          if (alias && name == alias) found = &e;
      }
      if (!found) fail(2, "effet inconnu : « " + a + " » (--help donne la liste)");
      Step s;
      s.effect = found;
      if (found->kind == Kind::resize) {
        // Without '=', the value is the next argument.
        if (eq == std::string::npos) {
          if (i + 1 >= args.size()) fail(2, a + " attend une taille (LxH, Lx, xH ou P%)");
          value = args[++i];
        }
        resize_size check;
        // A placeholder 1000x1000 picture only checks the syntax before any file is opened; the
        // real size is resolved in apply_steps.
        if (!parse_resize_request(value, 1000, 1000, check))
          fail(2, "taille invalide : « " + value + " » (LxH, Lx, xH ou P%)");
        s.size = value;
        steps.push_back(s);
        changes = true;
        continue;
      }
      if (found->kind == Kind::crop) {
        if (eq == std::string::npos) {
          if (i + 1 >= args.size()) fail(2, a + " attend une zone (LxH+X+Y)");
          value = args[++i];
        }
        picture_rect check;
        // Only the syntax is checked here; apply_steps parses the zone again and clips it to the
        // picture.
        if (!effects::parse_crop_request(value, check)) fail(2, "zone invalide : « " + value + " » (LxH+X+Y)");
        s.size = value;
        steps.push_back(s);
        changes = true;
        continue;
      }
      if (eq != std::string::npos) {
        // "=maj" and "=ctrl" both select the film's other rendering, and any other value or effect
        // is refused.
        if (found->kind != Kind::film || (value != "maj" && value != "ctrl"))
          fail(2, "option invalide : « " + a + " » (seuls les films prennent =maj)");
        s.inverse = true;
      }
      steps.push_back(s);
      // --compter alone does not require -o: "ondrelle-cli photo.jpg --compter" only prints the
      // count.
      changes = changes || found->kind != Kind::count;
      continue;
    }
    // A lone "-" is not treated as an option and is taken as an input name.
    if (a.size() > 1 && a[0] == '-') fail(2, "option inconnue : « " + a + " »");
    inputs.push_back(a);
  }
  // Batch mode if any of these holds: --format, several inputs, an output ending in a separator or
  // already a folder, or any input that is a folder.
  many = many || inputs.size() > 1 || ends_with_separator(output) || is_folder(output);
  for (const std::string& in : inputs) many = many || is_folder(in);
  if (many) return run_many(inputs, steps, output, format, keep_metadata, to_srgb);
  if (!inputs.empty()) input = inputs[0];
  if (input.empty()) fail(2, "aucune image d'entrée (--help pour l'usage)");
  if (changes && output.empty()) fail(2, "aucun fichier de sortie : ajoutez -o SORTIE");
  PictureKind out_kind = PictureKind::none;
  if (!output.empty()) {
    out_kind = picture_kind_for_save(lower_ascii(output));
    // The message tells apart a format that is read but not written (HEIC, AVIF) from an unknown
    // extension.
    if (out_kind == PictureKind::none && picture_kind_for_open(lower_ascii(output)) != PictureKind::none)
      fail(2, "format non écrit pour « " + output + " » " + known_output_extensions);
    if (out_kind == PictureKind::none)
      fail(2, "format de sortie inconnu pour « " + output + " » " + known_output_extensions);
  }
  // Told before anything is opened: reading a FIFO would wait for ever.
  if (const std::string why = not_a_file_reason(input); !why.empty()) fail(1, "« " + input + " » refusé : " + why);
  // The content decides what a file is; the name only when the content is none of ours.
  if (picture_kind_of_file(input, picture_kind_for_open(lower_ascii(input))) == PictureKind::none)
    fail(2, "format d'entrée inconnu pour « " + input + " » " + known_input_extensions);
  // The output is checked the same way, when there is one, before any work is done.
  if (const std::string why = output.empty() ? "" : not_a_file_reason(output); !why.empty())
    fail(1, "« " + output + " » refusé : " + why);

  TBitmap picture;
  picture_info source;
  try {
    load_picture(input, picture, &source);  // read as its content is
  } catch (const std::exception& e) {
    fail(1, "impossible de lire « " + input + " » : " + failure_reason(e));
  }

  try {
    // Colours are converted before the effects so that they work on sRGB values.
    colours_to_srgb(to_srgb, picture, source.metadata);
    // No label in single-file mode: a count prints as a bare number.
    apply_steps(steps, picture, stdout, "");
  } catch (const std::exception& e) {
    fail(1, failure_reason(e));
  }

  // The output is empty only when every step was a count, and then nothing is written.
  if (!output.empty()) {
    try {
      std::string note;
      save_cli_picture(input, output, picture, out_kind, source, keep_metadata, note);
      // The note is printed after a successful save, for example when only the first frame of an
      // animation was written.
      if (!note.empty()) std::fprintf(stderr, "%s: %s\n", program, note.c_str());
    } catch (const std::exception& e) {
      fail(1, "impossible d'écrire « " + output + " » : " + failure_reason(e));
    }
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  // The wide arguments are turned into UTF-8 so run sees the same kind of strings as on other
  // platforms; argv[0] is skipped.
  for (int i = 1; i < argc; ++i) args.push_back(wide_to_utf8(argv[i]));
  return run(args);
}
#else
// argv[0], the program's own name, is left out.
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
