// The program's own sentences for questions and failures, built without a window so that
// tests read exactly what the user reads.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "image/failure_cause.h"

// The question asked before a changed picture would be thrown away; `file` is the file
// the picture belongs to, empty when it has none.
std::wstring save_question_text(const std::wstring& file);

struct picture_losses;
// The question asked before saving over a file that holds what the save will not keep
// (see overwrite_losses), naming each loss, e.g.
//   « c:\images\logo.png » contient une transparence que l'image enregistrée n'aura
//   plus. Enregistrer quand même ?
std::wstring overwrite_question_text(const std::wstring& file, const picture_losses& lost);

// What was being done when the failure happened.
enum class failed_command { open, save, print, copy, paste, effect, recycle };

// The question asked before the shown file goes to the Recycle Bin.
std::wstring recycle_question_text(const std::wstring& file);

// The cause in plain words, as the end of a sentence, full stop included:
// "le disque est plein.".
std::wstring cause_text(failure_cause cause);

// The whole sentence told for a failure: the command, the file when there is one, and
// the cause in plain words, e.g.
//   Impossible d'enregistrer « c:\photos\plage.png » : le disque est plein.
std::wstring failure_text(failed_command command, failure_cause cause, const std::wstring& file = L"");

// Several files of one pasted list that did not open: one sentence naming each with
// its cause, one per line.
std::wstring skipped_files_text(const std::vector<std::pair<std::wstring, failure_cause>>& skipped);
