/*
 * Builds a table of named colours from text and finds the entry nearest to a colour.
 * Lecture_fichier_couleur reads a whole file into memory and hands it to Lecture_texte_couleur.
 * That function splits the text into lines and passes each one to read_line. read_line takes the
 * name before the '#' and six hex digits after it, converts the name from Windows-1252 and appends
 * a new T_color_name to the TO_COL list, which owns it. Recherche_couleur_plus_proche then scans
 * that list in insertion order.
 */
#include "views/lec_color.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "image/rounding.h"

namespace {

// A line longer than the 1024 characters of the line buffer is skipped whole: cutting it
// would read colour digits that are not at the end of the line.
constexpr size_t max_line_length = 1024;

// A line is accepted only when exactly six characters follow its first '#'. For example, "Rouge
// #FF0000" gives the name "Rouge" and red 255, stored as 0x0000FF. Any other line adds nothing.
void read_line(T_Col_Named& table, std::string_view line) {
  line = line.substr(0, line.find('\0'));  // the line is a zero-terminated text
  if (line.size() > max_line_length) return;
  const size_t hash = line.find('#');
  if (hash == std::string_view::npos) return;
  // The name ends just before the separating character, whatever that character is.
  const std::string_view name = line.substr(0, hash == 0 ? 0 : hash - 1);
  const std::string_view digits = line.substr(hash + 1);
  if (digits.size() != 6) return;
  // A character other than a hex digit counts 0, so "G1" gives 1 rather than rejecting the line.
  const uint32_t red = uint32_t(hex_text_value(digits.substr(0, 2))) & 0xFF;
  const uint32_t green = uint32_t(hex_text_value(digits.substr(2, 2))) & 0xFF;
  const uint32_t blue = uint32_t(hex_text_value(digits.substr(4, 2))) & 0xFF;
  const std::wstring wide_name = windows_1252_to_wide(name);
  // red + 256 green + 65536 blue packs the colour as 0x00BBGGRR, the layout that
  // Recherche_couleur_plus_proche unpacks.
  table.insert(new T_color_name(wide_name.c_str(), red + 256 * green + 65536 * blue));
}

}  // namespace

T_color_name::T_color_name(const wchar_t* un_nom_couleur, uint32_t une_numeric_couleur)
    : color(une_numeric_couleur) {
  int i = 0;
  // At most 100 characters are copied, so name[i] with i at 100 still lies inside the 101-element
  // buffer. A null name gives an empty one.
  for (; un_nom_couleur && un_nom_couleur[i] && i < pc100_length; ++i) name[i] = un_nom_couleur[i];
  name[i] = 0;
}

TO_COL::~TO_COL() { Freeall(); }

node* TO_COL::at(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[size_t(index)].get();
}

void TO_COL::insert(node* AObject) { items_.emplace_back(AObject); }

// Popping from the back destroys the entries last first, each unique_ptr deleting its node.
void TO_COL::Freeall() {
  while (!items_.empty()) items_.pop_back();
}

int32_t hex_text_value(std::string_view text) {
  double value = 0, place = 1;
  // The loop walks from the last character and multiplies place by 16 after each digit. For
  // example, "1A" gives 10 * 1 + 1 * 16 = 26.
  for (size_t i = text.size(); i-- > 0; place *= 16) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    int digit = 0;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    value = round_half_even_any(value + digit * place);
  }
  // The sum is kept in a double so a long text can grow past the int32 range; such values come
  // back as INT32_MAX.
  return value < 2147483647.0 ? int32_t(value) : INT32_MAX;
}

std::wstring windows_1252_to_wide(std::string_view bytes) {
  static const char16_t high[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  std::wstring out;
  out.reserve(bytes.size());
  // Only bytes 0x80 to 0x9F go through the table. Every other byte keeps its own number as the
  // code unit, so the output has one character per input byte.
  for (unsigned char b : bytes) out.push_back(b >= 0x80 && b < 0xA0 ? wchar_t(high[b - 0x80]) : wchar_t(b));
  return out;
}

void T_Col_Named::Lecture_texte_couleur(std::string_view bytes) {
  // Lines end at CR LF, LF or a lone CR; the last line needs no line end.
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    read_line(*this, bytes.substr(start, end - start));
    // A CR immediately followed by LF is stepped over as one line end, so CR LF yields no extra
    // empty line. Two LFs still give an empty line, which read_line rejects because it has no '#'.
    if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

bool T_Col_Named::Lecture_fichier_couleur(const std::filesystem::path& file) {
  std::error_code error;
  // A missing path or one that is not a regular file, such as a directory, returns false. The
  // error_code overload keeps the check from throwing.
  if (!std::filesystem::is_regular_file(file, error)) return false;
  // A file that exists but cannot be read leaves the table as it was (possibly empty).
#ifdef _WIN32
  FILE* f = _wfopen(file.c_str(), L"rb");
#else
  FILE* f = std::fopen(file.c_str(), "rb");
#endif
  if (!f) return true;
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  Lecture_texte_couleur(bytes);
  return true;
}

void T_Col_Named::Recherche_couleur_plus_proche(uint32_t find_this_color,
                                                T_color_name*& result_named_color) const {
  result_named_color = nullptr;
  // The starting value is above any possible distance, which is at most 3 * 255 = 765, so any
  // T_color_name entry replaces it. The strict < keeps the earliest entry among equal distances.
  int32_t best = 16777215;
  const int32_t r1 = find_this_color & 0xFF, g1 = (find_this_color >> 8) & 0xFF,
                b1 = (find_this_color >> 16) & 0xFF;
  for (int32_t i = 0; i < Count(); ++i) {
    auto* entry = dynamic_cast<T_color_name*>(at(i));
    if (!entry) continue;
    const uint32_t c = entry->color;
    const int32_t d = std::abs(r1 - int32_t(c & 0xFF)) + std::abs(g1 - int32_t((c >> 8) & 0xFF)) +
                      std::abs(b1 - int32_t((c >> 16) & 0xFF));
    if (d < best) {
      best = d;
      result_named_color = entry;
    }
  }
}
