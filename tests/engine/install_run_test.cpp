/*
 * Runs the installation, the finish actions and the restart of the computer against the fixture's
 * fakes, then compares what these recorded: statuses, pauses, system calls, message boxes, files
 * and registry values. RunTest prepares a package of two files, one registry value and one
 * shortcut but turns no optional step on; a test sets the flags it needs with SetLine before it
 * calls the engine. The finish and restart-question tests reuse that package and take their
 * settings from tables, while the restart routine is tested apart on its own RecordingSystem.
 */
#include "Main/engine/InstallRun.h"

#include "tests/engine/EngineFixture.h"

namespace engine_test {
namespace {

using platform::RootKey;

// The constructor creates these files, and a run must delete them whether it completes or fails.
// The last two are the images the package names relative to the temporary folder, so both
// spellings have to agree.
const char* const kTempFiles[] = {
    "C:\\Temp\\TOLQ\\Tmp_Data.tmp", "C:\\Temp\\TOLQ\\TmpzData.tmp", "C:\\Temp\\TOLQ\\NewUnDat.tmp",
    "C:\\Temp\\TOLQ\\Bmp_top.tmp",  "C:\\Temp\\TOLQ\\Bmp_left.tmp", "C:\\Temp\\TOLQ\\topimg.bmp",
    "C:\\Temp\\TOLQ\\leftimg.bmp",
};

class RunTest : public EngineTest {
 protected:
  RunTest() {
    SetLine(package::kProgramName, "Tool");
    SetLine(package::kUninstallName, "Tool");
    SetLine(package::kTopImageFile, "TOLQ\\topimg.bmp");
    SetLine(package::kLeftImageFile, "TOLQ\\leftimg.bmp");
    for (const char* file : kTempFiles) WriteFile(file, "tmp");
    // Each file takes its declared size from the archive in turn: with sizes 1 and 1, "ab" gives a
    // the byte "a" and b the byte "b". Checking b therefore also checks that it starts where a
    // ended.
    PackedArchive("ab");
    AddFile("a", "1");
    AddFile("b", "1");
    AddRegistry("1", "Software\\Tool", "v", "1", "String");
    AddShortcut("Рабочий стол", "Tool", "a");
    // The shortcut's folder is resolved through this value, which is why the link is expected at
    // C:\Desktop\Tool.lnk.
    registry.Put(RootKey::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                 "Desktop", 1, "C:\\Desktop");
  }
  // Picks the status entries out of the mixed log in their order and drops the seven characters of
  // "status ", so "status a" becomes "a".
  std::vector<std::string> Statuses() {
    std::vector<std::string> statuses;
    for (const std::string& entry : ui.log) {
      if (entry.rfind("status ", 0) == 0) statuses.push_back(entry.substr(7));
    }
    return statuses;
  }
};

// Without flags there are four statuses but two pauses. The registry, shortcut and uninstall steps
// each add one status and one pause, which gives the seven and five of the next test.
TEST_F(RunTest, EveryOptionalStepOff) {
  engine::RunInstallation(context);

  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\b"), "b");
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"a", "b", "Удаление *.tmp", "Готово"}));
  EXPECT_EQ(system.sleeps, (std::vector<uint32_t>{150, 150}));
  EXPECT_TRUE(system.calls.empty());
  EXPECT_EQ(ui.log.front(), "messages");
  EXPECT_EQ(ui.log[1], "messages");
  EXPECT_EQ(ui.log.back(), "next page");
  EXPECT_FALSE(registry.KeyExists(RootKey::kCurrentUser, "Software\\Tool"));
  EXPECT_FALSE(registry.KeyExists(RootKey::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool"));
  EXPECT_TRUE(links.links.empty());
  EXPECT_FALSE(Exists("C:\\Program Files\\Tool\\Uninstall.ini"));
  for (const char* file : kTempFiles) EXPECT_FALSE(Exists(file)) << file;
  EXPECT_TRUE(fs.FolderExists("C:\\Temp\\TOLQ"));
}

TEST_F(RunTest, EveryStepOnInItsOrder) {
  SetLine(package::kWriteRegistry, "1");
  SetLine(package::kCreateShortcuts, "1");
  SetLine(package::kRegisterUninstall, "1");
  // This flag has no status or pause of its own: its effect is the Uninstall.bmp checked below.
  SetLine(package::kCopyUninstallImage, "1");
  engine::RunInstallation(context);

  EXPECT_EQ(Statuses(), (std::vector<std::string>{"a", "b", "Добавление данных в реестр...", "Создание ярлыков...",
                                                  "Информация для удаления...", "Удаление *.tmp", "Готово"}));
  EXPECT_EQ(system.sleeps, (std::vector<uint32_t>{150, 150, 150, 150, 150}));
  EXPECT_NE(registry.Find(RootKey::kCurrentUser, "Software\\Tool", "v"), nullptr);
  EXPECT_EQ(state.createdLinkList, std::vector<std::string>{"C:\\Desktop\\Tool.lnk"});
  // The uninstall step saw the link and the top image before the clean-up.
  const std::string ini = ReadFile("C:\\Program Files\\Tool\\Uninstall.ini");
  EXPECT_NE(ini.find("3=C:\\Desktop\\Tool.lnk\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\Uninstall.bmp"), "tmp");
  for (const char* file : kTempFiles) EXPECT_FALSE(Exists(file)) << file;
  EXPECT_EQ(ui.log.back(), "next page");
}

// The pauses let a user read each status: none without a window.
class PauseTest : public RunTest, public ::testing::WithParamInterface<std::pair<engine::UiMode, size_t>> {};

// With three flags on, a run that pauses does so 2 + 3 = 5 times. A silent run keeps the pauses; a
// very silent one drops them but installs the same files.
TEST_P(PauseTest, OnlyWhereAWindowShowsTheStatus) {
  SetLine(package::kWriteRegistry, "1");
  SetLine(package::kCreateShortcuts, "1");
  SetLine(package::kRegisterUninstall, "1");
  options.mode = GetParam().first;
  engine::RunInstallation(context);
  EXPECT_EQ(system.sleeps.size(), GetParam().second);
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\b"), "b");
  EXPECT_EQ(ui.log.back(), "next page");
}

INSTANTIATE_TEST_SUITE_P(Modes, PauseTest,
                         ::testing::Values(std::pair{engine::UiMode::kInteractive, size_t{5}},
                                           std::pair{engine::UiMode::kSilent, size_t{5}},
                                           std::pair{engine::UiMode::kVerySilent, size_t{0}}));

// A flag is compared as it stands, without trimming, so "1 " is not "1". Two pauses show that the
// whole registry step was skipped, not just its writing.
TEST_F(RunTest, FlagWithABlankIsOff) {
  SetLine(package::kWriteRegistry, "1 ");
  engine::RunInstallation(context);
  EXPECT_FALSE(registry.KeyExists(RootKey::kCurrentUser, "Software\\Tool"));
  EXPECT_EQ(system.sleeps.size(), 2u);
}

TEST_F(RunTest, MissingTemporaryFileDoesNotStopTheCleanUp) {
  fs.RemoveFile("C:\\Temp\\TOLQ\\Tmp_Data.tmp");
  fs.RemoveFile("C:\\Temp\\TOLQ\\TmpzData.tmp");
  engine::RunInstallation(context);
  for (const char* file : kTempFiles) EXPECT_FALSE(Exists(file)) << file;
}

// Files a and b use up the two bytes of "ab", so c, declared with five, fails after both were
// written. The run must then take them back, skip the later steps although their flags are on, and
// still delete the temporary files.
TEST_F(RunTest, FailedFileStepEndsTheRun) {
  SetLine(package::kWriteRegistry, "1");
  SetLine(package::kRegisterUninstall, "1");
  AddFile("c", "5");  // beyond the archive
  engine::RunInstallation(context);
  EXPECT_EQ(ui.exitCodes, std::vector<int>{4});
  EXPECT_FALSE(registry.KeyExists(RootKey::kCurrentUser, "Software\\Tool"));
  EXPECT_FALSE(Exists("C:\\Program Files\\Tool\\a")) << "undone";
  EXPECT_NE(ui.log.back(), "next page");
  for (const char* file : kTempFiles) EXPECT_FALSE(Exists(file)) << file;
}

// A row sets the two check boxes and the package's command lines. The fake records "open path |
// parameters" or "exec command parameters", so an expected call ends in a blank where there are no
// parameters.
struct FinishCase {
  const char* description;
  bool runVisible, runChecked, readmeVisible, readmeChecked;
  const char* postFlag;     // line 43
  const char* postCommand;  // line 44
  const char* postParameters;  // line 45
  std::vector<std::string> expectedCalls;
};

// A box counts if it is both visible and checked. Relative names are joined to the installation
// folder, and %WINDIR% is expanded before the command is looked up.
const FinishCase kFinishCases[] = {
    {"program, read-me, then the command", true, true, true, true, "1", "%WINDIR%\\notepad.exe", "readme.txt",
     {"open C:\\Program Files\\Tool\\bin\\tool.exe | ", "open C:\\Program Files\\Tool\\readme.txt | ",
      "open C:\\WINDOWS\\notepad.exe | readme.txt"}},
    {"box checked but never shown", false, true, false, true, "0", "", "", {}},
    {"boxes shown but unchecked", true, false, true, false, "0", "", "", {}},
    {"command that is no file or folder: started by name with one space", false, false, false, false, "1",
     "notepad", "", {"exec notepad "}},
    {"command naming a folder: opened", false, false, false, false, "1", "%WINDIR%", "x",
     {"open C:\\WINDOWS | x"}},
    {"command flag with a blank is off", false, false, false, false, "1 ", "notepad", "", {}},
};

class FinishTest : public RunTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(FinishTest, StartsWhatWasAskedInOrder) {
  const FinishCase& c = GetParam();
  // A command is opened if its expanded path exists and started by name otherwise, so without this
  // file the first row's "open" would become an "exec".
  WriteFile("C:\\WINDOWS\\notepad.exe", "MZ");
  SetLine(package::kProgramFile, "bin\\tool.exe");
  SetLine(package::kReadmeFile, "readme.txt");
  SetLine(package::kRunPostInstall, c.postFlag);
  SetLine(package::kPostInstallCommand, c.postCommand);
  SetLine(package::kPostInstallParameters, c.postParameters);
  ui.visible[static_cast<int>(engine::InstallCheck::kRunProgram)] = c.runVisible;
  ui.checked[static_cast<int>(engine::InstallCheck::kRunProgram)] = c.runChecked;
  ui.visible[static_cast<int>(engine::InstallCheck::kViewReadme)] = c.readmeVisible;
  ui.checked[static_cast<int>(engine::InstallCheck::kViewReadme)] = c.readmeChecked;

  engine::RunFinishActions(context);

  EXPECT_EQ(system.calls, c.expectedCalls) << c.description;
  EXPECT_EQ(ui.log, (std::vector<std::string>{"messages", "hide background", "hide wizard", "close wizard"}))
      << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, FinishTest, ::testing::ValuesIn(kFinishCases));

struct RestartCase {
  const char* description;
  const char* askFlag;   // line 63
  const char* noForce;   // line 64
  int answer;
  std::vector<std::string> expectedCalls;
};

// Exit 6 is the plain restart 2 with the force bit 4 added. Of the values tried, "1" alone takes
// the force away; "0" and an empty line leave it in.
const RestartCase kRestartCases[] = {
    {"yes, line 64 \"1\": reboot", "1", "1", 6, {"token", "lookup", "enable", "exit 2"}},
    {"yes, line 64 \"0\": forced reboot", "1", "0", 6, {"token", "lookup", "enable", "exit 6"}},
    {"yes, line 64 empty: forced reboot", "1", "", 6, {"token", "lookup", "enable", "exit 6"}},
    {"no: no restart", "1", "1", 7, {}},
    {"not asked", "0", "1", 6, {}},
};

class RestartQuestionTest : public RunTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartQuestionTest, AsksAndRestarts) {
  const RestartCase& c = GetParam();
  SetLine(package::kAskRestart, c.askFlag);
  SetLine(package::kRestartWithoutForce, c.noForce);
  ui.answer = c.answer;
  engine::RunFinishActions(context);
  EXPECT_EQ(system.calls, c.expectedCalls) << c.description;
  // One box must appear when the flag is on, whichever answer follows, and none when it is off,
  // although that row has a yes (6) ready.
  if (package::IsOn(c.askFlag)) {
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Установка Tool|Необходимо перезагрузить компьютер. "
                                                    "Сделать это сейчас?|8228"})
        << c.description;
  } else {
    EXPECT_TRUE(ui.messages.empty()) << c.description;
  }
  EXPECT_EQ(ui.log.back(), "close wizard") << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, RestartQuestionTest, ::testing::ValuesIn(kRestartCases));

struct PrivilegeCase {
  const char* description;
  bool nt, token, lookup;
  std::vector<std::string> expectedCalls;
};

// The steps form a chain: the lookup needs the token and enabling needs the lookup, so the first
// failure skips the rest of it. The exit call follows in any case.
const PrivilegeCase kPrivilegeCases[] = {
    {"NT: all steps", true, true, true, {"token", "lookup", "enable", "exit 6"}},
    {"9x: no token function", false, true, true, {"exit 6"}},
    {"token fails: still restarts", true, false, true, {"token", "exit 6"}},
    {"lookup fails: no adjustment, still restarts", true, true, false, {"token", "lookup", "exit 6"}},
};

class RestartComputerTest : public ::testing::TestWithParam<PrivilegeCase> {};

TEST_P(RestartComputerTest, CallsInOrder) {
  const PrivilegeCase& c = GetParam();
  platform::RecordingSystem system;
  system.nt = c.nt;
  system.tokenSucceeds = c.token;
  system.lookupSucceeds = c.lookup;
  // The exit call alone decides the result, so a failed token or lookup still returns true. The
  // calls are compared before the second RestartComputer, which records into the same system.
  EXPECT_TRUE(engine::RestartComputer(system, 6)) << c.description;
  EXPECT_EQ(system.calls, c.expectedCalls) << c.description;
  system.exitSucceeds = false;
  EXPECT_FALSE(engine::RestartComputer(system, 6)) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, RestartComputerTest, ::testing::ValuesIn(kPrivilegeCases));

}  // namespace
}  // namespace engine_test
