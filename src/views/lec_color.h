// Named colours: the table read from "ansicoul.txt" beside the executable and the search
// for the entry nearest to a colour. Portable, except the reading beside the executable.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Base of the entries.
class node {
 public:
  virtual ~node() = default;
};

constexpr int pc100_length = 100;
using pc100 = wchar_t[pc100_length + 1];  // 100 characters and the terminating zero

// One named colour.
class T_color_name : public node {
 public:
  // Copies the name (cut to 100 characters) and stores the value (0x00BBGGRR).
  T_color_name(const wchar_t* un_nom_couleur, uint32_t une_numeric_couleur);
  pc100 name{};
  uint32_t color = 0;
};

// An owning list of nodes.
class TO_COL {
 public:
  // The entry at index, or none outside 0 .. Count()-1.
  node* at(int32_t index) const;
  void insert(node* AObject);  // appends; the list owns it from now on
  void Freeall();              // frees every entry, last first, and empties the list
  int32_t Count() const { return int32_t(items_.size()); }
  virtual ~TO_COL();

 private:
  std::vector<std::unique_ptr<node>> items_;
};

class T_Col_Named : public TO_COL {
 public:
  // Reads "ansicoul.txt" beside the executable (Windows only) and appends its entries;
  // false when there is no such file (the table is then unchanged).
  bool Lecture_fichier_couleur();
  // The same for a given file.
  bool Lecture_fichier_couleur(const std::filesystem::path& file);
  // Appends the entries of the accepted lines of a file's bytes (Windows-1252 text).
  void Lecture_texte_couleur(std::string_view bytes);
  // The first entry at the smallest sum of absolute red, green and blue differences,
  // or none when the table is empty.
  void Recherche_couleur_plus_proche(uint32_t find_this_color, T_color_name*& result_named_color) const;
};

// Integer value of a short text of hexadecimal digits, last character worth 1, the one
// before 16, and so on; a-z count as A-Z, characters other than 0-9 and A-F count 0.
int32_t hex_text_value(std::string_view text);

// Windows-1252 bytes as wide text (the undefined bytes 81, 8D, 8F, 90, 9D map to the
// control characters of the same number, as Windows does).
std::wstring windows_1252_to_wide(std::string_view bytes);
