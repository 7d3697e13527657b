// ondrelle-cli on many pictures at once: the inputs (files, or folders whose pictures are
// taken in the order people see them listed), the output names in one folder, and the
// run that spreads the files over every core.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/TBitmap.h"
#include "image/picture_file.h"

// A failure the tool words itself, in French.
struct cli_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What is told of a failure: a cli_error's own words; for any other, the program's words
// for its cause ("le disque est plein", "la mémoire est insuffisante", ...).
std::string failure_reason(const std::exception& e);

struct Tbatch_job {
  std::string input;
  std::string output;
  PictureKind kind = PictureKind::none;  // what the output is written as
  std::string refused;  // why the job cannot run at all (empty: it can)
  bool keep_metadata = true;  // false: only the colour profile goes with the picture
};

// Expands each argument: a folder gives the pictures directly inside it (not its
// sub-folders), in natural order; a file is taken as it is, under its own bytes whether
// or not they are UTF-8. Folders that cannot be read, and FIFOs, devices and sockets
// (refused at once, never opened), are reported in `errors`.
std::vector<std::string> batch_inputs(const std::vector<std::string>& arguments, std::vector<std::string>& errors);

// Folders named by UTF-8 paths: whether one exists, and making one with its parents.
bool is_folder(const std::string& path);
bool make_folder(const std::string& path);

// Why the path cannot be a picture file to read or write, in French ("c'est un tube nommé
// (FIFO), pas un fichier"), told without opening it; empty for a regular file or a path
// where nothing is yet.
std::string not_a_file_reason(const std::string& path);

// Whether names that differ only by the case of their letters are different files in
// this folder (most Linux file systems) or the same one (Windows, FAT): tried with a
// file of this process's own. When the folder cannot be written, the platform's rule.
bool folder_keeps_case(const std::string& folder);

// The file extensions `--format` accepts, and the kind each writes.
PictureKind batch_format_kind(const std::string& format);

// out_folder/<name without its last extension>.<format>; with no format, the extension
// of the kind the input opens as. Two inputs that would write the same file, or a file
// that would be written over its own input, are refused (the first of the pair runs).
// Names that differ only by case are the same file where the output folder says so.
std::vector<Tbatch_job> batch_jobs(const std::vector<std::string>& inputs, const std::string& out_folder,
                                   const std::string& format);
std::vector<Tbatch_job> batch_jobs(const std::vector<std::string>& inputs, const std::string& out_folder,
                                   const std::string& format, bool case_kept);

struct Tbatch_failure {
  std::string input;
  std::string reason;
};

// Writes `picture`, opened from `input` (whose file held `source`), to `output` as `kind`,
// as the program saves it: an animation whose shown picture nothing changed, written in
// its own format, is its own file again, every frame with its delay; any other is written
// as that picture alone, and `note` then says so in French (empty otherwise).
void save_cli_picture(const std::string& input, const std::string& output, const TBitmap& picture, PictureKind kind,
                      const picture_info& source, bool keep_metadata, std::string& note);

// Opens, changes and writes every job; `change` is called for one picture at a time, with
// what its file holds besides the pixels (written with it)
// (the effects share their working memory), while opening and writing run side by side
// on up to `workers` threads (0: every core). `progress` is called after each job with
// the number done, from one thread at a time. Failures come back in input order; every
// other file is written whole. Each save's temporary file is its own, and the output
// folder is read once for what killed runs left. What save_cli_picture notes goes into
// `notes` (in input order) when given.
std::vector<Tbatch_failure> run_batch(const std::vector<Tbatch_job>& jobs, int workers,
                                      const std::function<void(TBitmap&, picture_metadata&, const std::string& input)>& change,
                                      const std::function<void(size_t done, const std::string& input)>& progress,
                                      std::vector<std::string>* notes = nullptr);
