/*
 * Runs engine::CreateShortcuts over the fixture's registry, file system and link recorder. The
 * ShortcutTest constructor stores the folder paths the lookup reads and turns the shortcut flag
 * on; a test then adds shortcut lines, calls CreateShortcuts and compares two results: the
 * recorded links and state.createdLinkList, which holds the paths of saved links only. A table of
 * location names drives one pair of tests, once with the box checked and once without it. Both the
 * package lines and createdLinkList keep growing over repeated calls within a test, and several
 * tests below count on that.
 */
#include "Main/engine/Shortcuts.h"

#include "tests/engine/EngineFixture.h"

namespace engine_test {
namespace {

using engine::InstallCheck;
using platform::RootKey;

class ShortcutTest : public EngineTest {
 protected:
  ShortcutTest() {
    const char* shellFolders = "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    registry.Put(RootKey::kCurrentUser, shellFolders, "Programs", 1, "C:\\Menu\\Programs");
    registry.Put(RootKey::kCurrentUser, shellFolders, "Start Menu", 1, "C:\\Menu");
    registry.Put(RootKey::kCurrentUser, shellFolders, "Desktop", 1, "C:\\Desktop");
    // Quick Launch is looked up under this key and not under Shell Folders like the other three.
    registry.Put(RootKey::kCurrentUser, "Software\\MicroSoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups",
                 "Quick Launch", 1, "C:\\QL");
    SetLine(package::kCreateShortcuts, "1");
    // No trailing backslash on purpose: CreateShortcuts adds it and writes the text back to the
    // ui.
    ui.folder = "C:\\Program Files\\Tool";
  }
};

struct LocationCase {
  const char* description;
  const char* location;
  InstallCheck box;
  const char* expectedLink;  // null: no link
};

// Location names must match exactly, so another case or blanks around the arrow give no link. Only
// the program group row gets the group folder put in: C:\Menu\Programs, then Tool, then App.lnk.
const LocationCase kLocationCases[] = {
    {"program group", "Пуск->Программы", InstallCheck::kPrograms, "C:\\Menu\\Programs\\Tool\\App.lnk"},
    {"start menu", "Пуск", InstallCheck::kStartMenu, "C:\\Menu\\App.lnk"},
    {"desktop", "Рабочий стол", InstallCheck::kDesktop, "C:\\Desktop\\App.lnk"},
    {"quick launch", "Панель задач", InstallCheck::kTaskbar, "C:\\QL\\App.lnk"},
    {"lower-case name", "рабочий стол", InstallCheck::kDesktop, nullptr},
    {"blanks around the arrow", "Пуск -> Программы", InstallCheck::kPrograms, nullptr},
    {"unknown location", "Desktop", InstallCheck::kDesktop, nullptr},
};

class LocationTest : public ShortcutTest, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(LocationTest, CheckedBoxMakesTheLinkInItsFolder) {
  const LocationCase& c = GetParam();
  AddShortcut(c.location, "App", "bin\\app.exe");
  engine::CreateShortcuts(context);
  if (!c.expectedLink) {
    EXPECT_TRUE(links.links.empty()) << c.description;
    EXPECT_TRUE(state.createdLinkList.empty()) << c.description;
    return;
  }
  // ASSERT and not EXPECT, because the next line would index an empty list.
  ASSERT_EQ(links.links.size(), 1u) << c.description;
  const platform::RecordedLink& link = links.links[0];
  EXPECT_EQ(link.linkPath, c.expectedLink) << c.description;
  EXPECT_EQ(link.target, "C:\\Program Files\\Tool\\bin\\app.exe") << c.description;
  // With no working folder given, the target's own folder is used, without a trailing backslash.
  EXPECT_EQ(link.workingFolder, "C:\\Program Files\\Tool\\bin") << c.description;
  EXPECT_TRUE(Exists(c.expectedLink)) << c.description;  // its folder was created first
  EXPECT_EQ(state.createdLinkList, std::vector<std::string>{c.expectedLink}) << c.description;
}

TEST_P(LocationTest, UncheckedBoxMakesNothing) {
  const LocationCase& c = GetParam();
  ui.checked[static_cast<int>(c.box)] = false;
  AddShortcut(c.location, "App", "bin\\app.exe");
  engine::CreateShortcuts(context);
  EXPECT_TRUE(links.links.empty()) << c.description;
  EXPECT_TRUE(state.createdLinkList.empty()) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, LocationTest, ::testing::ValuesIn(kLocationCases));

TEST_F(ShortcutTest, FlagOffMakesNoLinksButStillFixesTheFolder) {
  // The flag has to be exactly "1"; even a trailing blank turns it off. From the second pass on
  // the folder already ends in a backslash, so the check also shows that no second one is added.
  for (const char* flag : {"0", "", "1 "}) {
    SetLine(package::kCreateShortcuts, flag);
    AddShortcut("Рабочий стол", "App", "app.exe");
    engine::CreateShortcuts(context);
    EXPECT_TRUE(links.links.empty()) << "flag '" << flag << "'";
    EXPECT_EQ(ui.folder, "C:\\Program Files\\Tool\\");
  }
}

TEST_F(ShortcutTest, ChangedGroupNestedNameAndExplicitFields) {
  ui.group = "Tools";
  AddShortcut("Пуск->Программы", "Docs\\Read me", "readme.txt", "D:\\Work\\", "-v \"x\"", "Описание");
  engine::CreateShortcuts(context);
  ASSERT_EQ(links.links.size(), 1u);
  const platform::RecordedLink& link = links.links[0];
  EXPECT_EQ(link.linkPath, "C:\\Menu\\Programs\\Tools\\Docs\\Read me.lnk");
  EXPECT_TRUE(fs.FolderExists("C:\\Menu\\Programs\\Tools\\Docs"));
  EXPECT_EQ(link.target, "C:\\Program Files\\Tool\\readme.txt");
  // An explicit working folder is passed on as it stands, backslash included.
  EXPECT_EQ(link.workingFolder, "D:\\Work\\");
  EXPECT_EQ(link.arguments, "-v \"x\"");
  EXPECT_EQ(link.description, "Описание");
}

TEST_F(ShortcutTest, SameLinkTwiceIsListedTwice) {
  AddShortcut("Рабочий стол", "App", "a.exe");
  AddShortcut("Рабочий стол", "App", "b.exe");
  engine::CreateShortcuts(context);
  // The list gets one entry per save, not per file: the second save replaces the first link, as
  // the b.exe target below shows, yet the path is listed again.
  EXPECT_EQ(state.createdLinkList, (std::vector<std::string>{"C:\\Desktop\\App.lnk", "C:\\Desktop\\App.lnk"}));
  EXPECT_EQ(ReadFile("C:\\Desktop\\App.lnk"), "link\nC:\\Program Files\\Tool\\b.exe\n");
}

TEST_F(ShortcutTest, OnlySavedLinksAreListed) {
  AddShortcut("Рабочий стол", "App", "a.exe");
  links.failObject = true;
  engine::CreateShortcuts(context);
  EXPECT_TRUE(state.createdLinkList.empty());

  // A link whose folder exists as a file cannot be saved either.
  links.failObject = false;
  WriteFile("C:\\Menu\\Programs\\Tool", "a file where the group folder should be");
  AddShortcut("Пуск->Программы", "App", "a.exe");
  // The desktop shortcut of the first half is still in the package, so this run saves it, while
  // the group link fails.
  engine::CreateShortcuts(context);
  EXPECT_EQ(state.createdLinkList, std::vector<std::string>{"C:\\Desktop\\App.lnk"});
}

TEST_F(ShortcutTest, FolderLookupReadAfreshForEveryLink) {
  AddShortcut("Рабочий стол", "A", "a.exe");
  engine::CreateShortcuts(context);
  // Replaces the constructor's value although the key is spelled Microsoft here and MicroSoft
  // there: key names match without regard to case.
  registry.Put(RootKey::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
               "Desktop", 1, "C:\\Other");
  engine::CreateShortcuts(context);
  EXPECT_EQ(state.createdLinkList, (std::vector<std::string>{"C:\\Desktop\\A.lnk", "C:\\Other\\A.lnk"}));
}

}  // namespace
}  // namespace engine_test
