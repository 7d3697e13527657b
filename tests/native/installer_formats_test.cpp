// The installer registers the program for the extensions listed in packaging/formats.nsh:
// that list must be the program's own open table, or a double-click would offer files
// the program refuses, or miss a format it reads.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "image/picture_file.h"

namespace {

TEST(InstallerFormats, AreTheExtensionsTheProgramOpensWithOneProgIdPerFormat) {
  std::ifstream in(std::string(ONDRELLE_SOURCE_DIR) + "/packaging/formats.nsh");
  ASSERT_TRUE(in) << "packaging/formats.nsh";
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  const std::regex line(R"re(!insertmacro \$\{APPLY\} "([^"]+)" "([^"]+)" "([^"]+)")re");
  std::map<std::string, std::string> progid_of;  // extension with its dot
  for (auto m = std::sregex_iterator(s.begin(), s.end(), line); m != std::sregex_iterator(); ++m) {
    EXPECT_TRUE(progid_of.emplace("." + (*m)[1].str(), (*m)[2].str()).second) << "twice: " << (*m)[1];
  }
  std::set<std::string> listed, opened;
  for (const auto& [extension, progid] : progid_of) listed.insert(extension);
  for (const picture_extension& e : open_extensions()) opened.insert(e.text);
  for (const std::string& e : opened)
    EXPECT_TRUE(listed.count(e)) << "the program opens " << e << ": add a line for it to packaging/formats.nsh";
  for (const std::string& e : listed) EXPECT_TRUE(opened.count(e)) << "the program does not open " << e;

  // Extensions of one format share its ProgID; two formats never do.
  std::map<PictureKind, std::string> progid_of_kind;
  std::map<std::string, PictureKind> kind_of_progid;
  for (const picture_extension& e : open_extensions()) {
    if (!progid_of.count(e.text)) continue;
    const std::string& progid = progid_of[e.text];
    auto [k, new_kind] = progid_of_kind.emplace(e.kind, progid);
    EXPECT_EQ(k->second, progid) << e.text;
    auto [p, new_progid] = kind_of_progid.emplace(progid, e.kind);
    EXPECT_EQ(p->second, e.kind) << e.text;
  }
}

}  // namespace
