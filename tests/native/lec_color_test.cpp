// Reading the named colour file and finding the nearest name.
#include "views/lec_color.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

std::wstring name_of(const T_Col_Named& t, int i) {
  auto* e = dynamic_cast<T_color_name*>(t.at(i));
  return e ? std::wstring(e->name) : L"<none>";
}
// Unlike name_of, this has no null check, so call it only with an index the test has already shown
// to exist.
uint32_t color_of(const T_Col_Named& t, int i) { return dynamic_cast<T_color_name*>(t.at(i))->color; }

TEST(HexTextValue, DigitsLettersAndStrangers) {
  struct {
    const char* text;
    int32_t value;
  } cases[] = {{"ff", 255}, {"FF", 255}, {"80", 128}, {"00", 0}, {"1G", 16},
               {"G1", 1},   {"G4", 4},   {"5Z", 80},  {"", 0},   {"FFFFFF", 0xFFFFFF}, {"a0", 160}};
  // The cases show that a character that is not a hex digit counts as zero in its place: "1G" is
  // 1*16+0 = 16, and "G1" is 0*16+1 = 1.
  for (const auto& c : cases) EXPECT_EQ(hex_text_value(c.text), c.value) << c.text;
}

TEST(ColourFile, LineRules) {
  T_Col_Named t;
  t.Lecture_texte_couleur(
      "white #FFFFFF\r\n"        // 0: the usual line
      "navy #000080\r\n"         // 1: blue 0x80
      "tabbed\t#010203\r\n"      // 2: any separating character
      "two  spaces #102030\n"    // 3: the name keeps one trailing space
      "orange #ff8000\n"         // 4: lower-case digits
      "odd #G45Z00\n"            // 5: G4 reads 4, 5Z reads 80
      "#ABCDEF\n"                // 6: a line beginning with # has an empty name
      "touching#123456\n"        // 7: the name loses its last character
      "no hash here\n"           // skipped
      "trailing #FFFFFF \n"      // skipped: seven characters after #
      "short #FFFFF\n"           // skipped
      "seven #FFFFFFF\n"         // skipped
      "two #12#456\n"            // 8: see below
      "\n"                       // skipped
      "last #0A0B0C");           // 9: no line end at the end of the file
  // Fifteen lines are given, and ten of them are kept; the five marked skipped add no entry.
  ASSERT_EQ(t.Count(), 10);
  EXPECT_EQ(name_of(t, 0), L"white");
  EXPECT_EQ(color_of(t, 0), 0xFFFFFFu);
  EXPECT_EQ(name_of(t, 1), L"navy");
  // The pairs are stored first pair lowest: for #000080, 00 goes to the low byte and 80 to the
  // top, giving 0x800000.
  EXPECT_EQ(color_of(t, 1), 0x800000u);
  EXPECT_EQ(name_of(t, 2), L"tabbed");
  EXPECT_EQ(color_of(t, 2), 0x030201u);
  EXPECT_EQ(name_of(t, 3), L"two  spaces");
  EXPECT_EQ(name_of(t, 4), L"orange");
  EXPECT_EQ(color_of(t, 4), 0x0080FFu);
  // For "G45Z00", the pair G4 reads 4 into the low byte, 5Z reads 0x50 into the middle byte and 00
  // goes to the top, giving 0x005004.
  EXPECT_EQ(color_of(t, 5), 0x005004u);
  EXPECT_EQ(name_of(t, 6), L"");
  EXPECT_EQ(color_of(t, 6), 0xEFCDABu);
  // Whatever character comes just before # is dropped as the separator, even when it is a letter
  // of the name.
  EXPECT_EQ(name_of(t, 7), L"touchin");
  // "two #12#456": the text after the first # is "12#456", six characters, so it is read:
  // 0x12, then "#4" reads 4, then 0x56.
  EXPECT_EQ(name_of(t, 8), L"two");
  EXPECT_EQ(color_of(t, 8), 0x560412u);
  EXPECT_EQ(name_of(t, 9), L"last");
  EXPECT_EQ(color_of(t, 9), 0x0C0B0Au);
  // Indexes past either end give null rather than an entry.
  EXPECT_EQ(t.at(10), nullptr);
  EXPECT_EQ(t.at(-1), nullptr);
}

TEST(ColourFile, SecondHashMakesTheDigitsTooLong) {
  T_Col_Named t;
  t.Lecture_texte_couleur("two #123456#\nthree #12345#7\n");
  // After the first #, each line has seven characters, so both lines are skipped like "seven
  // #FFFFFFF".
  EXPECT_EQ(t.Count(), 0);
}

TEST(ColourFile, Windows1252NamesBecomeWideText) {
  T_Col_Named t;
  // The bytes 0xE9, 0x9C and 0x80 are Windows-1252 characters, expected back as U+00E9, U+0153 and
  // U+20AC.
  t.Lecture_texte_couleur("Vert \xE9meraude #50C878\nRouge c\x9Cur #C41E3A\n\x80 #000000\n");
  ASSERT_EQ(t.Count(), 3);
  EXPECT_EQ(name_of(t, 0), L"Vert \u00E9meraude");
  EXPECT_EQ(name_of(t, 1), L"Rouge c\u0153ur");
  EXPECT_EQ(name_of(t, 2), L"\u20AC");
}

TEST(ColourFile, LongNamesAreCutLongLinesSkipped) {
  T_Col_Named t;
  const std::string long_name(150, 'a');
  const std::string long_line(1100, 'b');
  t.Lecture_texte_couleur(long_name + " #010101\n" + long_line + " #020202\nok #030303\n");
  ASSERT_EQ(t.Count(), 2);
  // A 150-character name is kept but cut to 100 wide characters, while the 1100-character line
  // adds no entry at all.
  EXPECT_EQ(name_of(t, 0), std::wstring(100, L'a'));
  EXPECT_EQ(name_of(t, 1), L"ok");
}

TEST(ColourFile, MissingEmptyAndReadFiles) {
  T_Col_Named t;
  EXPECT_FALSE(t.Lecture_fichier_couleur("/nonexistent/ansicoul.txt"));
  EXPECT_EQ(t.Count(), 0);

  const std::string path = ::testing::TempDir() + "lec_color_test.txt";
  { std::ofstream(path, std::ios::binary) << ""; }
  EXPECT_TRUE(t.Lecture_fichier_couleur(path));
  EXPECT_EQ(t.Count(), 0);
  // found starts as a non-null marker, so the check below proves that the search writes null when
  // the list is empty.
  T_color_name* found = reinterpret_cast<T_color_name*>(1);
  t.Recherche_couleur_plus_proche(0x123456, found);
  EXPECT_EQ(found, nullptr);

  { std::ofstream(path, std::ios::binary) << "Rouge #FF0000\r\nBleu #0000FF\r\n"; }
  EXPECT_TRUE(t.Lecture_fichier_couleur(path));
  EXPECT_EQ(t.Count(), 2);
  std::remove(path.c_str());
}

TEST(ColourFile, ShippedFileIsReadWhole) {
  T_Col_Named t;
  ASSERT_TRUE(t.Lecture_fichier_couleur(std::string(ONDRELLE_SOURCE_DIR) + "/assets/ansicoul.txt"));
  std::ifstream in(std::string(ONDRELLE_SOURCE_DIR) + "/assets/ansicoul.txt", std::ios::binary);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  // getline counts the file's lines, so an equal count means no line of the file was skipped.
  EXPECT_EQ(t.Count(), lines);  // every line of the shipped file is accepted
  EXPECT_GE(t.Count(), 200);
  T_color_name* found = nullptr;
  t.Recherche_couleur_plus_proche(0x0000FF, found);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->color, 0x0000FFu);
}

TEST(NearestColour, FirstAtTheSmallestDistanceWins) {
  T_Col_Named t;
  t.insert(new T_color_name(L"A", 0x0000FF));
  t.insert(new T_color_name(L"B", 0x0000FE));
  T_color_name* found = nullptr;
  t.Recherche_couleur_plus_proche(0x0000FE, found);
  EXPECT_STREQ(found->name, L"B");

  T_Col_Named u;
  u.insert(new T_color_name(L"A", 0x0000FE));
  u.insert(new T_color_name(L"B", 0x000100));
  u.Recherche_couleur_plus_proche(0x0000FF, found);
  // The distance is the sum of the byte differences: 0x0000FE is 1 from 0x0000FF, and 0x000100 is
  // 1 + 255 = 256 from it.
  EXPECT_STREQ(found->name, L"A");  // distance 1 against 256

  T_Col_Named v;
  v.insert(new T_color_name(L"first", 0x000010));
  v.insert(new T_color_name(L"second", 0x000030));
  v.insert(new T_color_name(L"first again", 0x000010));
  v.Recherche_couleur_plus_proche(0xFF000020, found);  // the top byte is ignored
  // All three entries lie 0x10 from 0x20, so the tie goes to the first one inserted.
  EXPECT_STREQ(found->name, L"first");

  T_Col_Named far;
  far.insert(new T_color_name(L"black", 0x000000));
  // The largest possible distance is 255 * 3 = 765, and even then the only entry is returned.
  far.Recherche_couleur_plus_proche(0xFFFFFF, found);  // distance 765 still counts
  EXPECT_STREQ(found->name, L"black");
}

TEST(ColourList, FreeallEmptiesInsertAppends) {
  T_Col_Named t;
  t.insert(new T_color_name(L"x", 1));
  t.insert(new T_color_name(L"y", 2));
  // insert appends, so the second entry inserted is at index 1.
  EXPECT_EQ(name_of(t, 1), L"y");
  t.Freeall();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.at(0), nullptr);
}

}  // namespace
