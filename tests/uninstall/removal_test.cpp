// The removal as the copy in the temporary folder carries it out, without a
// window (/VERYSILENT): what goes, what stays, and in which order.
#include "Uninstall/Removal.h"
#include "Uninstall/RemovalPlan.h"
#include "Uninstall/UninstallWindow.h"
#include "platform/Digest.h"
#include "tests/uninstall/UninstallFixture.h"

namespace uninstall_test {
namespace {

using uninstall::kExitIncomplete;
using uninstall::kExitNothingToRemove;
using uninstall::kExitRemoved;

// Things that go are checked next to neighbours that stay, so a removal that climbs one folder or
// one key too far fails here as well as one that stops too early.
TEST_F(UninstallerTest, AFullInstallationGoesWithItsEmptiedFoldersAndKeys) {
  Install();
  EXPECT_EQ(RunCopy(), kExitRemoved);
  for (const std::string& file : files) EXPECT_FALSE(Exists(file)) << file;
  EXPECT_FALSE(Exists(kInstallDir)) << "the emptied installation folder goes";
  EXPECT_FALSE(Exists("C:\\Users\\U\\Start Menu\\Programs\\Tool")) << "the emptied program group goes";
  EXPECT_TRUE(Exists(kPrograms)) << "the Start menu's program folder stays";
  EXPECT_TRUE(Exists("C:\\Users\\U\\Desktop")) << "the desktop stays";
  EXPECT_TRUE(Exists("C:\\Program Files"));
  EXPECT_FALSE(registry.KeyExists(RootKey::kCurrentUser, "Software\\Vendor\\Tool"));
  EXPECT_FALSE(registry.KeyExists(RootKey::kLocalMachine, "Software\\Vendor\\Tool\\Settings"));
  EXPECT_TRUE(registry.KeyExists(RootKey::kCurrentUser, "Software")) << "the first level below the root stays";
  EXPECT_FALSE(registry.KeyExists(RootKey::kLocalMachine, kUninstallKey));
  EXPECT_TRUE(registry.KeyExists(RootKey::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  // The original hears the result before its own file is touched, and the
  // copy marks itself for the restart.
  EXPECT_TRUE(Called("find 77"));
  // The last number of the report follows the result: 0 here for a full removal, 4 where something
  // was left and 1 where nothing was removed. It has to come before the first wait.
  EXPECT_LT(CallIndex("report 9 0"), CallIndex("wait 100"));
  // The whole list is compared, so any installed file left for the restart instead of being
  // deleted now would fail the test too.
  EXPECT_EQ(fs.removedAtRestart, std::vector<std::string>{kCopy});
  EXPECT_EQ(applications, 0) << "no window with /VERYSILENT";
}

// A second, smaller installation into the same folder rewrote keys 1 and 2
// and KF; keys 3 to 6 of the first installation are still listed.
TEST_F(UninstallerTest, KeysBeyondTheCountOfASmallerReinstallationAreRemovedToo) {
  Install();
  // Only the count is lowered to 2; the list of files stays as it was. A reader that stopped at KF
  // would leave the later files behind, and the loop below would name them.
  SetSetting("KF", "2");
  WriteIni();
  EXPECT_EQ(RunCopy(), kExitRemoved);
  for (const std::string& file : files) EXPECT_FALSE(Exists(file)) << file;
}

TEST_F(UninstallerTest, MissingFilesArePassedOverSilently) {
  Install();
  // Both are still listed in Uninstall.ini but are gone before the run starts. A missing file
  // counts as removed, so the result is the full one and not kExitIncomplete.
  fs.RemoveFile(std::string(kInstallDir) + "\\Tool.exe");
  fs.RemoveFile(kDesktopLink);
  EXPECT_EQ(RunCopy(), kExitRemoved);
  EXPECT_FALSE(Exists(kInstallDir));
  EXPECT_TRUE(Called("report 9 0"));
}

// A file installed to an explicit target is listed below the installation
// folder by its name; the file at the target is not listed and stays.
TEST_F(UninstallerTest, AnExplicitTargetFileIsNotTouched) {
  Install();
  WriteFile("C:\\WINDOWS\\Fonts\\tool.ttf", "font");
  // The entry names a path in the installation folder at which this test creates nothing, so it is
  // passed over as a missing file. The removal goes by the listed path and does not look for the
  // name elsewhere.
  files.push_back(std::string(kInstallDir) + "\\tool.ttf");
  // Changes to files, settings or registers reach the uninstaller only through the file, so it is
  // written again after them.
  WriteIni();
  EXPECT_EQ(RunCopy(), kExitRemoved);
  EXPECT_EQ(ReadFile("C:\\WINDOWS\\Fonts\\tool.ttf"), "font");
  EXPECT_FALSE(Exists(kInstallDir));
}

TEST_F(UninstallerTest, AUsersOwnFileKeepsItsFolder) {
  Install();
  // Neither this file nor the link below is listed in Uninstall.ini. Each keeps only the folder it
  // lies in, and the folders above that one.
  WriteFile(std::string(kInstallDir) + "\\notes.txt", "mine");
  WriteFile("C:\\Users\\U\\Start Menu\\Programs\\Tool\\Mine.lnk", "mine");
  EXPECT_EQ(RunCopy(), kExitRemoved) << "a kept folder is no failure";
  EXPECT_EQ(ReadFile(std::string(kInstallDir) + "\\notes.txt"), "mine");
  EXPECT_FALSE(Exists(std::string(kInstallDir) + "\\Data")) << "the emptied sub-folder goes all the same";
  EXPECT_FALSE(Exists(kUninstaller));
  EXPECT_FALSE(Exists(kIni));
  EXPECT_TRUE(Exists("C:\\Users\\U\\Start Menu\\Programs\\Tool\\Mine.lnk"));
}

// An installation straight into the desktop removes its files but never
// the emptied desktop itself.
TEST_F(UninstallerTest, ASystemFolderStaysEvenWhenEmptied) {
  const std::string desktop = "C:\\Users\\U\\Desktop";
  WriteFile(desktop + "\\Tool.exe", "MZ");
  WriteFile(desktop + "\\Uninstall.exe", "MZ");
  SetSetting("PP", desktop + "\\");
  // The list is replaced, not extended, and does not name Uninstall.ini. The description is
  // expected to go all the same, as checked below.
  files = {desktop + "\\Tool.exe", desktop + "\\Uninstall.exe"};
  WriteIni();
  // WriteIni wrote to the usual place, but PP now names the desktop. A description is accepted
  // only in the folder that its PP names, so the text is copied there.
  WriteFile(desktop + "\\Uninstall.ini", ReadFile(kIni));
  // No SHA-256 is recorded in this test, so the uninstall key has to name this very uninstaller
  // for the description to be acted on.
  registry.Put(RootKey::kLocalMachine, kUninstallKey, "UninstallString", 1, "\"" + desktop + "\\Uninstall.exe\"");
  // The run is put together by hand: the process is the copy, while /FROM names the uninstaller on
  // the desktop.
  fs.modulePath = kCopy;
  EXPECT_EQ(Run({"/VERYSILENT", "/FROM=" + desktop + "\\Uninstall.exe", "/PID=77", "/REPORT=9"}), kExitRemoved);
  EXPECT_FALSE(Exists(desktop + "\\Tool.exe"));
  EXPECT_FALSE(Exists(desktop + "\\Uninstall.ini"));
  EXPECT_TRUE(Exists(desktop));
}

TEST_F(UninstallerTest, ASubFolderWithAUsersFileStaysAndSoDoesTheFolderAboveIt) {
  Install();
  // The listed base.dat goes, but mine.dat keeps Data from being empty, and Data in turn keeps the
  // installation folder. Neither counts as a failure.
  WriteFile(std::string(kInstallDir) + "\\Data\\mine.dat", "mine");
  EXPECT_EQ(RunCopy(), kExitRemoved);
  EXPECT_EQ(ReadFile(std::string(kInstallDir) + "\\Data\\mine.dat"), "mine");
  EXPECT_FALSE(Exists(std::string(kInstallDir) + "\\Data\\base.dat"));
}

TEST_F(UninstallerTest, AReadOnlyFileGoesAfterItsAttributesAreCleared) {
  Install();
  // Attribute 1 is the read-only flag of Windows, which makes a plain delete fail until it is
  // cleared.
  fs.SetAttributes(std::string(kInstallDir) + "\\Tool.exe", 1);
  EXPECT_EQ(RunCopy(), kExitRemoved);
  EXPECT_FALSE(Exists(std::string(kInstallDir) + "\\Tool.exe"));
}

TEST_F(UninstallerTest, AFileInUseIsMarkedForTheRestartWithItsFolders) {
  Install();
  const std::string held = std::string(kInstallDir) + "\\Data\\base.dat";
  fs.filesInUse.push_back(held);
  EXPECT_EQ(RunCopy(), kExitIncomplete);
  EXPECT_TRUE(Called("report 9 4"));
  EXPECT_TRUE(Exists(held));
  // The order matters because Windows carries out these removals in the order they were entered,
  // and a folder can be removed only once it is empty: base.dat, then Data, then the folder above
  // it.
  EXPECT_EQ(fs.removedAtRestart,
            (std::vector<std::string>{held, std::string(kInstallDir) + "\\Data", kInstallDir, kCopy}))
      << "the file, then the folders that hold only what goes at the restart, then the copy";
  EXPECT_FALSE(Exists(std::string(kInstallDir) + "\\Tool.exe"));
}

TEST_F(UninstallerTest, AFileThatCannotBeMarkedEitherIsReported) {
  Install();
  fs.filesInUse.push_back(std::string(kInstallDir) + "\\Tool.exe");
  // With marking out of order as well, the held file simply stays, and its folder with it. The
  // exit code is the same as for a file that was marked.
  fs.restartRemovalWorks = false;
  EXPECT_EQ(RunCopy(), kExitIncomplete);
  EXPECT_TRUE(Exists(kInstallDir));
}

// Paths that the setup program never writes are refused and never touched,
// whatever exists there.
TEST_F(UninstallerTest, UnsafePathsAreRefusedAndNeverDeleted) {
  Install();
  // Each pair holds the path as listed and the place it would lead to. In the first, the two ".."
  // take away Tool and Program Files, which leaves C:\WINDOWS\win.ini. The relative and the
  // drive-less path would land on drive C:. system.ini is written out in full without any
  // climbing, and is refused for where it lies.
  const std::vector<std::pair<std::string, std::string>> unsafe = {
      {"C:\\Program Files\\Tool\\..\\..\\WINDOWS\\win.ini", "C:\\WINDOWS\\win.ini"},
      {"Tool.exe", "C:\\Tool.exe"},
      {"\\boot.ini", "C:\\boot.ini"},
      {"C:\\", "C:\\"},
      {"C:\\WINDOWS\\system.ini", "C:\\WINDOWS\\system.ini"},
      {"C:\\Program Files\\Tool\\.\\..\\Other\\a.dll", "C:\\Program Files\\Other\\a.dll"},
  };
  for (const auto& [listed, real] : unsafe) {
    files.push_back(listed);
    // The drive itself cannot be written as a file, so it is left out here and in the check below;
    // it only adds a refused entry.
    if (real != "C:\\") WriteFile(real, "keep");
  }
  WriteIni();
  EXPECT_EQ(RunCopy(), kExitIncomplete) << "a refused entry is something not removed";
  for (const auto& [listed, real] : unsafe) {
    if (real != "C:\\") EXPECT_EQ(ReadFile(real), "keep") << listed;
  }
  EXPECT_FALSE(Exists(std::string(kInstallDir) + "\\Tool.exe")) << "the safe entries go all the same";
}

// One case of how far the removal climbs from Software\Vendor\Tool once the installed value Path
// is gone.
struct ParentCase {
  const char* description;
  const char* otherKey;    // created as well, or nullptr
  const char* otherValue;  // a value put into otherKey, or nullptr
  bool toolKeyStays;       // Software\Vendor\Tool
  bool vendorKeyStays;     // Software\Vendor
};

// A key stays if it still holds a value or a sub-key, and a key that stays is itself a sub-key of
// its parent. So toolKeyStays implies vendorKeyStays, as in the Plugins row, while a value in
// Vendor lets Tool go and stops the climb one level higher.
const ParentCase kParents[] = {
    {"all empty: up to the first level", nullptr, nullptr, false, false},
    {"the key keeps a value of its own", "Software\\Vendor\\Tool", "Other", true, true},
    {"the parent keeps a value", "Software\\Vendor", "Other", false, true},
    {"the parent keeps a sub-key", "Software\\Vendor\\Other", nullptr, false, true},
    {"the key keeps a sub-key", "Software\\Vendor\\Tool\\Plugins", nullptr, true, true},
};

class RegistryParentTest : public UninstallerTest, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(RegistryParentTest, KeysGoUpwardsOnlyWhileEmpty) {
  const ParentCase& c = GetParam();
  Install();
  registry.CreateKey(RootKey::kCurrentUser, "Software\\Vendor");
  // A case with a value must name its key too, since otherKey is used here without a check for
  // nullptr.
  if (c.otherValue) {
    registry.Put(RootKey::kCurrentUser, c.otherKey, c.otherValue, 1, "x");
  } else if (c.otherKey) {
    registry.CreateKey(RootKey::kCurrentUser, c.otherKey);
  }
  // A key kept for its other contents is no failure, so each row expects the full result.
  EXPECT_EQ(RunCopy(), kExitRemoved) << c.description;
  EXPECT_EQ(registry.Find(RootKey::kCurrentUser, "Software\\Vendor\\Tool", "Path"), nullptr) << c.description;
  EXPECT_EQ(registry.KeyExists(RootKey::kCurrentUser, "Software\\Vendor\\Tool"), c.toolKeyStays) << c.description;
  EXPECT_EQ(registry.KeyExists(RootKey::kCurrentUser, "Software\\Vendor"), c.vendorKeyStays) << c.description;
  EXPECT_TRUE(registry.KeyExists(RootKey::kCurrentUser, "Software")) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryParentTest, ::testing::ValuesIn(kParents));

TEST_F(UninstallerTest, AKeyOfTheFirstLevelLosesItsValueButStays) {
  Install();
  registry.Put(RootKey::kCurrentUser, "Vendor", "Path", 1, "x");
  // The fields are H_Key, SybKey and ValueName; H_Key 1 is HKEY_CURRENT_USER. Vendor lies directly
  // below the root, so it stays although its only value goes.
  registers.push_back({"1", "Vendor", "Path"});
  WriteIni();
  EXPECT_EQ(RunCopy(), kExitRemoved);
  EXPECT_EQ(registry.Find(RootKey::kCurrentUser, "Vendor", "Path"), nullptr);
  EXPECT_TRUE(registry.KeyExists(RootKey::kCurrentUser, "Vendor"));
}

TEST_F(UninstallerTest, ARegistryValueThatCannotBeDeletedIsReported) {
  Install();
  // The value cannot be deleted under this key, so it must still be found afterwards and the
  // result must say that something was left.
  registry.deniedKeys.push_back("Software\\Vendor\\Tool");
  EXPECT_EQ(RunCopy(), kExitIncomplete);
  EXPECT_NE(registry.Find(RootKey::kCurrentUser, "Software\\Vendor\\Tool", "Path"), nullptr);
}

// The record of Uninstall.ini in the uninstall key: the description is
// acted on only as the setup program wrote it.
struct RecordCase {
  const char* description;
  const char* extraIniText;  // appended to the file after the record was taken
  bool recorded;             // the uninstall key holds the file's SHA-256
  const char* uninstallKey;  // RU, as the file says
  int expected;
};

// With a recorded SHA-256, any change to the file stops the removal. In the "Other 2.0" row the
// bytes do match the record, but it is kept under Tool 1.0 and not under the key that the file
// names. Without a record, the key named by RU must exist and name this uninstaller.
const RecordCase kRecordCases[] = {
    {"recorded, unchanged", "", true, "Tool 1.0", kExitRemoved},
    {"recorded, a file added", "[Files]\r\n99=C:\\Program Files\\Other\\other.exe\r\n", true, "Tool 1.0",
     kExitNothingToRemove},
    {"recorded, a registry value added",
     "[Register_9]\r\nH_Key=2\r\nSybKey=Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\nValueName=Agent\r\n",
     true, "Tool 1.0", kExitNothingToRemove},
    {"recorded, the file names another uninstall key", "", true, "Other 2.0", kExitNothingToRemove},
    {"made before records: its key names this uninstaller", "", false, "Tool 1.0", kExitRemoved},
    {"made before records: the file names a key that is not there", "", false, "Missing 3.0",
     kExitNothingToRemove},
};

class RecordTest : public UninstallerTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordTest, OnlyTheDescriptionTheSetupProgramWroteIsActedOn) {
  const RecordCase& c = GetParam();
  Install();
  // This value is the target of the row that adds a [Register_9] section; it is there in the other
  // rows too and must survive each of them.
  registry.Put(RootKey::kLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Agent", 1, "agent.exe");
  SetSetting("RU", c.uninstallKey);
  WriteIni();
  if (c.recorded) {
    // The digest is taken between writing the file and appending the extra text. Taken after that,
    // it would match the changed file, and the rows with additions would be removed.
    registry.Put(RootKey::kLocalMachine, kUninstallKey, "UninstallIniSha256", 1, platform::DigestHex(ReadFile(kIni)));
  }
  WriteFile(kIni, ReadFile(kIni) + c.extraIniText);
  EXPECT_EQ(RunCopy(), c.expected) << c.description;
  const bool removed = c.expected == kExitRemoved;
  // EXPECT_NE on two bools demands that exactly one is true: the file is there, or it was removed.
  EXPECT_NE(Exists(std::string(kInstallDir) + "\\Tool.exe"), removed) << c.description;
  EXPECT_NE(registry.Find(RootKey::kCurrentUser, "Software\\Vendor\\Tool", "Path") != nullptr, removed) << c.description;
  // uninstallKey is a const char*, so one side is made a std::string to compare the text and not
  // the addresses.
  EXPECT_NE(registry.KeyExists(RootKey::kLocalMachine, kUninstallKey), removed && c.uninstallKey == std::string("Tool 1.0"))
      << c.description << ": the key goes with its record";
  EXPECT_NE(registry.Find(RootKey::kLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Agent"), nullptr)
      << c.description << ": a value the installation never wrote stays";
}

INSTANTIATE_TEST_SUITE_P(Table, RecordTest, ::testing::ValuesIn(kRecordCases));

TEST_F(UninstallerTest, AChangedDescriptionIsToldAsSuch) {
  Install();
  registry.Put(RootKey::kLocalMachine, kUninstallKey, "UninstallIniSha256", 1, platform::DigestHex(ReadFile(kIni)));
  // An extra line break changes no entry, but it changes the digest, and that is enough.
  WriteFile(kIni, ReadFile(kIni) + "\r\n");
  // The empty argument list leaves out /VERYSILENT, so the refusal is shown as a message.
  EXPECT_EQ(RunCopy({}), kExitNothingToRemove);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, uninstall::NothingToRemoveText(uninstall::IniState::kChanged, kInstallDir));
}

TEST_F(UninstallerTest, ADamagedOrMissingDescriptionRemovesNothing) {
  Install();
  // The second text is well formed and lists a file that exists, but its PP names another folder
  // than the one the description lies in.
  for (const char* bytes : {"garbage without sections", "[Settings]\r\nPP=C:\\Program Files\\Elsewhere\\\r\n[Files]\r\n1=C:\\Program Files\\Tool\\Tool.exe\r\n"}) {
    WriteFile(kIni, bytes);
    // Without this, the report of the first round would satisfy the check in the second.
    system.calls.clear();
    EXPECT_EQ(RunCopy(), kExitNothingToRemove) << bytes;
    EXPECT_TRUE(Called("report 9 1")) << bytes;
    for (const std::string& file : files) EXPECT_TRUE(Exists(file)) << file;
    EXPECT_TRUE(registry.KeyExists(RootKey::kLocalMachine, kUninstallKey));
  }
  fs.RemoveFile(kIni);
  EXPECT_EQ(RunCopy(), kExitNothingToRemove);
  EXPECT_TRUE(Exists(std::string(kInstallDir) + "\\Tool.exe"));
  EXPECT_TRUE(fs.removedAtRestart.empty()) << "the original removes a copy that removed nothing";
}

TEST_F(UninstallerTest, ThePreUninstallProgramRunsBeforeAnythingIsRemoved) {
  Install();
  WriteFile(std::string(kInstallDir) + "\\tools\\clean up.exe", "MZ");
  files.push_back(std::string(kInstallDir) + "\\tools\\clean up.exe");
  // The quotes keep the space in the name from ending the path; what follows them is passed on as
  // arguments.
  SetSetting("PR", "\"tools\\clean up.exe\" /quiet /all");
  WriteIni();
  system.runningWaits = 3;
  uninstall::UninstallInfo info;
  // The plan is built here apart from the run, from the same file, to see that the program comes
  // before the first deletion.
  ASSERT_EQ(uninstall::ReadUninstallIni(fs, kIni, &info), uninstall::IniState::kRead);
  uninstall::PlanInput input;
  input.info = &info;
  input.uninstaller = kUninstaller;
  EXPECT_EQ(uninstall::BuildRemovalPlan(input).steps.front().kind, uninstall::StepKind::kPreUninstallProgram)
      << "the first step, before any file";
  EXPECT_EQ(RunCopy(), kExitRemoved);
  // The recorded start shows the command taken apart: the relative path joined to the installation
  // folder without its quotes, then the arguments, then the program's own folder.
  const size_t start = CallIndex("start C:\\Program Files\\Tool\\tools\\clean up.exe | /quiet /all | C:\\Program Files\\Tool\\tools");
  ASSERT_LT(start, system.calls.size());
  EXPECT_EQ(system.calls[start + 1], "wait 100");
  EXPECT_LT(start, CallIndex("report 9 0"));
  EXPECT_FALSE(Exists(kInstallDir));
}

TEST_F(UninstallerTest, APreUninstallProgramOutsideTheFolderIsNeverRun) {
  Install();
  WriteFile("C:\\WINDOWS\\evil.exe", "MZ");
  // One command climbs out, one is an absolute path outside the folder, and one names a program
  // that does not exist.
  for (const char* command : {"..\\..\\WINDOWS\\evil.exe", "C:\\WINDOWS\\evil.exe", "missing.exe"}) {
    SetSetting("PR", command);
    WriteIni();
    system.calls.clear();
    RunCopy();
    // rfind with position 0 matches only at the beginning, so this asks whether the call starts
    // with "start ".
    for (const std::string& call : system.calls) EXPECT_NE(call.rfind("start ", 0), 0u) << command << ": " << call;
  }
}

TEST(StepLabelTest, SaysWhatIsDoneToWhat) {
  using uninstall::Step;
  using uninstall::StepKind;
  const auto label = [](StepKind kind, const char* path, const char* key = "", const char* name = "") {
    Step step;
    step.kind = kind;
    step.path = path;
    step.root = RootKey::kCurrentUser;
    step.key = key;
    step.name = name;
    return uninstall::StepLabel(step, kInstallDir);
  };
  // Below the installation folder the label shows the path relative to it; the desktop link in the
  // next check lies outside and keeps its full path.
  EXPECT_EQ(label(StepKind::kFile, "C:\\Program Files\\Tool\\Data\\base.dat"), "Удаление: Data\\base.dat");
  EXPECT_EQ(label(StepKind::kFile, kDesktopLink), std::string("Удаление: ") + kDesktopLink);
  EXPECT_EQ(label(StepKind::kPreUninstallProgram, "C:\\Program Files\\Tool\\clean.exe"),
            "Подготовка к удалению: clean.exe");
  EXPECT_EQ(label(StepKind::kRegistryValue, "", "Software\\Vendor", "Path"),
            "Удаление из реестра: HKEY_CURRENT_USER\\Software\\Vendor\\Path");
  // Of the whole registry path only the last part is shown.
  EXPECT_EQ(label(StepKind::kUninstallEntry, "", kUninstallKey), "Удаление из списка программ: Tool 1.0");
  EXPECT_EQ(label(StepKind::kFolder, kInstallDir), std::string("Удаление папки: ") + kInstallDir);
  // The path has 78 characters and its shortened form 55; keeping Roaming as well would make 63.
  // Names are dropped from the left, after the drive.
  EXPECT_EQ(label(StepKind::kFolder, "C:\\users\\root\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Инструмент"),
            "Удаление папки: C:\\...\\Microsoft\\Windows\\Start Menu\\Programs\\Инструмент")
      << "a long path keeps its drive and its last names";
  // The only folder is too long to keep, so just the drive and the file name are left.
  EXPECT_EQ(label(StepKind::kFile, "D:\\a-very-long-single-folder-name-of-more-than-sixty-characters-in-all\\x.lnk"),
            "Удаление: D:\\...\\x.lnk");
}

struct DataPathCase {
  const char* description;
  const char* path;
  bool offered;
};

// A system folder itself is refused but a folder below it is allowed, as AppData and AppData\Tool
// show. The Windows folder is stricter: Fonts below it is refused too. The climbing row would end
// at C:\Users\U.
const DataPathCase kDataPaths[] = {
    {"a folder of its own in the profile", "C:\\Users\\U\\AppData\\Tool", true},
    {"a folder inside the installation folder", "C:\\Program Files\\Tool\\logs", true},
    {"a single file", "C:\\Users\\U\\tool.cfg", true},
    {"a system folder", "C:\\Users\\U\\AppData", false},
    {"above a system folder", "C:\\Users", false},
    {"inside the Windows folder", "C:\\WINDOWS\\Fonts", false},
    {"the installation folder", "C:\\Program Files\\Tool", false},
    {"above the installation folder", "C:\\Program Files", false},
    {"a drive", "D:\\", false},
    {"climbing out", "C:\\Users\\U\\AppData\\Tool\\..\\..", false},
    {"relative", "Tool\\logs", false},
    {"empty", "", false},
};

class DataPathTest : public UninstallerTest, public ::testing::WithParamInterface<DataPathCase> {};

TEST_P(DataPathTest, OnlyAFolderOfTheProgramsOwnIsOffered) {
  const DataPathCase& c = GetParam();
  // Nothing is installed here; the decision needs only the data path, the installation folder, the
  // system folders and the Windows folder.
  uninstall::UninstallInfo info;
  info.installDir = kInstallDir;
  info.dataPath = c.path;
  uninstall::PlanInput input;
  input.info = &info;
  input.systemFolders = fs.systemFolders;
  input.windowsFolder = fs.windowsDir;
  // An empty result means that the path is not offered.
  EXPECT_EQ(!uninstall::AllowedDataPath(input).empty(), c.offered) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, DataPathTest, ::testing::ValuesIn(kDataPaths));

}  // namespace
}  // namespace uninstall_test
