/*
 * Checks how a macro at the start of a path is replaced by a folder, and how the folders are
 * looked up in the registry. The table feeds package::ExpandPathMacros with the folder box text
 * and the program name as plain arguments; the last test goes through the engine's own
 * ExpandPathMacros, which takes both from the context. Folders and registry values have to be in
 * place before the call, because they are read during it.
 */
#include "extraction/package/PathMacros.h"

#include "tests/engine/EngineFixture.h"

namespace engine_test {
namespace {

using platform::RootKey;

// Program Files and the system folder are looked for under this key first and under the next one
// only when this gives nothing.
constexpr const char* kNtCurrentVersion = "Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr uint32_t kRegSz = 1;
// The shell folder lookups treat a value of this type as missing, since its text still holds
// environment variables.
constexpr uint32_t kRegExpandSz = 2;

struct MacroCase {
  const char* description;
  const char* input;
  // Text of the folder box. When it is empty, %PROGDR% becomes the Program Files folder plus the
  // program name, here "Tool".
  const char* folderEdit;
  const char* programFiles;  // "ProgramFilesDir" (NT key); null: no value
  const char* windowsDir;
  const char* expected;
};

// A macro is eight characters at the very start: a percent sign, six letters in either case, a
// percent sign. The folder loses one trailing backslash and the rest of the input follows
// unchanged. So "%WINDIR%\x" with the folder "C:\" becomes "C:" plus "\x", that is "C:\x", while
// "%PROGFS%App" gets no separator. Anything that does not match is returned as it came.
const MacroCase kMacroCases[] = {
    {"name matched without regard to case", "%ProgFs%\\Vendor\\App", "", "C:\\Program Files", "C:\\WINDOWS",
     "C:\\Program Files\\Vendor\\App"},
    {"one trailing backslash of the folder removed", "%PROGFS%\\Vendor", "", "C:\\Program Files\\",
     "C:\\WINDOWS", "C:\\Program Files\\Vendor"},
    {"macro alone: no trailing backslash", "%PROGFS%", "", "C:\\Program Files", "C:\\WINDOWS",
     "C:\\Program Files"},
    {"no separator inserted", "%PROGFS%App", "", "C:\\Program Files", "C:\\WINDOWS", "C:\\Program FilesApp"},
    {"macro not at the start", "x%WINDIR%\\a", "", nullptr, "C:\\WINDOWS", "x%WINDIR%\\a"},
    {"seven characters", "%WINDIR", "", nullptr, "C:\\WINDOWS", "%WINDIR"},
    {"unknown name", "%ABCDEF%\\a", "", nullptr, "C:\\WINDOWS", "%ABCDEF%\\a"},
    {"only the leading macro", "%WINDIR%\\a;%SYSDIR%\\b", "", nullptr, "C:\\WINDOWS", "C:\\WINDOWS\\a;%SYSDIR%\\b"},
    {"Windows folder at a drive root", "%WINDIR%\\x", "", nullptr, "C:\\", "C:\\x"},
    {"Cyrillic letters are not folded", "%windir%\\Файл", "", nullptr, "C:\\WINDOWS", "C:\\WINDOWS\\Файл"},
    {"%PROGDR% with the box holding a trailing backslash", "%PROGDR%\\Data", "D:\\Apps\\Tool\\", nullptr,
     "C:\\WINDOWS", "D:\\Apps\\Tool\\Data"},
    {"%PROGDR% with the box empty: Program Files and the program name", "%ProgDr%\\Data", "",
     "C:\\Program Files", "C:\\WINDOWS", "C:\\Program Files\\Tool\\Data"},
    {"%PROGDR% empty box, folder value with backslash", "%PROGDR%", "", "E:\\Progs\\", "C:\\WINDOWS",
     "E:\\Progs\\Tool"},
    {"no ProgramFilesDir value: the fallback", "%PROGFS%\\a", "", nullptr, "C:\\WINDOWS", "C:\\Program Files\\a"},
    {"no SysDir value: Windows folder and System32 (NT)", "%SYSDIR%\\a", "", nullptr, "C:\\WINDOWS",
     "C:\\WINDOWS\\System32\\a"},
    {"temporary folder", "%TMPDIR%\\x.tmp", "", nullptr, "C:\\WINDOWS", "C:\\Temp\\x.tmp"},
};

class MacroTest : public EngineTest, public ::testing::WithParamInterface<MacroCase> {};

TEST_P(MacroTest, Expands) {
  const MacroCase& c = GetParam();
  fs.windowsDir = c.windowsDir;
  // The folder ends in a backslash, as Windows reports it, and the "temporary folder" row expects
  // it only once.
  fs.tempPath = "C:\\Temp\\";
  // A null pointer leaves the value out of the registry altogether, which is how the fallback
  // "C:\Program Files" is reached.
  if (c.programFiles) registry.Put(RootKey::kLocalMachine, kNtCurrentVersion, "ProgramFilesDir", kRegSz, c.programFiles);
  EXPECT_EQ(package::ExpandPathMacros(c.input, fs, registry, c.folderEdit, "Tool"), c.expected) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, MacroTest, ::testing::ValuesIn(kMacroCases));

// 300 characters exceed the classic Windows limit of 260 (MAX_PATH), so a fixed path buffer would
// show here, both with a macro and without one.
TEST_F(EngineTest, LongPathIsNotCut) {
  const std::string longPath = "%WINDIR%\\" + std::string(300, 'a');
  EXPECT_EQ(package::ExpandPathMacros(longPath, fs, registry, "", "Tool"), "C:\\WINDOWS\\" + std::string(300, 'a'));
  const std::string plain(300, 'b');
  EXPECT_EQ(package::ExpandPathMacros(plain, fs, registry, "", "Tool"), plain);
}

// The values of the second key are stored first and found while the NT key has none. They stay in
// place when the NT values are added, so the later results show precedence and not just presence.
TEST_F(EngineTest, SecondKeyPathOnlyWhenTheFirstIsEmpty) {
  registry.Put(RootKey::kLocalMachine, kCurrentVersion, "ProgramFilesDir", kRegSz, "D:\\Second");
  registry.Put(RootKey::kLocalMachine, kCurrentVersion + std::string("\\Setup"), "SysDir", kRegSz, "D:\\Sys9x");
  EXPECT_EQ(package::GetProgramFilesDir(registry), "D:\\Second");
  EXPECT_EQ(package::GetSystemDir(registry, fs), "D:\\Sys9x");
  registry.Put(RootKey::kLocalMachine, kNtCurrentVersion, "ProgramFilesDir", kRegSz, "D:\\First");
  registry.Put(RootKey::kLocalMachine, kNtCurrentVersion + std::string("\\Setup"), "SysDir", kRegSz, "D:\\SysNt");
  EXPECT_EQ(package::GetProgramFilesDir(registry), "D:\\First");
  EXPECT_EQ(package::GetSystemDir(registry, fs), "D:\\SysNt");
}

TEST_F(EngineTest, ShellFolderLookupsReadOnlyStringValuesAfreshEachCall) {
  registry.Put(RootKey::kCurrentUser, kShellFolders, "Desktop", kRegExpandSz, "%USERPROFILE%\\Desktop");
  // An empty result, not the unexpanded text, tells the caller that there is no usable folder.
  EXPECT_EQ(package::GetDesktopDir(registry), "");
  EXPECT_EQ(package::GetProgramsDir(registry), "");
  EXPECT_EQ(package::GetQuickLaunchDir(registry), "");

  registry.Put(RootKey::kCurrentUser, kShellFolders, "Start Menu", kRegSz, "C:\\Menu1");
  EXPECT_EQ(package::GetStartMenuDir(registry), "C:\\Menu1");
  // Overwriting the value between two calls would expose a cached result.
  registry.Put(RootKey::kCurrentUser, kShellFolders, "Start Menu", kRegSz, "C:\\Menu2");
  EXPECT_EQ(package::GetStartMenuDir(registry), "C:\\Menu2");

  // The Quick Launch folder comes from this key and not from Shell Folders like the others.
  registry.Put(RootKey::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups",
               "Quick Launch", kRegSz, "C:\\QL");
  EXPECT_EQ(package::GetQuickLaunchDir(registry), "C:\\QL");
}

TEST_F(EngineTest, InstallTimeExpansionReadsTheBoxAtTheMomentOfTheCall) {
  SetLine(package::kProgramName, "Tool");
  ui.folder = "";
  EXPECT_EQ(engine::ExpandPathMacros(context, "%PROGDR%\\a"), "C:\\Program Files\\Tool\\a");
  // Only the box changes between the two calls, so a path must be expanded when it is used, not
  // stored expanded while the user can still choose another folder.
  ui.folder = "D:\\Chosen\\";
  EXPECT_EQ(engine::ExpandPathMacros(context, "%PROGDR%\\a"), "D:\\Chosen\\a");
}

}  // namespace
}  // namespace engine_test
