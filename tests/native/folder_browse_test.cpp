// Browsing a folder: the keys, the order names are listed in, and which files each key
// tries, in what order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "frame/folder_browse.h"

namespace {
using Names = std::vector<std::wstring>;
}

TEST(FolderBrowse, KeysAndCharactersDoNotMeet) {
  const struct {
    unsigned vk;
    Tbrowse_key key;
  } cases[] = {{0x22, Tbrowse_key::next},  {0x27, Tbrowse_key::next},     {0x21, Tbrowse_key::previous},
               {0x25, Tbrowse_key::previous}, {0x24, Tbrowse_key::first}, {0x23, Tbrowse_key::last},
               {0x26, Tbrowse_key::none},  {0x28, Tbrowse_key::none},     {0x20, Tbrowse_key::none},
               {'N', Tbrowse_key::none},   {0x6B, Tbrowse_key::none}};
  for (const auto& c : cases) EXPECT_EQ(browse_key(c.vk), c.key) << c.vk;
}

TEST(FolderBrowse, NaturalOrder) {
  // Each list is in the expected order; it must come back so from any shuffle.
  const Names lists[] = {
      {L"img1.jpg", L"img2.jpg", L"img10.jpg", L"img11.jpg", L"img100.jpg"},
      {L"a.png", L"B.png", L"c.png", L"D.png"},                      // case does not count
      {L"photo 9.jpg", L"Photo 10.jpg", L"photo 011 b.jpg"},
      {L"x7.bmp", L"x007.bmp", L"x8.bmp"},                           // equal numbers: fewer zeros first
      {L"2019-12-31.jpg", L"2020-1-1.jpg", L"2020-01-02.jpg", L"2020-1-10.jpg"},
      {L"été2.jpg", L"ÉTÉ10.jpg"},                                   // accented capitals fold too
      // accents rank with their base letter, as listed by the system, never after "z"
      {L"dune.jpg", L"Émile.jpg", L"ete.jpg", L"été.jpg", L"étui.jpg", L"fête.jpg", L"zèbre.jpg", L"zoo.jpg"},
      {L"cafe.jpg", L"café.jpg", L"cafés.jpg", L"cage.jpg"},          // the accent breaks ties only
      {L"v1.9.jpg", L"v1.10.jpg", L"v2.jpg"},
      {L"a.jpg", L"a1.jpg", L"ab.jpg"},                              // a prefix first
      {L"n18446744073709551615.jpg", L"n18446744073709551616.jpg", L"n99999999999999999999999.jpg"},
  };
  std::mt19937 random(7);
  for (const Names& expected : lists)
    for (int round = 0; round < 5; ++round) {
      Names shuffled = expected;
      std::shuffle(shuffled.begin(), shuffled.end(), random);
      std::sort(shuffled.begin(), shuffled.end(),
                [](const std::wstring& a, const std::wstring& b) { return natural_less(a, b); });
      EXPECT_EQ(shuffled, expected) << std::string(expected[0].begin(), expected[0].end());
    }
  // Names that differ only in case are still strictly ordered one way.
  EXPECT_NE(natural_less(L"A.jpg", L"a.jpg"), natural_less(L"a.jpg", L"A.jpg"));
  EXPECT_FALSE(natural_less(L"a.jpg", L"a.jpg"));
}

TEST(FolderBrowse, OnlyWhatTheProgramOpens) {
  const Names listed = {L"notes.txt", L"b10.PNG", L"b9.jpeg", L"clip.gif", L"a.BMP", L"thumbs.db",
                        L"c.jpg",     L"c.jpe",   L"raw.CR2", L"noname",   L"scan.tif"};
  EXPECT_EQ(browsable_pictures(listed), (Names{L"a.BMP", L"b9.jpeg", L"b10.PNG", L"c.jpg", L"clip.gif", L"scan.tif"}));
  EXPECT_TRUE(browsable_pictures({}).empty());
  // The last extension decides, whatever comes before it.
  EXPECT_EQ(browsable_pictures({L"img4.jpg.txt", L"img5.txt.jpg", L"x.png.bak", L"y.tiff", L".png", L"z."}),
            (Names{L".png", L"img5.txt.jpg", L"y.tiff"}));
}

TEST(FolderBrowse, AllPicturesFilterGoesJustBeforeTheLastEntry) {
  const wchar_t list[] = L"Jpg (*.jpg)\0*.jpg\0Bmp (*.bmp)\0*.bmp\0Tous les fichiers   (*.*)\0*.*\0";
  const std::wstring got = with_all_pictures_filter(std::wstring_view(list, sizeof list / sizeof(wchar_t) - 1));
  const wchar_t want[] =
      L"Jpg (*.jpg)\0*.jpg\0Bmp (*.bmp)\0*.bmp\0"
      L"Toutes les images\0*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.webp;*.tif;*.tiff;*.heic;*.heif;*.avif;*.jxl\0"
      L"Tous les fichiers   (*.*)\0*.*\0";
  EXPECT_EQ(got, std::wstring(want, sizeof want / sizeof(wchar_t) - 1));
}

TEST(FolderBrowse, KindOfANameByItsLastExtension) {
  const struct {
    const wchar_t* name;
    PictureKind kind;
  } cases[] = {
      {L"photo.JPG", PictureKind::jpeg},         {L"c:\\a.png\\b.jpeg", PictureKind::jpeg},
      {L"img4.jpg.txt", PictureKind::none},     {L"d:\\x.jpg\\notes", PictureKind::none},
      {L"a.bmp.gif", PictureKind::gif},          {L"scan.TIF", PictureKind::tiff},
      {L"a.jpe", PictureKind::none},             {L"noextension", PictureKind::none},
      {L"a.webp", PictureKind::webp},
      {L"IMG_0001.HEIC", PictureKind::heic},     {L"x.heif", PictureKind::heic},
      {L"a.avif", PictureKind::avif},            {L"b.jpg.jxl", PictureKind::jxl},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_kind_of_name(c.name), c.kind) << (&c - cases);
}

TEST(FolderBrowse, CandidatesForEachKey) {
  const Names four = {L"a.jpg", L"b.jpg", L"c.jpg", L"d.jpg"};
  using V = std::vector<size_t>;
  const struct {
    const wchar_t* current;
    Tbrowse_key key;
    V expected;
  } cases[] = {
      {L"b.jpg", Tbrowse_key::next, {2, 3, 0}},
      {L"d.jpg", Tbrowse_key::next, {0, 1, 2}},      // wraps round
      {L"b.jpg", Tbrowse_key::previous, {0, 3, 2}},
      {L"a.jpg", Tbrowse_key::previous, {3, 2, 1}},  // wraps round
      {L"C.JPG", Tbrowse_key::next, {3, 0, 1}},      // found whatever its case
      {L"c.jpg", Tbrowse_key::first, {0, 1}},        // stops before the current file
      {L"a.jpg", Tbrowse_key::first, {}},            // already the first
      {L"b.jpg", Tbrowse_key::last, {3, 2}},
      {L"d.jpg", Tbrowse_key::last, {}},
      {L"bb.jpg", Tbrowse_key::next, {2, 3, 0, 1}},  // not listed: from where it would sort
      {L"bb.jpg", Tbrowse_key::previous, {1, 0, 3, 2}},
      {L"z.jpg", Tbrowse_key::next, {0, 1, 2, 3}},
      {L"0.jpg", Tbrowse_key::previous, {3, 2, 1, 0}},
      {L"x.jpg", Tbrowse_key::first, {0, 1, 2, 3}},
      {L"b.jpg", Tbrowse_key::none, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(browse_candidates(four, c.current, c.key), c.expected)
        << std::string(c.current, c.current + wcslen(c.current)) << " key " << int(c.key);
  // A folder holding only the current picture has nowhere to go.
  EXPECT_TRUE(browse_candidates({L"a.jpg"}, L"a.jpg", Tbrowse_key::next).empty());
  EXPECT_TRUE(browse_candidates({}, L"a.jpg", Tbrowse_key::next).empty());
}

TEST(FolderBrowse, PathParts) {
  EXPECT_EQ(folder_of(L"c:\\photos\\2024\\a.jpg"), L"c:\\photos\\2024");
  EXPECT_EQ(name_of(L"c:\\photos\\2024\\a.jpg"), L"a.jpg");
  EXPECT_EQ(folder_of(L"z:/tmp/b.png"), L"z:/tmp");
  EXPECT_EQ(name_of(L"b.png"), L"b.png");
  EXPECT_EQ(folder_of(L"b.png"), L"");
}
