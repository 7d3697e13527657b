/*
 * Turns command-line arguments into a batch of picture conversions and runs it. batch_inputs
 * expands folders into their picture files, sorted by name, and refuses special files. batch_jobs
 * maps each input to an output path in one folder and refuses unknown inputs, unwritten formats,
 * outputs that would overwrite an input, and two inputs sharing one output. run_batch spreads the
 * jobs over threads that take indexes from a shared counter: each job is loaded, passed through
 * the caller's change callback under a lock, and saved with save_cli_picture. Reasons and notes
 * are stored per job index, so the results come back in input order.
 */
#include "cli_batch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "frame/folder_browse.h"
#include "frame/messages.h"
#include "image/animation.h"
#include "image/jpeg_transform.h"
#include "image/picture_file_io.h"

namespace fs = std::filesystem;

namespace {

// On Windows the UTF-8 text is widened so the path names the file the given bytes spell; elsewhere
// the bytes are used as they stand, and path_utf8 does the reverse.
fs::path utf8_path(const std::string& s) {
#ifdef _WIN32
  return fs::path(utf8_to_wide(s));
#else
  return fs::path(s);
#endif
}

std::string path_utf8(const fs::path& p) {
#ifdef _WIN32
  return wide_to_utf8(p.wstring());
#else
  return p.string();
#endif
}

// Gives the bare file name as a wide string on every platform, for the natural_less comparisons in
// batch_inputs.
std::wstring wide_name(const fs::path& p) {
#ifdef _WIN32
  return p.filename().wstring();
#else
  return utf8_to_wide(p.filename().string());
#endif
}

const char* extension_of(PictureKind kind) {
  switch (kind) {
    case PictureKind::bmp: return "bmp";
    case PictureKind::jpeg: return "jpg";
    case PictureKind::png: return "png";
    case PictureKind::gif: return "gif";
    case PictureKind::webp: return "webp";
    case PictureKind::tiff: return "tif";
    case PictureKind::heic: return "heic";
    case PictureKind::avif: return "avif";
    case PictureKind::jxl: return "jxl";
    case PictureKind::none: break;
  }
  return "";
}

// The same file whatever the spelling ("out/../out/a.png"), and whatever the case of its
// letters in a folder that does not tell them apart.
std::string identity(const fs::path& p, bool case_kept) {
  std::error_code ec;
  // weakly_canonical resolves the part that exists and normalizes the rest, so an output not
  // written yet still matches its other spellings; on failure the absolute path is normalized by
  // text alone, without following links.
  fs::path c = fs::weakly_canonical(p, ec);
  if (ec) c = fs::absolute(p, ec).lexically_normal();
  const std::string text = path_utf8(c);
  // Only ASCII letters are folded, so names differing in the case of other letters stay distinct.
  return case_kept ? text : lower_ascii(text);
}

}  // namespace

bool is_folder(const std::string& path) {
  std::error_code ec;
  // An empty path is false before the file system is asked, and any error counts as not a folder.
  return !path.empty() && fs::is_directory(utf8_path(path), ec);
}

bool make_folder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(utf8_path(path), ec);
  // Success is judged by checking again rather than by the error code, so an existing folder
  // succeeds and a file in the way fails.
  return is_folder(path);
}

std::string not_a_file_reason(const std::string& path) {
  std::error_code ec;
  // status follows symbolic links, so a link to a FIFO is refused as a FIFO; an error leaves a
  // type that falls to the default.
  const fs::file_status st = fs::status(utf8_path(path), ec);
  switch (st.type()) {
    case fs::file_type::directory: return "c'est un dossier, pas un fichier";
    case fs::file_type::fifo: return "c'est un tube nommé (FIFO), pas un fichier";
    case fs::file_type::character:
    case fs::file_type::block: return "c'est un périphérique, pas un fichier";
    case fs::file_type::socket: return "c'est une socket, pas un fichier";
    case fs::file_type::unknown: return "ce n'est pas un fichier ordinaire";
    default: return "";  // a file, or nothing yet (then reading it says why)
  }
}

// The answer kept when the probe cannot run: case-blind on Windows, case-keeping elsewhere.
bool folder_keeps_case(const std::string& folder) {
#ifdef _WIN32
  bool kept = false;
#else
  bool kept = true;
#endif
  // A file made under a name in small letters, looked for in capitals.
  const std::string tag = std::to_string(picture_io::process_id());
  // The process id in the name keeps two runs probing the same folder from using one file.
  const fs::path small = utf8_path(folder) / ("~ondrelle-case-" + tag + ".tmp");
  const fs::path capitals = utf8_path(folder) / ("~ONDRELLE-CASE-" + tag + ".TMP");
  std::error_code ec;
  // If either name already exists the result could not be read reliably, so nothing is made and
  // the default stands.
  if (fs::exists(small, ec) || fs::exists(capitals, ec)) return kept;
  FILE* f = picture_io::create_new_file(path_utf8(small), "");
  if (!f) return kept;
  std::fclose(f);
  // The capital spelling is not found only when the folder tells letter case apart.
  kept = !fs::exists(capitals, ec);
  fs::remove(small, ec);
  return kept;
}

std::vector<std::string> batch_inputs(const std::vector<std::string>& arguments, std::vector<std::string>& errors) {
  std::vector<std::string> out;
  for (const std::string& a : arguments) {
    std::error_code ec;
    const fs::path p = utf8_path(a);
    // Anything that is not a folder passes unless it is a special file; a missing path passes too
    // and fails later when read.
    if (!fs::is_directory(p, ec)) {
      // A FIFO would block the run for ever, a device read without end.
      const std::string refused = not_a_file_reason(a);
      if (!refused.empty()) errors.push_back("« " + a + " » refusé : " + refused);
      else out.push_back(a);
      continue;
    }
    // Kept by position, not by name: names that are not UTF-8 may read alike once
    // converted for sorting, and each must still be read under its own bytes.
    std::vector<fs::path> paths;
    std::vector<std::wstring> names;
    // Folders are not searched recursively, and an error at any step discards the whole folder
    // rather than keeping a partial list.
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind;
      if (!it->is_regular_file(kind)) continue;
      if (picture_kind_for_open(lower_ascii(path_utf8(it->path().filename()))) == PictureKind::none) continue;
      paths.push_back(it->path());
      names.push_back(wide_name(it->path()));
    }
    if (ec) {
      errors.push_back("impossible de lire le dossier « " + a + " » : " + ec.message());
      continue;
    }
    std::vector<size_t> order(paths.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      if (natural_less(names[x], names[y])) return true;
      if (natural_less(names[y], names[x])) return false;
      // Names natural_less ranks equal are ordered by their native bytes, so the order is total
      // and the same on every run.
      return paths[x].native() < paths[y].native();
    });
    for (size_t k : order) out.push_back(path_utf8(paths[k]));
  }
  return out;
}

PictureKind batch_format_kind(const std::string& format) {
  // Matched without regard to case, with "jpeg" and "tiff" as aliases; any other name, heic and
  // avif included, gives none.
  const std::string f = lower_ascii(format);
  if (f == "bmp") return PictureKind::bmp;
  if (f == "jpg" || f == "jpeg") return PictureKind::jpeg;
  if (f == "png") return PictureKind::png;
  if (f == "gif") return PictureKind::gif;
  if (f == "webp") return PictureKind::webp;
  if (f == "tif" || f == "tiff") return PictureKind::tiff;
  if (f == "jxl") return PictureKind::jxl;
  return PictureKind::none;
}

std::vector<Tbatch_job> batch_jobs(const std::vector<std::string>& inputs, const std::string& out_folder,
                                   const std::string& format) {
  // The output folder should exist first, since the probe creates its file there; otherwise the
  // platform default is used.
  return batch_jobs(inputs, out_folder, format, folder_keeps_case(out_folder));
}

std::vector<Tbatch_job> batch_jobs(const std::vector<std::string>& inputs, const std::string& out_folder,
                                   const std::string& format, bool case_kept) {
  std::vector<Tbatch_job> jobs;
  std::map<std::string, std::string> taken;  // output identity -> the input writing it
  std::set<std::string> sources;             // identities of every input
  // Every input identity is gathered first, so an output is checked against inputs listed after it
  // too.
  for (const std::string& in : inputs) sources.insert(identity(utf8_path(in), case_kept));
  for (const std::string& in : inputs) {
    Tbatch_job job;
    job.input = in;
    const PictureKind kind = picture_kind_for_open(lower_ascii(in));
    if (kind == PictureKind::none) {
      job.refused = "format d'entrée inconnu";
      jobs.push_back(job);
      continue;
    }
    // An empty format keeps each input's own kind.
    job.kind = format.empty() ? kind : batch_format_kind(format);
    if (job.kind == PictureKind::heic || job.kind == PictureKind::avif) {
      job.refused = "format non écrit (extensions : " + writable_extension_list() + ")";
      jobs.push_back(job);
      continue;
    }
    // A given format is used as typed, lowered: "JPEG" gives ".jpeg"; otherwise the kind's usual
    // extension, so a ".jpeg" input gives ".jpg".
    const std::string extension = format.empty() ? extension_of(kind) : lower_ascii(format);
    fs::path name = utf8_path(in).filename();
    // Only the last extension goes: "a.b.png" becomes "a.b", and format jpg then gives
    // "<out>/a.b.jpg".
    name.replace_extension();
    const fs::path out = utf8_path(out_folder) / name;
    job.output = path_utf8(out) + "." + extension;
    const std::string id = identity(utf8_path(job.output), case_kept);
    // Checked before the taken map, so a job clashing with an input claims no output name.
    if (sources.count(id)) {
      job.refused = "la sortie « " + job.output + " » remplacerait une image d'entrée";
    } else {
      // The first input to reach an output keeps it; each later one is refused and names that
      // first input.
      auto [it, fresh] = taken.emplace(id, in);
      if (!fresh) job.refused = "même fichier de sortie « " + job.output + " » que « " + it->second + " »";
    }
    jobs.push_back(job);
  }
  return jobs;
}

std::string failure_reason(const std::exception& e) {
  // Messages the tool already phrased pass unchanged; other exceptions are turned into the text of
  // their cause.
  if (dynamic_cast<const cli_error*>(&e)) return e.what();
  std::string words = wide_to_utf8(cause_text(picture_failure_cause(e)));
  if (!words.empty() && words.back() == '.') words.pop_back();  // the tool's lines end without one
  return words;
}

namespace {

// Whether `picture` is frame `index` of `a`, pixel for pixel.
bool is_frame(const TBitmap& picture, const animation& a, size_t index) {
  if (picture.Width() != a.width || picture.Height() != a.height || picture.PixelFormat() != pf24bit ||
      index >= a.frames.size())
    return false;
  const uint8_t* frame = a.frames[index].data();
  // Frames are rows of width*3 bytes, packed (100 pixels give 300 bytes); rows are compared one at
  // a time through ScanLine.
  const size_t row = size_t(a.width) * 3;
  for (int y = 0; y < a.height; ++y, frame += row)
    if (std::memcmp(picture.ScanLine(y), frame, row) != 0) return false;
  return true;
}

}  // namespace

void save_cli_picture(const std::string& input, const std::string& output, const TBitmap& picture, PictureKind kind,
                      const picture_info& source, bool keep_metadata, std::string& note) {
  // Cleared so a reused string carries no earlier message.
  note.clear();
  const bool animated = source.frames > 1 && (source.kind == PictureKind::gif || source.kind == PictureKind::webp);
  if (animated && kind == source.kind) {
    // Read whole only now: what opening read was the first picture alone. An animation
    // that cannot be played (damaged past its first picture, beyond the limits) is its
    // first picture, as the program opens it.
    const std::shared_ptr<const animation> a = read_animation_file(input);
    // The animation is kept only while the changed picture still equals its first frame and the
    // reread finds the same kind.
    if (a && a->kind == kind && is_frame(picture, *a, 0)) {
      save_animation_file(output, *a, picture);
      return;
    }
  }
  save_document_picture(output, picture, kind, source, keep_metadata);
  // Reached whenever an animated source was not saved whole, including after the change altered
  // its first frame.
  if (animated)
    note = "« " + input + " » contient une animation de " + std::to_string(source.frames) +
           " images : seule la première est écrite dans « " + output + " »";
}

std::vector<Tbatch_failure> run_batch(const std::vector<Tbatch_job>& jobs, int workers,
                                      const std::function<void(TBitmap&, picture_metadata&, const std::string& input)>& change,
                                      const std::function<void(size_t done, const std::string& input)>& progress,
                                      std::vector<std::string>* notes) {
  // One folder takes every output: what killed runs left there is cleared once.
  set_saves_clear_each_folder_once();
  // One slot per job, each written only by the thread holding that index, so no lock is needed.
  std::vector<std::string> reasons(jobs.size()), noted(jobs.size());
  std::atomic<size_t> next{0};
  size_t done = 0;
  std::mutex changing, reporting;
  auto work = [&] {
    // fetch_add hands out each index exactly once across all threads.
    for (size_t k; (k = next.fetch_add(1)) < jobs.size();) {
      const Tbatch_job& job = jobs[k];
      std::string& reason = reasons[k];
      if (!job.refused.empty()) {
        reason = job.refused;
      } else {
        try {
          TBitmap picture;
          picture_info source;
          try {
            load_picture(job.input, picture, &source);  // read as its content is
          } catch (const std::exception& e) {
            // Read and write errors are rewrapped as cli_error with their prefix, so the outer
            // failure_reason keeps the text as built.
            throw cli_error("lecture impossible : " + failure_reason(e));
          }
          {
            // change runs for one picture at a time whatever the thread count.
            std::lock_guard<std::mutex> one_at_a_time(changing);
            change(picture, source.metadata, job.input);
          }
          try {
            save_cli_picture(job.input, job.output, picture, job.kind, source, job.keep_metadata, noted[k]);
          } catch (const std::exception& e) {
            throw cli_error("écriture de « " + job.output + " » impossible : " + failure_reason(e));
          }
        } catch (const std::exception& e) {
          reason = failure_reason(e);
        }
      }
      std::lock_guard<std::mutex> one_report(reporting);
      // Refused jobs count too; done rises under the lock, so progress sees 1, 2, 3… even when
      // jobs finish out of order.
      progress(++done, job.input);
    }
  };
  // Zero or a negative count means the hardware thread count, at least 1; it is then capped at the
  // job count, so 8 threads and 3 jobs give the caller plus two others.
  int n = workers > 0 ? workers : int(std::max(1u, std::thread::hardware_concurrency()));
  n = int(std::min<size_t>(size_t(n), std::max<size_t>(jobs.size(), 1)));
  std::vector<std::thread> others;
  for (int k = 1; k < n; ++k) others.emplace_back(work);
  work();
  for (auto& t : others) t.join();
  // Notes are moved out only after every thread has joined, in job order.
  if (notes)
    for (std::string& n : noted)
      if (!n.empty()) notes->push_back(std::move(n));
  std::vector<Tbatch_failure> failures;
  for (size_t k = 0; k < jobs.size(); ++k)
    if (!reasons[k].empty()) failures.push_back({jobs[k].input, reasons[k]});
  return failures;
}
