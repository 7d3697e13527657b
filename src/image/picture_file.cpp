// Choosing the format by name, loading and saving through the coders, and writing
// files so that a failure never leaves half a picture in place of a good one.
#include "image/picture_file.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "image/picture_codecs.h"
#include "image/picture_file_io.h"
#include "image/picture_reading.h"
#include "image/pixel_rows.h"

// ---------------------------------------------------------------- names

template <class Char>
static std::basic_string<Char> lower_ascii_text(std::basic_string_view<Char> path) {
  std::basic_string<Char> s(path);
  for (Char& c : s)
    if (c >= Char('A') && c <= Char('Z')) c = Char(c - 'A' + 'a');
  return s;
}
std::string lower_ascii(std::string_view path) { return lower_ascii_text(path); }
std::wstring lower_ascii(std::wstring_view path) { return lower_ascii_text(path); }
void lower_ascii_in_place(wchar_t* path) {
  for (; *path; ++path)
    if (*path >= L'A' && *path <= L'Z') *path = wchar_t(*path - L'A' + L'a');
}

// Whether the ASCII extension text occurs anywhere in the name.
template <class Char>
static bool contains(std::basic_string_view<Char> name, const char* ext) {
  size_t n = std::strlen(ext);
  if (name.size() < n) return false;
  for (size_t i = 0; i + n <= name.size(); ++i) {
    size_t k = 0;
    while (k < n && name[i + k] == Char(ext[k])) ++k;
    if (k == n) return true;
  }
  return false;
}

const std::vector<picture_extension>& open_extensions() {
  static const std::vector<picture_extension> table = {
      {".jpg", PictureKind::jpeg}, {".jpeg", PictureKind::jpeg}, {".png", PictureKind::png},
      {".gif", PictureKind::gif},   {".bmp", PictureKind::bmp},   {".webp", PictureKind::webp},
      {".tif", PictureKind::tiff},  {".tiff", PictureKind::tiff},  // ".tif" finds ".tiff" too
      {".heic", PictureKind::heic}, {".heif", PictureKind::heic}, {".avif", PictureKind::avif},
      {".jxl", PictureKind::jxl},
  };
  return table;
}

const std::vector<picture_extension>& save_extensions() {
  static const std::vector<picture_extension> table = {
      {".bmp", PictureKind::bmp},   {".jpg", PictureKind::jpeg}, {".jpeg", PictureKind::jpeg},
      {".png", PictureKind::png},   {".gif", PictureKind::gif},  {".webp", PictureKind::webp},
      {".tif", PictureKind::tiff},  {".tiff", PictureKind::tiff},  {".jxl", PictureKind::jxl},
      // Read, never written: recognised so that such a name is refused as a format not written.
      {".heic", PictureKind::none}, {".heif", PictureKind::none}, {".avif", PictureKind::none},
  };
  return table;
}

template <class Char>
static PictureKind kind_in(const std::vector<picture_extension>& table, std::basic_string_view<Char> name) {
  for (const picture_extension& e : table)
    if (contains(name, e.text)) return e.kind;
  return PictureKind::none;
}
template <class Char>
static PictureKind kind_for_open(std::basic_string_view<Char> s) { return kind_in(open_extensions(), s); }
// The extension whose last occurrence starts furthest along the name: what the user typed
// last (".tif" and ".tiff" start at the same place and are one format).
template <class Char>
static PictureKind kind_for_save(std::basic_string_view<Char> name) {
  PictureKind kind = PictureKind::none;
  size_t furthest = 0;
  for (const picture_extension& e : save_extensions()) {
    const std::basic_string<Char> text(e.text, e.text + std::strlen(e.text));
    const size_t at = name.rfind(text);
    if (at != std::basic_string_view<Char>::npos && (kind == PictureKind::none || at > furthest)) {
      kind = e.kind;
      furthest = at;
    }
  }
  return kind;
}

static std::string extension_list(const std::vector<picture_extension>& table) {
  std::string list;
  for (const picture_extension& e : table) {
    if (e.kind == PictureKind::none) continue;
    if (!list.empty()) list += ", ";
    list += e.text;
  }
  return list;
}
std::string readable_extension_list() { return extension_list(open_extensions()); }
std::string writable_extension_list() { return extension_list(save_extensions()); }

PictureKind picture_kind_for_open(std::string_view lowered) { return kind_for_open(lowered); }
PictureKind picture_kind_for_open(std::wstring_view lowered) { return kind_for_open(lowered); }
PictureKind picture_kind_for_save(std::string_view lowered) { return kind_for_save(lowered); }
PictureKind picture_kind_for_save(std::wstring_view lowered) { return kind_for_save(lowered); }

// ---------------------------------------------------------------- content

PictureKind picture_kind_of_content(const uint8_t* d, size_t n) {
  auto starts = [&](const char* sig, size_t len, size_t at = 0) {
    return n >= at + len && std::memcmp(d + at, sig, len) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return PictureKind::png;
  if (starts("\xFF\xD8\xFF", 3)) return PictureKind::jpeg;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return PictureKind::gif;
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return PictureKind::webp;
  // Classic and big TIFF, in either byte order.
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return PictureKind::tiff;
  // HEIF files by the main brand of their first box; JPEG XL as a bare code stream or in
  // its container.
  if (starts("ftyp", 4, 4) && (starts("avif", 4, 8) || starts("avis", 4, 8))) return PictureKind::avif;
  if (starts("ftyp", 4, 4) && (starts("heic", 4, 8) || starts("heix", 4, 8) || starts("heim", 4, 8) ||
                               starts("heis", 4, 8) || starts("hevc", 4, 8) || starts("hevx", 4, 8) ||
                               starts("mif1", 4, 8) || starts("msf1", 4, 8)))
    return PictureKind::heic;
  if (starts("\xFF\x0A", 2) || starts("\0\0\0\x0CJXL \r\n\x87\n", 12)) return PictureKind::jxl;
  // "BM" alone begins too many other files: the size of the header that follows must be
  // one a bitmap can have.
  if (starts("BM", 2) && n >= 18) {
    const uint32_t header = uint32_t(d[14]) | uint32_t(d[15]) << 8 | uint32_t(d[16]) << 16 | uint32_t(d[17]) << 24;
    if (header >= 12 && header <= 4096) return PictureKind::bmp;
  }
  return PictureKind::none;
}

PictureKind picture_kind_of_file(const std::string& utf8_path, PictureKind by_name) {
  picture_io::InputFile file;
  std::string reason;
  uint8_t head[18] = {};
  if (!file.open(utf8_path, reason)) return by_name;
  const size_t n = file.size() < sizeof head ? size_t(file.size()) : sizeof head;
  if (!file.read_at(0, head, n)) return by_name;
  const PictureKind kind = picture_kind_of_content(head, n);
  return kind == PictureKind::none ? by_name : kind;
}

// ---------------------------------------------------------------- UTF-8 and wide text

static void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::string wide_to_utf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = uint32_t(wide[i]);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
      uint32_t d = uint32_t(wide[i + 1]);
      if (d >= 0xDC00 && d < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        ++i;
      }
    }
    if (c > 0x10FFFF) c = 0xFFFD;
    put_utf8(out, c);  // a lone surrogate keeps its own three-byte form
  }
  return out;
}

std::wstring utf8_to_wide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  static const uint32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
  for (size_t i = 0; i < n;) {
    const uint32_t lead = s[i];
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    uint32_t cp = 0xFFFD;
    size_t used = 1;
    if (extra == 0) {
      cp = lead;
    } else if (extra > 0 && size_t(extra) < n - i) {
      uint32_t v = lead & (0x3Fu >> extra);
      int k = 1;
      for (; k <= extra && (s[i + k] & 0xC0) == 0x80; ++k) v = (v << 6) | (s[i + k] & 0x3F);
      if (k > extra && v >= smallest[extra] && v <= 0x10FFFF) {
        cp = v;
        used = size_t(extra) + 1;
      }
    }
    i += used;
    if (cp >= 0x10000 && sizeof(wchar_t) == 2) {
      out += wchar_t(0xD800 + ((cp - 0x10000) >> 10));
      out += wchar_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += wchar_t(cp);
    }
  }
  return out;
}

// ---------------------------------------------------------------- rows

void bitmap_row_to_bgr(const TBitmap& bitmap, int row, uint8_t* bgr) {
  const uint8_t* src = bitmap.ScanLine(row);
  const int w = bitmap.Width();
  if (bitmap.PixelFormat() == pf24bit) {
    std::memcpy(bgr, src, size_t(w) * 3);
    return;
  }
  for_each_colour_of_row(src, w, bitmap.PixelFormat(), bitmap.Palette(), [bgr](int x, uint32_t c) {
    bgr[3 * x] = uint8_t(c >> 16);
    bgr[3 * x + 1] = uint8_t(c >> 8);
    bgr[3 * x + 2] = uint8_t(c);
  });
}

// ---------------------------------------------------------------- loading

// Files larger than any picture we accept (2^28 pixels of 4 bytes, plus headers).
static constexpr size_t max_file_bytes = (size_t(1) << 30) + (size_t(1) << 24);

// Runs a decoder: its failures carry their causes, memory that ran out included.
template <class Decode>
static void decoding(Decode decode) {
  try {
    decode();
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
}

failure_cause picture_failure_cause(const std::exception& e) {
  if (auto* error = dynamic_cast<const EBitmapError*>(&e)) return error->cause;
  if (dynamic_cast<const reading_cancelled*>(&e)) return failure_cause::cancelled;
  if (dynamic_cast<const std::bad_alloc*>(&e)) return failure_cause::out_of_memory;
  return failure_cause::unexpected;
}

void load_picture(const std::string& utf8_path, TBitmap& bitmap, PictureKind kind, picture_info* info) {
  if (kind == PictureKind::none) throw EBitmapError(failure_cause::format_not_read, "not a picture file name");
  if (kind == PictureKind::bmp) {
    // BMP rows go straight from the file into the bitmap, after the header is checked.
    picture_io::InputFile file;
    std::string reason;
    picture_io::clear_last_error();
    if (!file.open(utf8_path, reason))
      throw EBitmapError(picture_io::last_failure_cause(true, failure_cause::read_failed), reason);
    picture_info found;
    decoding([&] { load_bmp_file(file, bitmap, max_picture_pixels, &found); });
    if (info) {
      *info = std::move(found);
      info->file = utf8_path;
    }
    return;
  }
  picture_io::FileBytes data;
  std::string reason;
  try {
    picture_io::clear_last_error();
    if (!picture_io::read_whole_file(utf8_path, max_file_bytes, data, reason))
      throw EBitmapError(picture_io::last_failure_cause(true, failure_cause::read_failed), reason);
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  stop_if_reading_cancelled();  // reading a large file takes a while too
  // The decoders fill a picture_info of their own, handed over only with the picture.
  picture_info found;
  found.kind = kind;
  found.file = utf8_path;
  decoding([&] {
    switch (kind) {
      case PictureKind::bmp: break;
      case PictureKind::jpeg: decode_jpeg(data.data, data.size, bitmap, default_max_pixels, &found); break;
      case PictureKind::png: decode_png(data.data, data.size, bitmap, default_max_pixels, &found); break;
      case PictureKind::gif: decode_gif(data.data, data.size, bitmap, default_max_pixels, &found); break;
      case PictureKind::webp: decode_webp(data.data, data.size, bitmap, default_max_pixels, &found); break;
      case PictureKind::tiff: decode_tiff(data.data, data.size, bitmap, default_max_pixels, &found); break;
      case PictureKind::heic: decode_heic(data.data, data.size, bitmap, default_max_pixels, &found); break;
      case PictureKind::avif: decode_avif(data.data, data.size, bitmap, default_max_pixels, &found); break;
      case PictureKind::jxl: decode_jxl(data.data, data.size, bitmap, default_max_pixels, &found); break;
      case PictureKind::none: break;
    }
  });
  if (info) *info = std::move(found);
}

void load_picture(const std::string& utf8_path, TBitmap& bitmap, picture_info* info) {
  load_picture(utf8_path, bitmap, picture_kind_of_file(utf8_path, picture_kind_for_open(lower_ascii(utf8_path))), info);
}

// ---------------------------------------------------------------- saving

void save_picture(const std::string& utf8_path, const TBitmap& bitmap, PictureKind kind,
                  const picture_metadata* metadata) {
  save_picture(utf8_path, bitmap, kind, metadata, picture_source{});
}

// The source's JPEG file when it holds exactly this picture, else nothing: the file may have
// changed since it was opened, or never been a JPEG.
static bool read_same_jpeg(const std::string& path, const TBitmap& bitmap, picture_io::FileBytes& data) {
  std::string reason;
  try {
    if (!picture_io::read_whole_file(path, max_file_bytes, data, reason)) return false;
    if (data.size < 3 || data.data[0] != 0xFF || data.data[1] != 0xD8 || data.data[2] != 0xFF) return false;
    TBitmap decoded;
    decode_jpeg(data.data, data.size, decoded);
    if (decoded.Width() != bitmap.Width() || decoded.Height() != bitmap.Height()) return false;
    std::vector<uint8_t> a(size_t(bitmap.Width()) * 3), b(a.size());
    for (int y = 0; y < bitmap.Height(); ++y) {
      bitmap_row_to_bgr(decoded, y, a.data());
      bitmap_row_to_bgr(bitmap, y, b.data());
      if (a != b) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void save_picture(const std::string& utf8_path, const TBitmap& bitmap, PictureKind kind,
                  const picture_metadata* metadata, const picture_source& source) {
  if (metadata && metadata->empty()) metadata = nullptr;
  if (kind == PictureKind::jxl) {
    picture_io::FileBytes jpeg;
    if (source.unchanged && !source.path.empty() && read_same_jpeg(source.path, bitmap, jpeg)) {
      const bool lossless = jxl_saves_lossless(bitmap, source.lossless);
      write_picture_file(utf8_path, bitmap, [&](FILE* out) {
        if (!encode_jxl_from_jpeg(jpeg.data, jpeg.size, out)) encode_jxl(bitmap, out, lossless, metadata);
      });
      return;
    }
    const bool lossless = jxl_saves_lossless(bitmap, source.lossless);
    write_picture_file(utf8_path, bitmap, [&](FILE* out) { encode_jxl(bitmap, out, lossless, metadata); });
    return;
  }
  void (*encode)(const TBitmap&, FILE*, const picture_metadata*) = nullptr;
  switch (kind) {
    case PictureKind::bmp: encode = encode_bmp; break;
    case PictureKind::jpeg: encode = encode_jpeg; break;
    case PictureKind::png: encode = encode_png; break;
    case PictureKind::gif: encode = encode_gif; break;
    case PictureKind::webp: encode = encode_webp; break;
    case PictureKind::tiff: encode = encode_tiff; break;
    case PictureKind::jxl: break;  // written above
    case PictureKind::heic:
    case PictureKind::avif:
    case PictureKind::none: throw EBitmapError(failure_cause::format_not_written, "not a picture file name");
  }
  write_picture_file(utf8_path, bitmap, [&](FILE* out) { encode(bitmap, out, metadata); });
}

// Temporary files are named "~ondrelle-PPPPPPPP-TTTTTTTT.tmp" in the target's folder: P is
// the saving process, T tells its saves apart. The name is short whatever the target's
// length, so any name that fits the folder can be saved, and owes nothing to the target's
// name, so no two saves running at once, in one process or several, share one. A save in
// progress holds its file (see create_new_file); what saves killed while writing left is
// free, and the next save in the folder removes it.
static const char temporary_prefix[] = "~ondrelle-";
static const char temporary_suffix[] = ".tmp";

static std::string hex8(uint32_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 7; i >= 0; --i) s += digits[(v >> (4 * i)) & 15];
  return s;
}

static bool is_hex8(const std::string& s, size_t at) {
  for (size_t i = at; i < at + 8; ++i)
    if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
  return true;
}

// "~ondrelle-" 8 hex digits "-" 8 hex digits ".tmp", as every version of the program has
// named them; nothing else is ever removed.
static bool is_temporary_name(const std::string& name) {
  const size_t p = sizeof temporary_prefix - 1, s = sizeof temporary_suffix - 1;
  return name.size() == p + 17 + s && name.compare(0, p, temporary_prefix) == 0 && is_hex8(name, p) &&
         name[p + 8] == '-' && is_hex8(name, p + 9) && name.compare(p + 17, s, temporary_suffix) == 0;
}

// The folder part of a path, with its separator ("" for a bare name).
static size_t folder_length(const std::string& path) {
#ifdef _WIN32
  const size_t cut = path.find_last_of("/\\:");
#else
  const size_t cut = path.find_last_of('/');
#endif
  return cut == std::string::npos ? 0 : cut + 1;
}

static std::string temporary_name(const std::string& target) {
  static std::atomic<uint32_t> counter{0};
  static const uint32_t start = [] {
    const uint64_t t = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return uint32_t(t ^ (t >> 32)) * 2654435761u;
  }();
  return target.substr(0, folder_length(target)) + temporary_prefix + hex8(picture_io::process_id()) + "-" +
         hex8(start + counter.fetch_add(1)) + temporary_suffix;
}

// Whether a save into `folder` first clears what killed saves left there: every time, or
// once per folder for a process that writes many files into one (a whole folder read
// once per save makes a run of n files cost n²).
static std::atomic<bool> clear_once{false};

void set_saves_clear_each_folder_once() { clear_once = true; }

static bool should_clear(const std::string& folder) {
  if (!clear_once) return true;
  static std::mutex guard;
  static std::set<std::string> cleared;
  std::lock_guard<std::mutex> lock(guard);
  return cleared.insert(folder).second;
}

void write_picture_file(const std::string& utf8_path, const TBitmap& bitmap,
                        void (*encode)(const TBitmap&, FILE*)) {
  write_picture_file(utf8_path, bitmap, [&](FILE* out) { encode(bitmap, out); });
}

void write_picture_file(const std::string& utf8_path, const TBitmap& bitmap,
                        const std::function<void(FILE*)>& encode) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) throw EBitmapError(failure_cause::write_failed, "empty picture");
  // A folder, a FIFO or a device is never replaced by a picture.
  if (picture_io::is_special_file(utf8_path)) throw EBitmapError(failure_cause::access_denied, "not a regular file");
  const std::string folder = utf8_path.substr(0, folder_length(utf8_path));
  if (should_clear(folder)) picture_io::remove_abandoned(folder, is_temporary_name);
  std::string temp;
  FILE* f = nullptr;
  failure_cause cause = failure_cause::write_failed;
  for (unsigned attempt = 0; attempt < 16 && !f; ++attempt) {
    temp = temporary_name(utf8_path);
    picture_io::clear_last_error();
    f = picture_io::create_new_file(temp, utf8_path);
    if (!f) cause = picture_io::last_failure_cause(false, failure_cause::write_failed);
  }
  if (!f) throw EBitmapError(cause, "cannot create file");
  // Each failure's cause is read before the clean-up, whose own calls would replace it.
  const auto give_up = [&](const char* reason) {
    cause = picture_io::write_failure_cause(f);
    std::fclose(f);
    picture_io::remove_file(temp);
    throw EBitmapError(cause, reason);
  };
  try {
    picture_io::clear_last_error();
    encode(f);
  } catch (...) {
    std::fclose(f);
    picture_io::remove_file(temp);
    try {
      throw;
    } catch (const std::bad_alloc&) {
      throw EBitmapError(failure_cause::out_of_memory, "out of memory");
    } catch (const EBitmapError& e) {
      // A picture the program holds is within its limits: a coder that finds it too
      // large finds it too large for its format.
      if (e.cause == failure_cause::too_large) throw EBitmapError(failure_cause::too_large_for_format, e.what());
      throw;
    }
  }
  picture_io::clear_last_error();
  if (!picture_io::flush_to_disk(f)) give_up("cannot write file");
  picture_io::clear_last_error();
  if (!picture_io::put_in_place(f, temp, utf8_path)) {
    cause = picture_io::last_failure_cause(false, failure_cause::write_failed);
    picture_io::remove_file(temp);
    throw EBitmapError(cause, "cannot replace file");
  }
}
