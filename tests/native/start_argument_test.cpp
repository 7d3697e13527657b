// The first argument of the command line: which names open, which are told, and the
// absolute path the frame opens (its folder is what the browsing keys go through).
#include <gtest/gtest.h>

#include "frame/start_argument.h"
#include "image/picture_file.h"

namespace {

TEST(StartArgument, EveryExtensionTheProgramOpensOpensWhateverItsCase) {
  ASSERT_FALSE(open_extensions().empty());
  for (const picture_extension& e : open_extensions()) {
    std::wstring lower = utf8_to_wide(e.text), upper;
    for (wchar_t c : lower) upper += c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
    for (const std::wstring& name : {L"photo" + lower, L"Photo" + upper}) {
      SCOPED_TRACE(wide_to_utf8(name));
      const Tstart_argument start = start_argument(L"C:\\Images\\" + name, L"D:\\ailleurs");
      EXPECT_EQ(start.action, Tstart_action::open);
      EXPECT_EQ(start.path, L"C:\\Images\\" + name);  // the case is the opener's to change
    }
  }
}

TEST(StartArgument, OtherNamesAreRefusedAndNoArgumentDoesNothing) {
  struct {
    const wchar_t* argument;
    Tstart_action action;
  } cases[] = {
      {L"", Tstart_action::none},
      {L"notes.txt", Tstart_action::refuse},
      {L"photo.jpe", Tstart_action::refuse},
      {L"photo", Tstart_action::refuse},
      {L"/S", Tstart_action::refuse},  // not a switch of this program: a name like any other
      {L"C:\\x.jpg\\notes.txt", Tstart_action::open},  // the opener's own rule: anywhere in the name
      {L"photo.jpg.bmp", Tstart_action::open},
  };
  for (auto c : cases) EXPECT_EQ(start_argument(c.argument, L"C:\\Images").action, c.action) << std::wstring(c.argument).size();
  const Tstart_argument refused = start_argument(L"notes.txt", L"C:\\Images");
  EXPECT_EQ(refused.path, L"C:\\Images\\notes.txt") << "a refused name is told with its folder";
}

TEST(AbsolutePath, MadeAsTheSystemMakesAFileNameAbsolute) {
  struct {
    const wchar_t* path;
    const wchar_t* current;
    const wchar_t* absolute;
  } cases[] = {
      {L"photo.png", L"C:\\Images", L"C:\\Images\\photo.png"},
      {L"photo.png", L"C:\\", L"C:\\photo.png"},
      {L"photo.png", L"C:\\Images\\", L"C:\\Images\\photo.png"},
      {L".\\photo.png", L"C:\\Images", L"C:\\Images\\photo.png"},
      {L"vacances/plage.png", L"C:\\Images", L"C:\\Images\\vacances\\plage.png"},
      {L"..\\photo.png", L"C:\\Images\\2024", L"C:\\Images\\photo.png"},
      {L"..\\..\\..\\photo.png", L"C:\\Images", L"C:\\photo.png"},  // never above the root
      {L"a\\\\b\\.\\..\\photo.png", L"C:\\Images", L"C:\\Images\\a\\photo.png"},
      {L"\\photo.png", L"C:\\Images", L"C:\\photo.png"},
      {L"/photo.png", L"D:\\x", L"D:\\photo.png"},
      {L"C:\\Images\\photo.png", L"D:\\x", L"C:\\Images\\photo.png"},
      {L"C:/Images/./photo.png", L"D:\\x", L"C:\\Images\\photo.png"},
      {L"c:photo.png", L"C:\\Images", L"C:\\Images\\photo.png"},  // the current folder of that drive
      {L"E:photo.png", L"C:\\Images", L"E:\\photo.png"},
      {L"\\\\serveur\\partage\\photo.png", L"C:\\", L"\\\\serveur\\partage\\photo.png"},
      {L"//serveur/partage/../photo.png", L"C:\\", L"\\\\serveur\\partage\\photo.png"},
      {L"photo.png", L"\\\\serveur\\partage\\dossier", L"\\\\serveur\\partage\\dossier\\photo.png"},
      {L"\\photo.png", L"\\\\serveur\\partage\\dossier", L"\\\\serveur\\partage\\photo.png"},
      {L"\\\\?\\C:\\a\\..\\photo.png", L"D:\\", L"\\\\?\\C:\\a\\..\\photo.png"},  // the system's own form
      {L"Été\\photo.png", L"C:\\Mes images", L"C:\\Mes images\\Été\\photo.png"},
  };
  for (auto c : cases) EXPECT_EQ(absolute_path(c.path, c.current), c.absolute) << std::wstring(c.path).size();
}

}  // namespace
