// The words the user reads when something fails or when a change would be lost.
#include <gtest/gtest.h>

#include "frame/messages.h"
#include "image/document_state.h"

namespace {

// Each row gives a command, a cause and a file, and the exact sentence failure_text must return.
// Save and open rows quote the file between « and »; print, copy, paste and effect rows pass an
// empty file, and their text names the image or the command instead.
TEST(Messages, FailuresNameTheCommandTheFileAndTheCause) {
  const std::wstring plage = L"c:\\photos\\plage.png";
  const struct {
    failed_command command;
    failure_cause cause;
    const wchar_t* file;
    const wchar_t* text;
  } cases[] = {
      {failed_command::save, failure_cause::disk_full, L"c:\\photos\\plage.png",
       L"Impossible d'enregistrer « c:\\photos\\plage.png » : le disque est plein."},
      {failed_command::save, failure_cause::access_denied, L"c:\\a.bmp", L"Impossible d'enregistrer « c:\\a.bmp » : accès refusé."},
      {failed_command::save, failure_cause::folder_missing, L"c:\\x\\a.bmp",
       L"Impossible d'enregistrer « c:\\x\\a.bmp » : le dossier n'existe pas."},
      {failed_command::save, failure_cause::format_not_written, L"c:\\a.jpe",
       L"Impossible d'enregistrer « c:\\a.jpe » : ce programme n'enregistre pas ce format (extensions : .bmp, .jpg, .jpeg, .png, .gif, .webp, .tif, .tiff, .jxl)."},
      {failed_command::save, failure_cause::out_of_memory, L"c:\\a.png",
       L"Impossible d'enregistrer « c:\\a.png » : la mémoire est insuffisante."},
      {failed_command::open, failure_cause::damaged, L"c:\\a.jpg",
       L"Impossible d'ouvrir « c:\\a.jpg » : le fichier est endommagé ou ce n'est pas une image que ce programme sait lire."},
      {failed_command::open, failure_cause::format_not_read, L"c:\\a.jpe",
       L"Impossible d'ouvrir « c:\\a.jpe » : ce programme ne lit pas ce format (extensions : .jpg, .jpeg, .png, .gif, .bmp, .webp, .tif, .tiff, .heic, .heif, .avif, .jxl)."},
      {failed_command::open, failure_cause::name_too_long, L"c:\\long.png",
       L"Impossible d'ouvrir « c:\\long.png » : le nom du fichier est trop long."},
      {failed_command::print, failure_cause::no_printer, L"", L"Impossible d'imprimer l'image : aucune imprimante n'est installée."},
      {failed_command::print, failure_cause::print_refused, L"", L"Impossible d'imprimer l'image : l'imprimante a refusé le travail."},
      {failed_command::copy, failure_cause::clipboard_busy, L"",
       L"Impossible de copier l'image : le presse-papiers est utilisé par un autre programme."},
      {failed_command::paste, failure_cause::pasted_bitmap_unreadable, L"",
       L"Impossible de coller : l'image du presse-papiers est vide ou illisible."},
      {failed_command::effect, failure_cause::out_of_memory, L"",
       L"Impossible d'effectuer cette commande : la mémoire est insuffisante."},
  };
  for (const auto& c : cases) {
    // Enums print as their numbers, so a failing row shows as two integers (command, then cause),
    // not as its text.
    SCOPED_TRACE(testing::Message() << int(c.command) << " " << int(c.cause));
    EXPECT_EQ(failure_text(c.command, c.cause, c.file), c.text);
  }
  // Every cause has words of its own, none falls back on the unforeseen one.
  const std::wstring unforeseen = failure_text(failed_command::open, failure_cause::unexpected, plage);
  // This counts on every cause before failure_cause::unexpected being numbered from 0 without
  // gaps, and on unexpected coming after them all; a cause placed after unexpected is never
  // checked here.
  for (int cause = 0; cause < int(failure_cause::unexpected); ++cause)
    EXPECT_NE(failure_text(failed_command::open, failure_cause(cause), plage), unforeseen) << cause;
}

TEST(Messages, SeveralSkippedFilesInOneText) {
  // The expected text has a heading line, then one line per file in the order given, each as «
  // path » followed by the same cause wording failure_text uses after its colon; there is no
  // newline after the last file.
  EXPECT_EQ(skipped_files_text({{L"c:\\a.txt", failure_cause::format_not_read}, {L"c:\\b.png", failure_cause::damaged}}),
            L"Ces fichiers n'ont pas été ouverts :\n"
            L"« c:\\a.txt » : ce programme ne lit pas ce format (extensions : .jpg, .jpeg, .png, .gif, .bmp, .webp, .tif, .tiff, .heic, .heif, .avif, .jxl).\n"
            L"« c:\\b.png » : le fichier est endommagé ou ce n'est pas une image que ce programme sait lire.");
}

// The question before saving over a file that holds what the save cannot keep names each
// loss; with nothing lost there is no question.
TEST(Messages, TheQuestionBeforeOverwritingNamesWhatWouldBeLost) {
  // Every expected question is the quoted path, " contient ", the row's held text, then this
  // shared ending, so each row lists only the losses.
  const std::wstring tail = L" que l'image enregistrée n'aura plus. Enregistrer quand même ?";
  const struct {
    // The fields, in brace order, are frames, pages, the transparency flag and bits per sample; 1,
    // 1, false, 8 is a picture with nothing to lose.
    picture_losses lost;
    const wchar_t* held;
  } cases[] = {
      {{1, 1, true, 8}, L"une transparence"},
      {{24, 1, false, 8}, L"une animation de 24 images"},
      {{1, 3, false, 8}, L"3 pages"},
      {{1, 1, false, 16}, L"des couleurs sur 16 bits"},
      {{5, 1, true, 8}, L"une animation de 5 images et une transparence"},
      {{1, 2, true, 16}, L"2 pages, une transparence et des couleurs sur 16 bits"},
  };
  // Several losses are joined as a French list: two with " et ", three with commas and a final "
  // et ", as {1, 2, true, 16} gives "2 pages, une transparence et des couleurs sur 16 bits".
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lost.frames << " " << c.lost.pages << " " << c.lost.bits_per_sample);
    EXPECT_EQ(overwrite_question_text(L"c:\\images\\logo.png", c.lost),
              L"« c:\\images\\logo.png » contient " + std::wstring(c.held) + tail);
  }
  // A default picture_losses must give an empty string, which this test treats as no question
  // asked.
  EXPECT_EQ(overwrite_question_text(L"c:\\a.png", picture_losses{}), L"");
}

}  // namespace
