// The menu bar as data: every command once, the texts the user reads, and the three
// items that WM_MENUSELECT greys. The native menu built from it is compared with it
// under wine (tests/win/menu_serial_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "frame/U_tavelle_keys.h"
#include "frame/U_tavelle_menu.h"
#include "frame/picture_commands.h"

namespace {

TEST(MenuTable, FivePopupsInOrderThenTheAboutItem) {
  const auto& popups = menu_popups();
  ASSERT_EQ(popups.size(), 5u);
  const wchar_t* titles[] = {L"Fichier", L"Edition", L"Options", L"Effets", L"Filtres"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(std::wstring(popups[i].title), titles[i]);
  EXPECT_EQ(std::wstring(about_item_text), L"?");
  EXPECT_EQ(about_item_id, 999);
}

TEST(MenuTable, EveryCommandOfTheTableAppearsExactlyOnce) {
  std::multiset<int> ids;
  for (const auto& p : menu_popups())
    for (const auto& e : p.entries)
      if (!e.separator()) ids.insert(e.id);
  std::set<int> expected;
  for (int id = 100; id <= 106; ++id) expected.insert(id);
  for (int id = 200; id <= 204; ++id) expected.insert(id);
  for (int id = 300; id <= 312; ++id) expected.insert(id);
  for (int id = 400; id <= 409; ++id) expected.insert(id);
  for (int id = 500; id <= 503; ++id) expected.insert(id);
  for (int id = 600; id <= 609; ++id) expected.insert(id);
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), expected);
  EXPECT_EQ(ids.size(), expected.size());
}

TEST(MenuTable, OrderAndSeparatorsOfEachPopup) {
  // 0 stands for a separator.
  const std::vector<std::vector<int>> layout = {
      {100, 101, 102, 103, 0, 104, 0, 105, 0, 106},
      {200, 203, 0, 202, 201, 0, 204},
      {600, 602, 601, 603, 0, 604, 0, 605, 606, 607, 0, 608, 609},
      {300, 301, 302, 303, 304, 0, 305, 0, 306, 307, 308, 0, 310, 311, 0, 309, 312},
      {400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 0, 500, 501, 502, 503},
  };
  const auto& popups = menu_popups();
  for (size_t p = 0; p < layout.size(); ++p) {
    std::vector<int> got;
    for (const auto& e : popups[p].entries) got.push_back(e.separator() ? 0 : e.id);
    EXPECT_EQ(got, layout[p]) << p;
  }
}

TEST(MenuTable, AccentedTextsAreSingleCodePoints) {
  // Guards the source encoding: each accent must reach the menu as one character.
  struct {
    int id;
    const wchar_t* text;
    wchar_t accent;
  } cases[] = {
      {602, L"Afficher des carreaux égaux", 0xE9},
      {603, L"Afficher le réticule", 0xE9},
      {302, L"Effectuer un négatif", 0xE9},
      {303, L"Remplacer la lumière par la teinte", 0xE8},
      {306, L"Rotation circulaire à gauche", 0xE0},
      {308, L"Rotation circulaire de 180°", 0xB0},
      {309, L"Réduire cette image à un quart de sa surface", 0xE9},
      {407, L"Sépia", 0xE9},
  };
  for (auto c : cases) {
    bool found = false;
    for (const auto& p : menu_popups())
      for (const auto& e : p.entries)
        if (!e.separator() && e.id == c.id) {
          found = true;
          EXPECT_EQ(std::wstring(e.text), c.text);
          EXPECT_NE(std::wstring(e.text).find(c.accent), std::wstring::npos) << c.id;
        }
    EXPECT_TRUE(found) << c.id;
  }
}

TEST(MenuTable, OnlyRougeCarriesAMnemonic) {
  for (const auto& p : menu_popups()) {
    EXPECT_EQ(std::wstring(p.title).find(L'&'), std::wstring::npos);
    for (const auto& e : p.entries)
      if (!e.separator()) {
        EXPECT_EQ(std::wstring(e.text).find(L'&') != std::wstring::npos, e.id == cmd_filtre_rouge) << e.id;
      }
  }
}

TEST(MenuTable, ShortcutTextsAnnounceTheCtrlKeysThatReachTheSameCommand) {
  // The text after the tab must name a Ctrl key whose character runs the same command:
  // the frame's own keys, or the picture table's (Maj: with Shift).
  const std::pair<int, Tkey_action> same[] = {
      {100, Tkey_action::new_image}, {101, Tkey_action::open}, {102, Tkey_action::save},
      {103, Tkey_action::save_as},   {104, Tkey_action::print}, {105, Tkey_action::quit},
      {200, Tkey_action::undo},      {202, Tkey_action::copy},  {201, Tkey_action::paste},
  };
  int with_tab = 0;
  for (const auto& p : menu_popups())
    for (const auto& e : p.entries) {
      if (e.separator()) continue;
      std::wstring t = e.text;
      size_t tab = t.find(L'\t');
      if (tab == std::wstring::npos) continue;
      if (t.compare(tab + 1, 5, L"Ctrl+") != 0) continue;  // the viewing keys, below
      ++with_tab;
      ASSERT_EQ(t.substr(tab + 1, 5), L"Ctrl+") << e.id;
      const bool shift = t.compare(tab + 6, 4, L"Maj+") == 0;
      ASSERT_EQ(t.size(), tab + (shift ? 11 : 7)) << e.id;
      const wchar_t letter = t.back();
      if (const Tpicture_command* row = find_picture_command(e.id)) {
        for (uint16_t ch : {uint16_t(letter - L'A' + 1), uint16_t(letter), uint16_t(letter + 32)})
          EXPECT_EQ(picture_command_for_key(ch, true, shift), row) << e.id << " " << ch;
        EXPECT_EQ(picture_command_for_key(uint16_t(letter - L'A' + 1), true, !shift), nullptr) << e.id;
        EXPECT_EQ(picture_command_for_key(uint16_t(letter - L'A' + 1), false, shift), nullptr) << e.id;
        EXPECT_EQ(key_command(uint16_t(letter), true).action, Tkey_action::none) << e.id;  // no clash
        continue;
      }
      Tkey_action expected = Tkey_action::none;
      for (auto s : same)
        if (s.first == e.id) expected = s.second;
      EXPECT_EQ(key_command(uint16_t(letter), true).action, expected) << e.id;
      EXPECT_EQ(picture_command_for_key(uint16_t(letter - L'A' + 1), true, false), nullptr) << e.id;
    }
  EXPECT_EQ(with_tab, 11);
}

TEST(MenuTable, ViewingItemsAnnounceTheKeysThatRunThem) {
  auto shortcut = [](int id) {
    for (const auto& p : menu_popups())
      for (const auto& e : p.entries)
        if (!e.separator() && e.id == id) {
          const std::wstring t = e.text;
          const size_t tab = t.find(L'\t');
          return tab == std::wstring::npos ? std::wstring() : t.substr(tab + 1);
        }
    return std::wstring(L"?");
  };
  EXPECT_EQ(shortcut(605), L"*");
  EXPECT_EQ(key_command(u'*', false).action, Tkey_action::fit);
  EXPECT_EQ(shortcut(608), L"F11");
  EXPECT_EQ(view_key(0x7A, false), Tview_key::full_screen);
  EXPECT_EQ(shortcut(609), L"F5");
  EXPECT_EQ(view_key(0x74, false), Tview_key::slideshow);
  EXPECT_EQ(shortcut(106), L"Suppr");
  EXPECT_EQ(view_key(0x2E, false), Tview_key::recycle);
  EXPECT_EQ(shortcut(606), L"");
  EXPECT_EQ(shortcut(607), L"");
}

// The frame runs a command from the picture table before its own switch: a picture
// command must not take a frame command's identifier, and every row must have what its
// way of running calls.
TEST(PictureCommands, EachRowIsFoundByItsIdAndCarriesWhatItsWayRuns) {
  std::set<int> ids;
  std::set<std::string> cli_names;
  for (const Tpicture_command& c : picture_commands()) {
    EXPECT_EQ(find_picture_command(c.id), &c) << c.id;
    EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    const bool runs_a_change =
        c.way == Trun_way::change || c.way == Trun_way::blur || c.way == Trun_way::reduction;
    EXPECT_EQ(c.change != nullptr, runs_a_change) << c.id;
    EXPECT_TRUE(c.inverse == nullptr || c.way == Trun_way::change) << c.id;
    // Only what the history or the view does has no name in ondrelle-cli.
    if (c.way != Trun_way::redo && c.way != Trun_way::crop) ASSERT_NE(c.cli_names[0], nullptr) << c.id;
    for (const char* name : c.cli_names)
      if (name) EXPECT_TRUE(cli_names.insert(name).second) << name;
  }
  for (int id : {100, 101, 102, 103, 104, 105, 200, 201, 202, 600, 601, 602, 603, 999, 0, 313, 410})
    EXPECT_EQ(find_picture_command(uint16_t(id)), nullptr) << id;
}

// The history keeps only the pair for a row with an inverse: the pair must give back
// every picture exactly, odd sizes and one-pixel sides included.
TEST(PictureCommands, EachInverseUndoesItsChangeExactly) {
  int pairs = 0;
  for (const Tpicture_command& c : picture_commands()) {
    if (!c.inverse) continue;
    ++pairs;
    for (auto [W, H] : {std::pair{5, 3}, {1, 4}, {6, 1}, {8, 8}}) {
      TBitmap picture, before;
      picture.SetPixelFormat(pf24bit);
      picture.SetSize(W, H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < 3 * W; ++x) picture.ScanLine(y)[x] = uint8_t(x * 31 + y * 17 + 5);
      before.Assign(picture);
      c.change(picture);
      c.inverse(picture);
      ASSERT_EQ(picture.Width(), W) << c.id;
      ASSERT_EQ(picture.Height(), H) << c.id;
      for (int y = 0; y < H; ++y)
        EXPECT_EQ(std::memcmp(picture.ScanLine(y), before.ScanLine(y), size_t(3 * W)), 0) << c.id << " " << W << "x" << H;
    }
  }
  EXPECT_EQ(pairs, 6);  // negative, three turns, two mirrors
}

TEST(MenuStates, SaveNeedsAFileNameSaveAsAPictureUndoASnapshot) {
  struct {
    bool image, name, undo;
    Tmenu_states want;
  } cases[] = {
      {true, false, false, {false, true, false}},  // the blank first picture
      {true, true, false, {true, true, false}},
      {true, true, true, {true, true, true}},
      {false, true, false, {false, false, false}},
      {false, false, true, {false, false, true}},
  };
  for (auto c : cases) {
    Tmenu_states s = menu_states(c.image, c.name, c.undo, !c.undo);
    EXPECT_EQ(s.retablir, !c.undo);
    EXPECT_EQ(s.enregistrer, c.want.enregistrer);
    EXPECT_EQ(s.enregistrer_sous, c.want.enregistrer_sous);
    EXPECT_EQ(s.annuler, c.want.annuler);
  }
}

}  // namespace
