// The installation as a transaction: the journal's format, a run that fails
// anywhere from its first file to its last step leaving the machine as it
// was, a killed run undone by the next setup program, files in use, and the
// room check.
#include "Main/engine/Journal.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "Main/engine/InstallPlan.h"
#include "tests/engine/EngineFixture.h"

namespace engine_test {
namespace {

using engine::ChangeKind;
using platform::RootKey;

constexpr int kAnswerRetry = 4;
constexpr int kAnswerCancel = 2;

// ---- The journal file

class JournalFileTest : public EngineTest {
 protected:
  // A journal that removes two files the run made: the first and the last
  // record.
  engine::Journal TwoNewFiles() {
    WriteFile("C:\\Tool\\first.txt", "made by the run");
    WriteFile("C:\\Tool\\last.txt", "made by the run");
    engine::Journal journal("0a1b2c3d");
    // The second argument tells whether the thing existed before the run. With false, undoing
    // means removing it; with true, the old value passed along is put back. A file has no registry
    // root, so kClassesRoot merely fills that argument.
    journal.Add(ChangeKind::kFile, false, RootKey::kClassesRoot, "C:\\Tool\\first.txt");
    journal.Add(ChangeKind::kValue, true, RootKey::kCurrentUser, "Software\\Tool", "Mode", &kOld);
    journal.Add(ChangeKind::kFile, false, RootKey::kClassesRoot, "C:\\Tool\\last.txt");
    return journal;
  }
  // The length 4 is given because the bytes contain zeros: built from the literal alone, the
  // string would end after its first byte.
  static inline const platform::RawValue kOld{4, std::string("\x01\0\0\0", 4)};
};

TEST_F(JournalFileTest, EveryKindOfRecordIsUndone) {
  engine::Journal journal = TwoNewFiles();
  // The value now has another type (1 instead of 4) as well as other data, so the undo has to
  // restore both.
  registry.Put(RootKey::kCurrentUser, "Software\\Tool", "Mode", 1, "new");
  const engine::UndoCounts counts = engine::UndoJournal(fs, registry, journal.bytes, log, nullptr);
  EXPECT_EQ(counts.undone, 3);
  EXPECT_EQ(counts.failed, 0);
  EXPECT_FALSE(Exists("C:\\Tool\\first.txt"));
  EXPECT_FALSE(Exists("C:\\Tool\\last.txt"));
  const platform::StoredValue* mode = registry.Find(RootKey::kCurrentUser, "Software\\Tool", "Mode");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->type, 4u);
  EXPECT_EQ(mode->data, kOld.data) << "the old value's type and bytes, exactly";
}

TEST_F(JournalFileTest, DamagedJournalIsNotFollowedAtAll) {
  // The cuts follow the layout: the magic takes bytes 0 to 7, the header ends at 16, and the first
  // record has a length at bytes 19 to 22. Twelve bytes therefore end inside the header, and the
  // last case overwrites just that length and leaves the remaining bytes as they were.
  const std::string bytes = TwoNewFiles().bytes;
  const struct {
    const char* description;
    std::string bytes;
  } kDamaged[] = {
      {"another magic", "XOLQJNL1" + bytes.substr(8)},
      {"cut within the header", bytes.substr(0, 12)},
      {"cut within the last record", bytes.substr(0, bytes.size() - 3)},
      {"a length beyond the end", bytes.substr(0, 16 + 3) + std::string("\xff\xff\xff\x7f") + bytes.substr(16 + 7)},
  };
  // The two files are made once for all cases. That works because no case may undo anything; a
  // case that removed one would make the later ones fail too.
  for (const auto& damaged : kDamaged) {
    const engine::UndoCounts counts = engine::UndoJournal(fs, registry, damaged.bytes, log, nullptr);
    EXPECT_EQ(counts.undone, 0) << damaged.description;
    EXPECT_EQ(counts.failed, 1) << damaged.description;
    EXPECT_TRUE(Exists("C:\\Tool\\first.txt")) << damaged.description << ": nothing undone, not even before the damage";
  }
}

// ---- Runs that fail

// The machine as a test sees it: every file below the drives (the temporary
// folder apart) with its bytes and attributes, and the whole registry (the
// journals' records apart: NoJournalLeft looks at them).
std::string Machine(EngineTest& t, const std::string& root) {
  // The map sorts by path, since the order in which a directory iterator returns entries is
  // unspecified and two snapshots are compared as text.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().string().substr(root.size());
    if (relative.rfind("/C/Temp", 0) == 0) continue;
    // The host folder has one subfolder for each drive: "/D/Shared/lib.dll" becomes "D:" plus
    // "/Shared/lib.dll", and then D:\Shared\lib.dll. Folders get an entry as well, so one that a
    // failed run leaves behind shows up in the comparison.
    std::string windows = relative.substr(1, 1) + ":" + relative.substr(2);
    std::replace(windows.begin(), windows.end(), '/', '\\');
    files[windows] = entry.is_directory() ? "<folder>"
                                          : testing_support::ReadHostFile(t.fs, windows) + " [" +
                                                std::to_string(t.fs.Attributes(windows)) + "]";
  }
  std::string text;
  for (const auto& [path, contents] : files) text += path + " = " + contents + "\n";
  std::istringstream keys(t.registry.Describe());
  bool record = false;
  for (std::string line; std::getline(keys, line);) {
    // A line that does not start with a blank opens a new key, and the indented lines after it
    // belong to that key. The flag keeps its value until the next key, so the values of a skipped
    // key are skipped with it.
    if (line[0] != ' ') record = line.rfind("2|software\\tolq", 0) == 0;
    if (!record) text += line + "\n";
  }
  return text;
}

// A program that an earlier version installed, and a newer package of it.
class TransactionTest : public EngineTest {
 public:
  TransactionTest() {
    SetLine(package::kProgramName, "Tool");
    SetLine(package::kUninstallName, "Tool");
    SetLine(package::kTopImageFile, "TOLQ\\topimg.bmp");
    SetLine(package::kLeftImageFile, "TOLQ\\leftimg.bmp");
    // These steps are on so that a late failure has registry values, a link and an uninstall entry
    // to take back, not just files.
    for (const int line : {package::kWriteRegistry, package::kCreateShortcuts, package::kRegisterUninstall}) {
      SetLine(line, "1");
    }
    registry.Put(RootKey::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                 "Desktop", 1, "C:\\Desktop");
    // This entry and the user's readme.txt below lie right beside things the run creates, so an
    // undo that removes too much would show in Machine.
    registry.Put(RootKey::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other",
                 "DisplayName", 1, "Another program");
    // Each package overwrites this value, so the undo of a first install has to bring back "dark"
    // and that of an upgrade "light-1".
    registry.Put(RootKey::kCurrentUser, "Software\\Shared", "Theme", 1, "dark");  // not the installation's
    WriteFile("C:\\Desktop\\readme.txt", "the user's own file");
  }

  // An empty target means the installation folder under the entry's own name. An explicit target
  // that already exists is overwritten if replace is "1" and kept if it is empty.
  struct Entry {
    std::string name, contents, attributes = "32", target, replace;
  };
  // The packed archive ends after this many bytes (short of its files).
  size_t archiveEnd = std::string::npos;

  // Replaces the package: these files (a packed archive), two registry
  // values and one desktop link, and the uninstall registration.
  void Package(const std::vector<Entry>& files, const std::string& version) {
    // The Add helpers append, so the lists and their counts are both reset; otherwise a second
    // package in the same test would still contain the first.
    pkg.fileList.Clear();
    pkg.registryList.Clear();
    pkg.shortcutList.Clear();
    SetLine(package::kFileCount, "0");
    std::string archive;
    for (const Entry& file : files) {
      AddFile(file.name, std::to_string(file.contents.size()), file.attributes, file.target, file.replace);
      archive += file.contents;
    }
    // The list above declares the full sizes even if the archive is cut here. With archiveEnd 3,
    // "app two" still claims seven bytes but finds "app".
    PackedArchive(archive.substr(0, archiveEnd));
    SetLine(package::kRegistryCount, "0");
    AddRegistry("1", "Software\\Tool", "Version", version, "String");
    AddRegistry("1", "Software\\Shared", "Theme", "light-" + version, "String");
    AddRegistry("2", "Software\\Tool\\" + version, "Installed", "1", "DWORD");
    SetLine(package::kShortcutCount, "0");
    AddShortcut("Рабочий стол", "Tool", "app.exe");
    for (const char* name : {"Tmp_Data.tmp", "Bmp_top.tmp", "topimg.bmp", "leftimg.bmp"}) {
      WriteFile(std::string("C:\\Temp\\TOLQ\\") + name, "tmp");
    }
  }

  void InstallVersion1() {
    Package({{"app.exe", "app one"}, {"data\\base.dat", "base one"}, {"lib.dll", "shared one", "32", "D:\\Shared\\lib.dll", "1"}},
            "1");
    engine::RunInstallation(context);
    ASSERT_TRUE(ui.exitCodes.empty()) << ::testing::PrintToString(ui.messages);
    // The next run stands for a new setup program, so the exit codes, messages and install state
    // of this one are dropped. The log, the recorded sleeps and the machine carry over.
    ui = FakeUi{};
    state = engine::InstallState{};
  }

  // Version 2 replaces every file of version 1 and adds some, in folders
  // old and new.
  std::vector<Entry> Version2() {
    // The contents are 7, 8, 9, 10 and 10 bytes long, so the third file starts at byte 7 + 8 = 15
    // of the archive. The failure cases and KillVersion2 compute their limits from these lengths:
    // change a text and they must change too.
    return {{"app.exe", "app two"},
            {"data\\base.dat", "base two"},
            {"data\\new\\extra.dat", "extra two"},
            {"lib.dll", "shared two", "32", "D:\\Shared\\lib.dll", "1"},
            {"Новая папка\\readme.txt", "readme two"}};
  }

  bool NoJournalLeft() {
    std::vector<std::string> names;
    // A key that cannot be listed counts as no journal, and so does a key left without values.
    return registry.ListValueNames(RootKey::kLocalMachine, engine::kJournalRecordKey, &names) ? names.empty() : true;
  }
  bool TemporaryFilesGone() {
    for (const char* name : {"Tmp_Data.tmp", "NewUnDat.tmp", "Bmp_top.tmp", "topimg.bmp", "leftimg.bmp"}) {
      if (Exists(std::string("C:\\Temp\\TOLQ\\") + name)) return false;
    }
    return true;
  }
  std::vector<std::string> TolqFiles() {
    std::vector<std::string> names;
    // Lists the real folder instead of asking for known names, so an unexpected leftover is found
    // too. The iterator throws if the folder is missing; a run has to leave it in place.
    for (const auto& entry : std::filesystem::directory_iterator(fs.HostPath("C:\\Temp\\TOLQ"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(TransactionTest, CompletedUpgradeLeavesNothingAside) {
  InstallVersion1();
  Package(Version2(), "2");
  engine::RunInstallation(context);
  ASSERT_TRUE(ui.exitCodes.empty()) << ::testing::PrintToString(ui.messages);
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\app.exe"), "app two");
  EXPECT_EQ(ReadFile("D:\\Shared\\lib.dll"), "shared two");
  const std::string machine = Machine(*this, root_);
  // A replaced file is kept under a name containing ".~" until the run is complete, so no such
  // name may remain anywhere. Machine leaves out the temporary folder, which TolqFiles covers
  // below.
  EXPECT_EQ(machine.find(".~"), std::string::npos) << "no file waits aside:\n" << machine;
  EXPECT_TRUE(NoJournalLeft());
  EXPECT_TRUE(TolqFiles().empty()) << ::testing::PrintToString(TolqFiles());
}

struct FailureCase {
  const char* description;
  void (*arrange)(TransactionTest& t, std::vector<TransactionTest::Entry>* files);
  const char* failingPath;  // named by the message
};

// GoogleTest finds this overload by the parameter's type and prints the description for a failed
// case; without it the struct would appear as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.description; }

class FailedUpgradeTest : public TransactionTest, public ::testing::WithParamInterface<FailureCase> {};

// The limits stop the run at chosen points: 3 bytes lie within "app two", 7 + 8 + 2 = 17 is two
// bytes into extra.dat, and room for 4 bytes on D: cannot hold the ten of lib.dll. The last row
// fails after all files are in place.
const FailureCase kFailures[] = {
    {"the archive ends within the first file",
     [](TransactionTest& t, std::vector<TransactionTest::Entry>*) { t.archiveEnd = 3; },
     "C:\\Program Files\\Tool\\app.exe"},
    {"the archive ends within a middle file",
     [](TransactionTest& t, std::vector<TransactionTest::Entry>*) { t.archiveEnd = 7 + 8 + 2; },
     "C:\\Program Files\\Tool\\data\\new\\extra.dat"},
    {"a folder stands where the last file goes",
     [](TransactionTest& t, std::vector<TransactionTest::Entry>*) {
       // This also creates the parent folder before the snapshot is taken, so the undo must leave
       // both folders standing although the package would have made the parent itself.
       t.fs.CreateFolders("C:\\Program Files\\Tool\\Новая папка\\readme.txt");
     },
     "C:\\Program Files\\Tool\\Новая папка\\readme.txt"},
    {"the disk fills up within the explicit target",
     [](TransactionTest& t, std::vector<TransactionTest::Entry>*) { t.fs.roomLeft['D'] = 4; },
     "D:\\Shared\\lib.dll"},
    {"Uninstall.ini cannot be written, after the registry and link steps",
     [](TransactionTest& t, std::vector<TransactionTest::Entry>*) {
       // Version 1 wrote this file; attribute 1 makes it read-only. The snapshot includes the
       // attribute, so the undo may not clear it either.
       t.fs.SetAttributes("C:\\Program Files\\Tool\\Uninstall.ini", 1);
     },
     "C:\\Program Files\\Tool\\Uninstall.ini"},
};

TEST_P(FailedUpgradeTest, LeavesTheMachineAsItWas) {
  const FailureCase& c = GetParam();
  InstallVersion1();
  system.now.day += 1;  // the upgrade's InstallDate differs: the undo must bring back the first one
  std::vector<Entry> files = Version2();
  // This has to come before the snapshot, so that what it plants counts as the machine's own
  // state, and before Package, which reads archiveEnd.
  c.arrange(*this, &files);
  const std::string before = Machine(*this, root_);
  Package(files, "2");

  engine::RunInstallation(context);

  EXPECT_EQ(ui.exitCodes, std::vector<int>{4}) << c.description;
  ASSERT_EQ(ui.messages.size(), 1u) << c.description;
  EXPECT_EQ(ui.messages[0], std::string("Ошибка!|Невозможно создать файл: ") + c.failingPath +
                                "\r\nПродолжение инсталляции невозможно!\r\n"
                                "Все изменения, внесённые установкой, будут отменены.|16")
      << c.description;
  // The limit is lifted after the run, so the undo had to succeed while drive D was still short of
  // room.
  fs.roomLeft.clear();
  EXPECT_EQ(Machine(*this, root_), before) << c.description;
  EXPECT_TRUE(NoJournalLeft()) << c.description;
  EXPECT_TRUE(TemporaryFilesGone()) << c.description;
  EXPECT_TRUE(TolqFiles().empty()) << c.description << ::testing::PrintToString(TolqFiles());
  EXPECT_NE(std::find(ui.log.begin(), ui.log.end(), "status Отмена изменений..."), ui.log.end()) << c.description;
  EXPECT_NE(ui.log.back(), "next page") << c.description;
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "Changes undone, 0 could not be undone"), log.lines.end())
      << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, FailedUpgradeTest, ::testing::ValuesIn(kFailures));

TEST_F(TransactionTest, FailedFreshInstallRemovesEverythingItMade) {
  const std::string before = Machine(*this, root_);
  std::vector<Entry> files = Version2();
  // The last file becomes an empty one, which takes nothing from the archive but must be created
  // and removed like the others.
  files.back().contents.clear();
  Package(files, "2");
  // Added after Package, which resets the list, and without adding to the archive: the ten bytes
  // it declares are not there, so the run fails once every other file is written.
  AddFile("beyond.bin", "10");  // the archive ends before it

  engine::RunInstallation(context);

  EXPECT_EQ(ui.exitCodes, std::vector<int>{4});
  EXPECT_EQ(Machine(*this, root_), before);
  EXPECT_FALSE(fs.FolderExists("C:\\Program Files\\Tool"));
  EXPECT_FALSE(fs.FolderExists("D:\\Shared"));
  EXPECT_TRUE(links.links.size() == 0u);
}

TEST_F(TransactionTest, ReadOnlyFileOfTheEarlierVersionFailsTheUpgradeUntouched) {
  // Attribute "1" makes the installed app.exe read-only. The upgrade lists new.txt first, so one
  // file has already been created when app.exe refuses to be replaced, and the undo has to remove
  // it.
  Package({{"app.exe", "app one", "1"}}, "1");
  engine::RunInstallation(context);
  ASSERT_TRUE(ui.exitCodes.empty());
  ui = FakeUi{};
  const std::string before = Machine(*this, root_);
  Package({{"new.txt", "new"}, {"app.exe", "app two"}}, "2");

  engine::RunInstallation(context);

  EXPECT_EQ(ui.exitCodes, std::vector<int>{4});
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].find("Невозможно создать файл: C:\\Program Files\\Tool\\app.exe"), std::string::npos);
  EXPECT_EQ(Machine(*this, root_), before);
}

TEST_F(TransactionTest, TargetWrittenTwiceIsPutBackOnce) {
  InstallVersion1();
  const std::string before = Machine(*this, root_);
  // At the second app.exe the file in place is the run's own "first", not version 1's "app one".
  // The run may set aside only the earlier one as the original, or the undo would bring back
  // "first".
  Package({{"app.exe", "first"}, {"app.exe", "second"}, {"missing.bin", ""}}, "2");
  AddFile("beyond.bin", "4");

  engine::RunInstallation(context);

  EXPECT_EQ(ui.exitCodes, std::vector<int>{4});
  EXPECT_EQ(Machine(*this, root_), before);
}

// ---- Files in use

TEST_F(TransactionTest, FileInUseIsRetriedOnceReleased) {
  InstallVersion1();
  Package(Version2(), "2");
  fs.filesInUse = {"C:\\Program Files\\Tool\\data\\base.dat"};
  ui.answers = {kAnswerRetry, kAnswerRetry};
  int boxes = 0;
  // The hook runs at each box. The file is still held at the first, so that Retry fails and a
  // second box appears; it is released there, and the second Retry succeeds.
  ui.onMessage = [this, &boxes] {
    if (++boxes == 2) fs.filesInUse.clear();  // the user closes the other program
  };

  engine::RunInstallation(context);

  EXPECT_TRUE(ui.exitCodes.empty()) << ::testing::PrintToString(ui.messages);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0],
            "Файл используется|Файл используется другой программой: C:\\Program Files\\Tool\\data\\base.dat"
            "\r\n\r\nЗакройте эту программу и нажмите «Повтор» или нажмите «Отмена», чтобы отменить установку.|53");
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\data\\base.dat"), "base two");
}

TEST_F(TransactionTest, CancelOnAFileInUseUndoesTheRun) {
  InstallVersion1();
  const std::string before = Machine(*this, root_);
  Package(Version2(), "2");
  fs.filesInUse = {"C:\\Program Files\\Tool\\data\\base.dat"};
  ui.answers = {kAnswerCancel};

  engine::RunInstallation(context);

  EXPECT_EQ(ui.exitCodes, std::vector<int>{4});
  EXPECT_EQ(ui.messages.size(), 1u) << "no second message after the user's Cancel";
  // Released after the run, so the undo took back app.exe, which was already replaced, while
  // base.dat was still held.
  fs.filesInUse.clear();
  EXPECT_EQ(Machine(*this, root_), before);
}

TEST_F(TransactionTest, UnattendedRunWaitsForAFileInUseThenUndoes) {
  InstallVersion1();
  const std::string before = Machine(*this, root_);
  Package(Version2(), "2");
  options.mode = engine::UiMode::kVerySilent;
  fs.filesInUse = {"C:\\Program Files\\Tool\\app.exe"};

  engine::RunInstallation(context);

  EXPECT_EQ(ui.exitCodes, std::vector<int>{4});
  EXPECT_TRUE(ui.messages.empty());
  // The sum also includes the short pauses of the first installation, because InstallVersion1 does
  // not clear the recorded sleeps. The upper bound leaves room for them beside the wait of ten
  // seconds.
  uint32_t waited = 0;
  for (const uint32_t sleep : system.sleeps) waited += sleep;
  EXPECT_GE(waited, 10000u);
  EXPECT_LE(waited, 12000u);
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                      "File in use by another program: C:\\Program Files\\Tool\\app.exe"),
            log.lines.end());
  fs.filesInUse.clear();
  EXPECT_EQ(Machine(*this, root_), before);
}

// ---- A run that was killed

class KilledRunTest : public TransactionTest {
 protected:
  // Version 2 is planned, journalled and runs until its disk fills up in
  // the middle of the file step; then the program is gone (its journal and
  // the record stay, nothing is undone).
  void KillVersion2() {
    Package(Version2(), "2");
    const std::string installDir = engine::InstallFolder(context);
    // Does by hand what leads up to the file step. The plan must be made after Package and before
    // InstallFiles, because it records what the machine holds before the first change.
    journal = std::make_unique<engine::Journal>(engine::PlanInstallation(context, installDir, "dead1234", &existed));
    ASSERT_TRUE(file.Write(fs, registry, engine::JournalPath(pkg.tempDir, "dead1234"), journal->bytes, log));
    context.runId = journal->id;
    context.filesExisted = existed;
    // The first two files fit and the third stops after 3 of its 9 bytes. The journal thus also
    // covers changes that were not begun, such as lib.dll and the registry values, and undoing
    // those must do no harm.
    fs.roomLeft['C'] = 7 + 8 + 3;  // within the third file
    EXPECT_FALSE(engine::InstallFiles(context));
    fs.roomLeft.clear();
    file.Keep();
    context.runId = {};
  }

  std::unique_ptr<engine::Journal> journal;
  std::string existed;
  engine::OpenJournal file;
  int announced = 0;
};

TEST_F(KilledRunTest, NextSetupUndoesIt) {
  InstallVersion1();
  const std::string before = Machine(*this, root_);
  KillVersion2();
  // Makes sure that the killed run really changed something; otherwise the comparison after the
  // recovery would prove nothing.
  ASSERT_NE(Machine(*this, root_), before);
  ASSERT_FALSE(NoJournalLeft());

  EXPECT_EQ(engine::RecoverUnfinishedRuns(fs, registry, log, [this] { ++announced; }), 1);
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(Machine(*this, root_), before);
  EXPECT_TRUE(NoJournalLeft());
  EXPECT_FALSE(Exists(engine::JournalPath(pkg.tempDir, "dead1234")));
  EXPECT_EQ(engine::RecoverUnfinishedRuns(fs, registry, log, nullptr), 0) << "undone once";
}

TEST_F(KilledRunTest, JournalThatDoesNotMatchItsRecordIsNotFollowed) {
  InstallVersion1();
  KillVersion2();
  // A program without administrator rights rewrites the journal: it may not
  // steer what an elevated setup removes.
  const std::string path = engine::JournalPath(pkg.tempDir, "dead1234");
  engine::Journal forged = *journal;
  // The added record is well formed, so the journal can be read without error; what gives it away
  // is that it no longer agrees with the record kept in the registry.
  forged.Add(ChangeKind::kFile, false, RootKey::kClassesRoot, "C:\\Desktop\\readme.txt");
  WriteFile(path, forged.bytes);
  const std::string after = Machine(*this, root_);

  EXPECT_EQ(engine::RecoverUnfinishedRuns(fs, registry, log, [this] { ++announced; }), 0);
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(Machine(*this, root_), after) << "nothing undone, nothing removed";
  EXPECT_EQ(ReadFile("C:\\Desktop\\readme.txt"), "the user's own file");
  // The rejected journal and its record are both dropped, so the next setup program does not meet
  // them again. The half-finished upgrade stays as it is.
  EXPECT_TRUE(NoJournalLeft());
  EXPECT_FALSE(Exists(path));
}

TEST_F(KilledRunTest, JournalOfARunStillGoingOnIsLeftAlone) {
  InstallVersion1();
  KillVersion2();
  const std::string path = engine::JournalPath(pkg.tempDir, "dead1234");
  // A journal that is open for writing belongs to a live run. Unlike a journal that does not
  // match, it keeps both its file and its record.
  fs.filesOpenForWriting = {path};
  const std::string after = Machine(*this, root_);

  EXPECT_EQ(engine::RecoverUnfinishedRuns(fs, registry, log, nullptr), 0);
  EXPECT_EQ(Machine(*this, root_), after);
  EXPECT_FALSE(NoJournalLeft());
  EXPECT_TRUE(Exists(path));
}

// ---- Room

struct RoomCase {
  const char* description;
  uint32_t clusterC, clusterD;
  std::vector<std::pair<std::string, std::string>> files;  // name or explicit target, size
  uint32_t neededC, neededD;  // KB
};

void PrintTo(const RoomCase& c, std::ostream* out) { *out << c.description; }

// Sizes are in bytes and needs in KB. In the first row 1, 4096 and 4097 bytes take 4, 4 and 8 KB,
// and the empty file nothing. In the second, 100 bytes fill one cluster of 512, counted as 1 KB,
// while 70000 bytes take two clusters of 64 KB and one byte takes a third.
const RoomCase kRoomCases[] = {
    {"each file is rounded up to whole clusters", 4096, 4096,
     {{"a", "1"}, {"b", "4096"}, {"c", "4097"}, {"empty", "0"}}, 4 + 4 + 8, 0},
    {"explicit targets count on their own drive, by its clusters; half a kilobyte is a whole one", 512, 65536,
     {{"a", "100"}, {"D:\\Shared\\x.dll", "70000"}, {"D:\\Shared\\y.dll", "1"}}, 1, 128 + 64},
    {"an explicit target that exists and is kept takes nothing", 4096, 4096,
     {{"D:\\Kept\\old.dll", "9000"}}, 0, 0},
};

class RoomTest : public EngineTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(RoomTest, NeedPerVolume) {
  const RoomCase& c = GetParam();
  WriteFile("D:\\Kept\\old.dll", "old");
  // Free space is given in bytes: 1 << 20 is 1024 KB and 2 << 20 is 2048 KB, the figures expected
  // below.
  fs.volumes['C'] = {1 << 20, c.clusterC};
  fs.volumes['D'] = {2 << 20, c.clusterD};
  for (const auto& [name, size] : c.files) {
    const bool explicitTarget = name.size() > 1 && name[1] == ':';
    // The empty last argument means "do not replace", which is what makes the existing old.dll
    // cost nothing in the third row.
    AddFile(explicitTarget ? "x" : name, size, "32", explicitTarget ? name : "", "");
  }
  uint32_t neededC = 0, neededD = 0;
  // Adding up by drive makes the order of the volumes irrelevant, and a drive that is not reported
  // simply counts as 0.
  for (const engine::VolumeNeed& need : engine::RoomNeeded(context, "C:\\Program Files\\Tool\\")) {
    (need.root == "C:\\" ? neededC : neededD) += need.neededKb;
    EXPECT_EQ(need.freeKb, need.root == "C:\\" ? 1024u : 2048u);
  }
  EXPECT_EQ(neededC, c.neededC) << c.description;
  EXPECT_EQ(neededD, c.neededD) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, RoomTest, ::testing::ValuesIn(kRoomCases));

// The input is in KB and the unit changes at each factor of 1024, with one decimal after a comma.
// 2047 / 1024 = 1,999 is rounded to "2,0", and the largest uint32_t, one KB short of 4 TB, still
// gives "4,0 ТБ".
TEST(RoomText, SizesForPeople) {
  const std::pair<uint32_t, const char*> kSizes[] = {
      {0, "0,0 КБ"},         {1023, "1023,0 КБ"},      {1024, "1,0 МБ"},    {1536, "1,5 МБ"},
      {2047, "2,0 МБ"},      {10 << 20, "10,0 ГБ"},    {3 << 19, "1,5 ГБ"}, {~0u, "4,0 ТБ"},
  };
  for (const auto& [kb, text] : kSizes) EXPECT_EQ(engine::SizeText(kb), text) << kb;
}

TEST_F(TransactionTest, TooLittleRoomChangesNothing) {
  const std::string before = Machine(*this, root_);
  // The ten bytes of lib.dll need one whole cluster of 4096 bytes, but 2048 are free. The check
  // precedes the journal and the first change, so there is nothing to undo, and its message is
  // recorded even in very silent mode.
  fs.volumes['D'] = {2048, 4096};
  Package(Version2(), "2");
  options.mode = engine::UiMode::kVerySilent;

  engine::RunInstallation(context);

  EXPECT_EQ(ui.exitCodes, std::vector<int>{4});
  EXPECT_EQ(Machine(*this, root_), before);
  EXPECT_TRUE(NoJournalLeft());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0],
            "Недостаточно места на диске|Недостаточно места на диске D:\\\r\nТребуется: 4,0 КБ, свободно: 2,0 КБ"
            "\r\n\r\nОсвободите место на диске или выберите другую директорию для установки.|48");
}

}  // namespace
}  // namespace engine_test
