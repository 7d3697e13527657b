/*
 * Builds the French sentences the frame shows, with no window involved. failure_text joins a
 * command's opening to a cause's ending with " : ". The questions about saving, overwriting and
 * the Recycle Bin are made the same way, and every file name is wrapped by quoted.
 * overwrite_question_text names only the losses that apply and joins them as a French list.
 */
#include "frame/messages.h"

#include "image/document_state.h"
#include "image/picture_file.h"

namespace {

// Each byte becomes one wide character with no decoding, so only ASCII text such as the extension
// lists comes out right.
std::wstring widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Wraps the name as « name », with a space inside each guillemet.
std::wstring quoted(const std::wstring& file) { return L"« " + file + L" »"; }

}  // namespace

std::wstring cause_text(failure_cause cause) {
  switch (cause) {
    case failure_cause::disk_full: return L"le disque est plein.";
    case failure_cause::access_denied: return L"accès refusé.";
    case failure_cause::folder_missing: return L"le dossier n'existe pas.";
    case failure_cause::file_missing: return L"le fichier n'existe pas.";
    case failure_cause::name_too_long: return L"le nom du fichier est trop long.";
    case failure_cause::is_folder: return L"c'est un dossier, pas un fichier d'image.";
    case failure_cause::format_not_read:
      // The extension lists are fetched on each call, so the text always follows the program's own
      // tables.
      return L"ce programme ne lit pas ce format (extensions : " + widen(readable_extension_list()) + L").";
    case failure_cause::format_not_written:
      return L"ce programme n'enregistre pas ce format (extensions : " + widen(writable_extension_list()) + L").";
    case failure_cause::damaged:
      return L"le fichier est endommagé ou ce n'est pas une image que ce programme sait lire.";
    case failure_cause::too_large: return L"l'image est trop grande.";
    case failure_cause::too_large_for_format: return L"l'image est trop grande pour ce format.";
    case failure_cause::read_failed: return L"le fichier n'a pas pu être lu.";
    case failure_cause::write_failed: return L"le fichier n'a pas pu être écrit.";
    case failure_cause::out_of_memory: return L"la mémoire est insuffisante.";
    case failure_cause::no_printer: return L"aucune imprimante n'est installée.";
    case failure_cause::print_refused: return L"l'imprimante a refusé le travail.";
    case failure_cause::clipboard_busy: return L"le presse-papiers est utilisé par un autre programme.";
    case failure_cause::pasted_bitmap_unreadable: return L"l'image du presse-papiers est vide ou illisible.";
    case failure_cause::cancelled: return L"une autre commande l'a interrompue.";  // never told so far
    case failure_cause::unexpected: break;
  }
  // Reached for failure_cause::unexpected and for any value that no case above lists.
  return L"une erreur inattendue s'est produite.";
}

namespace {

// Print, copy and paste speak of "l'image" and leave `file` unused; effect, and any unlisted
// value, falls to the general sentence below.
std::wstring command_text(failed_command command, const std::wstring& file) {
  switch (command) {
    case failed_command::open: return L"Impossible d'ouvrir " + quoted(file);
    case failed_command::save: return L"Impossible d'enregistrer " + quoted(file);
    case failed_command::print: return L"Impossible d'imprimer l'image";
    case failed_command::copy: return L"Impossible de copier l'image";
    case failed_command::paste: return L"Impossible de coller";
    case failed_command::recycle: return L"Impossible de mettre " + quoted(file) + L" à la corbeille";
    case failed_command::effect: break;
  }
  return L"Impossible d'effectuer cette commande";
}

}  // namespace

std::wstring save_question_text(const std::wstring& file) {
  // An empty `file` means the picture has no file, so it is called the unnamed picture.
  if (file.empty()) return L"Enregistrer les modifications de l'image sans nom ?";
  return L"Enregistrer les modifications de " + quoted(file) + L" ?";
}

std::wstring recycle_question_text(const std::wstring& file) {
  return L"Mettre " + quoted(file) + L" à la corbeille ?";
}

// For example, print with no_printer gives "Impossible d'imprimer l'image : aucune imprimante
// n'est installée.".
std::wstring failure_text(failed_command command, failure_cause cause, const std::wstring& file) {
  return command_text(command, file) + L" : " + cause_text(cause);
}

std::wstring skipped_files_text(const std::vector<std::pair<std::wstring, failure_cause>>& skipped) {
  std::wstring text = L"Ces fichiers n'ont pas été ouverts :";
  // Each file adds one line under the heading; an empty list leaves only the heading.
  for (const auto& [file, cause] : skipped) text += L"\n" + quoted(file) + L" : " + cause_text(cause);
  return text;
}

std::wstring overwrite_question_text(const std::wstring& file, const picture_losses& lost) {
  std::vector<std::wstring> parts;
  // A single frame or page is not a loss, so only counts above 1 appear, and depth only above 8
  // bits.
  if (lost.frames > 1) parts.push_back(L"une animation de " + std::to_wstring(lost.frames) + L" images");
  if (lost.pages > 1) parts.push_back(std::to_wstring(lost.pages) + L" pages");
  if (lost.transparency) parts.push_back(L"une transparence");
  if (lost.bits_per_sample > 8) parts.push_back(L"des couleurs sur " + std::to_wstring(lost.bits_per_sample) + L" bits");
  // An empty result means nothing would be lost and no question is built.
  if (parts.empty()) return {};
  std::wstring held = parts[0];
  // Parts are joined as a French list: for A, B, C, step 1 adds ", B" and the last step adds " et
  // C". With 12 frames and a transparency this gives "une animation de 12 images et une
  // transparence".
  for (size_t i = 1; i < parts.size(); ++i) held += (i + 1 == parts.size() ? L" et " : L", ") + parts[i];
  return quoted(file) + L" contient " + held + L" que l'image enregistrée n'aura plus. Enregistrer quand même ?";
}
