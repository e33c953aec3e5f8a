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

using engine::Change;
using engine::ChangeKind;
using platform::RootKey;

constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool";
constexpr int kAnswerRetry = 4;
constexpr int kAnswerCancel = 2;

// ---- The journal file

engine::Journal SampleJournal() {
  engine::Journal journal;
  journal.id = "0a1b2c3d";
  const auto add = [&journal](ChangeKind kind, bool existed, RootKey root, const char* path, const char* name) {
    Change& change = journal.changes.emplace_back();
    change.kind = kind;
    change.existed = existed;
    change.root = root;
    change.path = path;
    change.name = name;
    return &change;
  };
  add(ChangeKind::kFolder, false, RootKey::kClassesRoot, "C:\\Program Files\\Tool", "");
  add(ChangeKind::kFile, true, RootKey::kClassesRoot, "C:\\Program Files\\Tool\\Файл.txt", "");
  add(ChangeKind::kKey, false, RootKey::kCurrentUser, "Software\\Tool", "");
  add(ChangeKind::kValue, true, RootKey::kCurrentUser, "Software\\Tool", "")->old = {4, std::string("\x01\0\0\0", 4)};
  add(ChangeKind::kValue, false, RootKey::kLocalMachine, "Software\\Tool", "Path");
  Change* snapshot = add(ChangeKind::kKeySnapshot, true, RootKey::kLocalMachine, kUninstallKey, "");
  snapshot->values = {{"DisplayName", {1, "Tool"}}, {"", {3, std::string("\0\xff", 2)}}};
  add(ChangeKind::kCopiedFile, false, RootKey::kClassesRoot, "C:\\Program Files\\Tool\\Uninstall.ini", "");
  return journal;
}

std::string Describe(const engine::Journal& journal) {
  std::string text = journal.id + "\n";
  for (const Change& c : journal.changes) {
    text += std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.existed) + " " +
            std::to_string(static_cast<int>(c.root)) + " " + c.path + " | " + c.name + " | " +
            std::to_string(c.old.type) + ":" + c.old.data + "\n";
    for (const engine::NamedValue& v : c.values) {
      text += "  " + v.name + " " + std::to_string(v.value.type) + ":" + v.value.data + "\n";
    }
  }
  return text;
}

TEST(JournalFormat, RoundTripKeepsEveryField) {
  const engine::Journal journal = SampleJournal();
  engine::Journal read;
  read.changes.resize(3);  // garbage that decoding must replace
  ASSERT_TRUE(engine::DecodeJournal(engine::EncodeJournal(journal), &read));
  EXPECT_EQ(Describe(read), Describe(journal));
}

TEST(JournalFormat, EveryCutOrDamageIsRefused) {
  const std::string bytes = engine::EncodeJournal(SampleJournal());
  engine::Journal read;
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(engine::DecodeJournal(std::string_view(bytes).substr(0, length), &read)) << "cut to " << length;
  }
  const struct {
    const char* description;
    size_t at;
    char byte;
  } kDamages[] = {
      {"another magic", 0, 'X'},
      {"an unknown change kind", 8 + 4 + 8, 9},
      {"an unknown root key", 8 + 4 + 8 + 2, 7},
      {"an id length beyond the end", 8 + 3, '\x7f'},
  };
  for (const auto& damage : kDamages) {
    std::string damaged = bytes;
    damaged[damage.at] = damage.byte;
    EXPECT_FALSE(engine::DecodeJournal(damaged, &read)) << damage.description;
  }
  EXPECT_FALSE(engine::DecodeJournal(bytes + "x", &read)) << "bytes after the end";
}

// ---- Runs that fail

// The machine as a test sees it: every file below the drives (the temporary
// folder apart) with its bytes and attributes, and the whole registry (the
// journals' records apart: NoJournalLeft looks at them).
std::string Machine(EngineTest& t, const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().string().substr(root.size());
    if (relative.rfind("/C/Temp", 0) == 0) continue;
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
    for (const int line : {package::kWriteRegistry, package::kCreateShortcuts, package::kRegisterUninstall}) {
      SetLine(line, "1");
    }
    registry.Put(RootKey::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                 "Desktop", 1, "C:\\Desktop");
    registry.Put(RootKey::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other",
                 "DisplayName", 1, "Another program");
    registry.Put(RootKey::kCurrentUser, "Software\\Shared", "Theme", 1, "dark");  // not the installation's
    WriteFile("C:\\Desktop\\readme.txt", "the user's own file");
  }

  struct Entry {
    std::string name, contents, attributes = "32", target, replace;
  };
  // The packed archive ends after this many bytes (short of its files).
  size_t archiveEnd = std::string::npos;

  // Replaces the package: these files (a packed archive), two registry
  // values and one desktop link, and the uninstall registration.
  void Package(const std::vector<Entry>& files, const std::string& version) {
    pkg.fileList.Clear();
    pkg.registryList.Clear();
    pkg.shortcutList.Clear();
    SetLine(package::kFileCount, "0");
    std::string archive;
    for (const Entry& file : files) {
      AddFile(file.name, std::to_string(file.contents.size()), file.attributes, file.target, file.replace);
      archive += file.contents;
    }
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
    ui = FakeUi{};
    state = engine::InstallState{};
  }

  // Version 2 replaces every file of version 1 and adds some, in folders
  // old and new.
  std::vector<Entry> Version2() {
    return {{"app.exe", "app two"},
            {"data\\base.dat", "base two"},
            {"data\\new\\extra.dat", "extra two"},
            {"lib.dll", "shared two", "32", "D:\\Shared\\lib.dll", "1"},
            {"Новая папка\\readme.txt", "readme two"}};
  }

  bool NoJournalLeft() {
    std::vector<std::string> names;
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
  EXPECT_EQ(machine.find(".~"), std::string::npos) << "no file waits aside:\n" << machine;
  EXPECT_TRUE(NoJournalLeft());
  EXPECT_TRUE(TolqFiles().empty()) << ::testing::PrintToString(TolqFiles());
}

struct FailureCase {
  const char* description;
  void (*arrange)(TransactionTest& t, std::vector<TransactionTest::Entry>* files);
  const char* failingPath;  // named by the message
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.description; }

class FailedUpgradeTest : public TransactionTest, public ::testing::WithParamInterface<FailureCase> {};

const FailureCase kFailures[] = {
    {"the archive ends within the first file",
     [](TransactionTest& t, std::vector<TransactionTest::Entry>*) { t.archiveEnd = 3; },
     "C:\\Program Files\\Tool\\app.exe"},
    {"the archive ends within a middle file",
     [](TransactionTest& t, std::vector<TransactionTest::Entry>*) { t.archiveEnd = 7 + 8 + 2; },
     "C:\\Program Files\\Tool\\data\\new\\extra.dat"},
    {"a folder stands where the last file goes",
     [](TransactionTest& t, std::vector<TransactionTest::Entry>*) {
       t.fs.CreateFolders("C:\\Program Files\\Tool\\Новая папка\\readme.txt");
     },
     "C:\\Program Files\\Tool\\Новая папка\\readme.txt"},
    {"the disk fills up within the explicit target",
     [](TransactionTest& t, std::vector<TransactionTest::Entry>*) { t.fs.roomLeft['D'] = 4; },
     "D:\\Shared\\lib.dll"},
    {"Uninstall.ini cannot be written, after the registry and link steps",
     [](TransactionTest& t, std::vector<TransactionTest::Entry>*) {
       t.fs.SetAttributes("C:\\Program Files\\Tool\\Uninstall.ini", 1);
     },
     "C:\\Program Files\\Tool\\Uninstall.ini"},
};

TEST_P(FailedUpgradeTest, LeavesTheMachineAsItWas) {
  const FailureCase& c = GetParam();
  InstallVersion1();
  std::vector<Entry> files = Version2();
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
  fs.roomLeft.clear();
  EXPECT_EQ(Machine(*this, root_), before) << c.description;
  EXPECT_TRUE(NoJournalLeft()) << c.description;
  EXPECT_TRUE(TemporaryFilesGone()) << c.description;
  EXPECT_TRUE(TolqFiles().empty()) << c.description << ::testing::PrintToString(TolqFiles());
  EXPECT_NE(std::find(ui.log.begin(), ui.log.end(), "status Отмена изменений..."), ui.log.end()) << c.description;
  EXPECT_NE(ui.log.back(), "next page") << c.description;
  const auto undone = std::find_if(log.lines.begin(), log.lines.end(),
                                   [](const std::string& line) { return line.rfind("Changes undone: ", 0) == 0; });
  ASSERT_NE(undone, log.lines.end()) << c.description;
  EXPECT_NE(undone->find(", 0 could not be undone"), std::string::npos) << *undone;
}

INSTANTIATE_TEST_SUITE_P(Table, FailedUpgradeTest, ::testing::ValuesIn(kFailures));

TEST_F(TransactionTest, FailedFreshInstallRemovesEverythingItMade) {
  const std::string before = Machine(*this, root_);
  std::vector<Entry> files = Version2();
  files.back().contents.clear();
  Package(files, "2");
  AddFile("beyond.bin", "10");  // the archive ends before it

  engine::RunInstallation(context);

  EXPECT_EQ(ui.exitCodes, std::vector<int>{4});
  EXPECT_EQ(Machine(*this, root_), before);
  EXPECT_FALSE(fs.FolderExists("C:\\Program Files\\Tool"));
  EXPECT_FALSE(fs.FolderExists("D:\\Shared"));
  EXPECT_TRUE(links.links.size() == 0u);
}

TEST_F(TransactionTest, ReadOnlyFileOfTheEarlierVersionFailsTheUpgradeUntouched) {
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
    plan = engine::PlanInstallation(context, installDir, "dead1234");
    ASSERT_TRUE(journal.Write(fs, registry, engine::JournalPath(pkg.tempDir, "dead1234"), plan.journal, log));
    context.plan = &plan;
    fs.roomLeft['C'] = 7 + 8 + 3;  // within the third file
    EXPECT_FALSE(engine::InstallFiles(context));
    fs.roomLeft.clear();
    journal.Keep();
    context.plan = nullptr;
  }

  engine::InstallPlan plan;
  engine::OpenJournal journal;
  int announced = 0;
};

TEST_F(KilledRunTest, NextSetupUndoesIt) {
  InstallVersion1();
  const std::string before = Machine(*this, root_);
  KillVersion2();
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
  engine::Journal forged = plan.journal;
  forged.changes.push_back(Change{ChangeKind::kFile, false, RootKey::kClassesRoot, "C:\\Desktop\\readme.txt"});
  WriteFile(path, engine::EncodeJournal(forged));
  const std::string after = Machine(*this, root_);

  EXPECT_EQ(engine::RecoverUnfinishedRuns(fs, registry, log, [this] { ++announced; }), 0);
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(Machine(*this, root_), after) << "nothing undone, nothing removed";
  EXPECT_EQ(ReadFile("C:\\Desktop\\readme.txt"), "the user's own file");
  EXPECT_TRUE(NoJournalLeft());
  EXPECT_FALSE(Exists(path));
}

TEST_F(KilledRunTest, JournalOfARunStillGoingOnIsLeftAlone) {
  InstallVersion1();
  KillVersion2();
  const std::string path = engine::JournalPath(pkg.tempDir, "dead1234");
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
  uint64_t neededC, neededD;
};

const RoomCase kRoomCases[] = {
    {"each file is rounded up to whole clusters", 4096, 4096,
     {{"a", "1"}, {"b", "4096"}, {"c", "4097"}, {"empty", "0"}}, 4096 + 4096 + 8192, 0},
    {"explicit targets count on their own drive, by its clusters", 512, 65536,
     {{"a", "100"}, {"D:\\Shared\\x.dll", "70000"}, {"D:\\Shared\\y.dll", "1"}}, 512, 131072 + 65536},
    {"an explicit target that exists and is kept takes nothing", 4096, 4096,
     {{"D:\\Kept\\old.dll", "9000"}}, 0, 0},
};

void PrintTo(const RoomCase& c, std::ostream* out) { *out << c.description; }

class RoomTest : public EngineTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(RoomTest, NeedPerVolume) {
  const RoomCase& c = GetParam();
  WriteFile("D:\\Kept\\old.dll", "old");
  fs.volumes['C'] = {"", 1000000, c.clusterC};
  fs.volumes['D'] = {"", 2000000, c.clusterD};
  for (const auto& [name, size] : c.files) {
    const bool explicitTarget = name.size() > 1 && name[1] == ':';
    AddFile(explicitTarget ? "x" : name, size, "32", explicitTarget ? name : "", "");
  }
  std::vector<engine::VolumeNeed> needs = engine::RoomNeeded(context, "C:\\Program Files\\Tool\\");
  uint64_t neededC = 0, neededD = 0;
  for (const engine::VolumeNeed& need : needs) {
    (need.root == "C:\\" ? neededC : neededD) += need.needed;
    EXPECT_EQ(need.free, need.root == "C:\\" ? 1000000u : 2000000u);
  }
  EXPECT_EQ(neededC, c.neededC) << c.description;
  EXPECT_EQ(neededD, c.neededD) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, RoomTest, ::testing::ValuesIn(kRoomCases));

TEST(RoomText, SizesForPeople) {
  const std::pair<uint64_t, const char*> kSizes[] = {
      {0, "0 байт"},           {1023, "1023 байт"},         {1024, "1,0 КБ"},
      {1536, "1,5 КБ"},        {10 << 20, "10,0 МБ"},       {(uint64_t{3} << 30) / 2, "1,5 ГБ"},
      {uint64_t{5} << 40, "5,0 ТБ"},
  };
  for (const auto& [bytes, text] : kSizes) EXPECT_EQ(engine::SizeText(bytes), text) << bytes;
}

TEST_F(TransactionTest, TooLittleRoomChangesNothing) {
  const std::string before = Machine(*this, root_);
  fs.volumes['D'] = {"", 2048, 4096};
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
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "Room on D:\\: 4096 bytes needed, 2048 free"),
            log.lines.end())
      << ::testing::PrintToString(log.lines);
}

}  // namespace
}  // namespace engine_test
