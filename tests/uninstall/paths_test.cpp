/*
 * Checks the path rules on plain strings, so there is no folder to set up and the tests can run in
 * any order. A table of paths goes through CanonicalFullPath, which gives back one fixed spelling
 * or refuses. The later tests pass literal paths to the comparison helpers, to the guard around
 * system folders and to the package's rule for relative names.
 */
#include "Uninstall/Paths.h"

#include <gtest/gtest.h>

#include "extraction/package/PathRule.h"

namespace {

using uninstall::CanonicalFullPath;

struct FullPathCase {
  const char* description;
  const char* path;
  const char* canonical;  // nullptr: refused
};

const FullPathCase kFullPaths[] = {
    {"folder with trailing backslash", "C:\\Program Files\\Tool\\", "C:\\Program Files\\Tool"},
    {"lower-case drive, forward slashes", "d:/Apps/Tool/a.exe", "D:\\Apps\\Tool\\a.exe"},
    {"repeated backslashes count as one", "C:\\Start Menu\\Programs\\\\Tool.lnk", "C:\\Start Menu\\Programs\\Tool.lnk"},
    {"Cyrillic names", "C:\\Программы\\Справка.txt", "C:\\Программы\\Справка.txt"},
    {"network share", "\\\\server\\share\\Tool\\a.exe", "\\\\server\\share\\Tool\\a.exe"},
    {"empty", "", nullptr},
    {"relative", "Tool\\a.exe", nullptr},
    {"rooted without drive", "\\Tool\\a.exe", nullptr},
    {"drive-relative", "C:Tool\\a.exe", nullptr},
    {"drive alone", "C:", nullptr},
    {"drive root", "C:\\", nullptr},
    {"drive root, doubled", "C:\\\\", nullptr},
    {"share alone", "\\\\server\\share\\", nullptr},
    {"climbs out with ..", "C:\\Program Files\\Tool\\..\\..\\Windows\\win.ini", nullptr},
    {"a . name", "C:\\Tool\\.\\a.exe", nullptr},
    {"name ending in a dot", "C:\\Tool.\\a.exe", nullptr},
    {"name ending in a blank", "C:\\Tool \\a.exe", nullptr},
    {"alternate data stream", "C:\\Tool\\a.exe:secret", nullptr},
    {"device name", "C:\\Tool\\CON", nullptr},
    {"device name with extension", "C:\\Tool\\nul.txt", nullptr},
    {"wildcard", "C:\\Tool\\*.exe", nullptr},
    {"device namespace ?", "\\\\?\\C:\\Tool\\a.exe", nullptr},
    {"device namespace .", "\\\\.\\PhysicalDrive0", nullptr},
};

class FullPathTest : public ::testing::TestWithParam<FullPathCase> {};

TEST_P(FullPathTest, AcceptsOnlyFullPathsBelowARoot) {
  const FullPathCase& c = GetParam();
  // The marker catches a path that is accepted but never written: the comparison would then see
  // "<untouched>". For a refused path only the return value is checked, so callers can't rely on
  // the output after a refusal.
  std::string canonical = "<untouched>";
  const bool accepted = CanonicalFullPath(c.path, &canonical);
  EXPECT_EQ(accepted, c.canonical != nullptr) << c.description;
  if (c.canonical) EXPECT_EQ(canonical, c.canonical) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, FullPathTest, ::testing::ValuesIn(kFullPaths));

TEST(PathRuleTest, ComparesWithoutLetterCaseLatinAndCyrillic) {
  EXPECT_TRUE(uninstall::SamePath("C:\\Программы\\Тест", "C:\\ПРОГРАММЫ\\тест"));
  EXPECT_TRUE(uninstall::IsBelow("C:\\программы\\тест\\a.txt", "C:\\Программы\\Тест"));
  // A bare prefix comparison would put C:\Tool2 inside C:\Tool. The next line fixes the other
  // edge: a folder is not below itself.
  EXPECT_FALSE(uninstall::IsBelow("C:\\Tool2\\a.txt", "C:\\Tool"));
  EXPECT_FALSE(uninstall::IsBelow("C:\\Tool", "C:\\Tool"));
  EXPECT_EQ(uninstall::FolderOf("C:\\a\\b"), "C:\\a");
  // The parent would be the drive root or, below, the share itself. CanonicalFullPath refuses
  // both, and FolderOf answers with an empty string.
  EXPECT_EQ(uninstall::FolderOf("C:\\a"), "");
  EXPECT_EQ(uninstall::FolderOf("\\\\server\\share\\a"), "");
}

TEST(PathRuleTest, SystemFoldersAndEveryFolderAboveThemStay) {
  // The first entry ends in a backslash and the paths asked about do not, so the ending must not
  // affect the match.
  const std::vector<std::string> system = {"C:\\Users\\U\\Desktop\\", "C:\\WINDOWS"};
  EXPECT_TRUE(uninstall::IsSystemFolderOrAbove("C:\\Users\\U\\Desktop", system));
  EXPECT_TRUE(uninstall::IsSystemFolderOrAbove("C:\\users\\u", system));
  EXPECT_TRUE(uninstall::IsSystemFolderOrAbove("C:\\Users", system));
  EXPECT_FALSE(uninstall::IsSystemFolderOrAbove("C:\\Users\\U\\Desktop\\Tool", system));
  // This folder shares the parent C:\Users with a protected one but does not lead to it, so it is
  // not held back.
  EXPECT_FALSE(uninstall::IsSystemFolderOrAbove("C:\\Users\\Other", system));
}

// The pre-uninstall program is named relative to the installation folder
// and checked by the package's rule for relative names.
TEST(PathRuleTest, RelativeNamesAreMadeOfPlainNames) {
  const auto relative = [](const char* path) {
    return package::CheckRelativePath(path) == package::PathFault::kNone;
  };
  EXPECT_TRUE(relative("tools\\clean.exe"));
  EXPECT_FALSE(relative("..\\clean.exe"));
  EXPECT_FALSE(relative("C:\\clean.exe"));
  EXPECT_FALSE(relative("\\clean.exe"));
  // Stricter than CanonicalFullPath, which folds a doubled backslash into one: here it is a fault.
  EXPECT_FALSE(relative("tools\\\\clean.exe"));
  EXPECT_FALSE(relative(""));
}

}  // namespace
