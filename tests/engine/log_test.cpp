// The setup log: the file's form and name, and what the engine's steps
// report in it, also when a step passes something over.
#include "Main/engine/Log.h"

#include "tests/engine/EngineFixture.h"

namespace engine_test {
namespace {

using platform::RootKey;

// Open, Line and End are driven here directly, with the fixture's file system and clock, so the
// bytes of the file can be compared exactly.
class LogFileTest : public EngineTest {};

// The stamp and the duration come from different clocks. Line stamps with system.now, while End
// reports the time counted since Open: Sleep(1234) gives 1234 ms, although now jumped by months in
// between and the last stamp still reads 05.006.
TEST_F(LogFileTest, StampedLinesUnderAMarkAndTheEnd) {
  engine::SetupLog file;
  ASSERT_TRUE(file.Open(fs, system, "C:\\log.txt", ""));
  file.Line({"one"});
  system.now = {2025, 1, 2, 3, 4, 5, 6};
  // The pieces are joined as they are, and the line break inside the first becomes a single blank,
  // so that one call always makes one line of the log.
  file.Line({"two\r\nlines", " and ", "pieces"});
  system.Sleep(1234);
  file.End(4);
  // End closes the file, so this line is dropped without an error.
  file.Line({"after the end"});
  EXPECT_EQ(ReadFile("C:\\log.txt"),
            "\xEF\xBB\xBF"
            "2024-05-17 09:30:15.250 one\r\n"
            "2025-01-02 03:04:05.006 two lines and pieces\r\n"
            "2025-01-02 03:04:05.006 Setup ended: exit code 4, 1234 ms\r\n");
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(LogFileTest, NamedFileIsReplaced) {
  // The old text is longer than the new log on purpose: bytes left behind by a write without
  // truncation would show in the comparison.
  WriteFile("C:\\log.txt", "an old log, longer than the new one");
  engine::SetupLog file;
  // A given file name wins over the folder, which counts only when the name is empty.
  ASSERT_TRUE(file.Open(fs, system, "C:\\log.txt", "C:\\Temp"));
  file.Line({"new"});
  EXPECT_EQ(ReadFile("C:\\log.txt"), "\xEF\xBB\xBF" "2024-05-17 09:30:15.250 new\r\n");
}

TEST_F(LogFileTest, DefaultNamesCountUpFrom001) {
  system.now = {2024, 12, 3, 23, 59, 59, 999};
  // The numbers have three digits: 7 gives #007 and 41 gives #041. With 1 to 41 taken, the next
  // free one is 042.
  for (int i = 1; i <= 41; ++i) WriteFile("C:\\Temp\\Setup Log 2024-12-03 #0" + std::string(i < 10 ? "0" : "") +
                                          std::to_string(i) + ".txt", "taken");
  engine::SetupLog first, second;
  ASSERT_TRUE(first.Open(fs, system, "", "C:\\Temp"));
  // Open itself has to create the file, or the second log would also find 042 free. The trailing
  // backslash of the folder must not be doubled in the path.
  ASSERT_TRUE(second.Open(fs, system, "", "C:\\Temp\\"));  // while the first is open
  EXPECT_EQ(first.path, "C:\\Temp\\Setup Log 2024-12-03 #042.txt");
  EXPECT_EQ(second.path, "C:\\Temp\\Setup Log 2024-12-03 #043.txt");
  EXPECT_EQ(ReadFile("C:\\Temp\\Setup Log 2024-12-03 #041.txt"), "taken");
}

TEST_F(LogFileTest, FileThatCannotBeMadeWritesNothing) {
  engine::SetupLog file;
  // A failed Open leaves the log closed, and Line and End then do nothing, so callers need not
  // check before each line.
  EXPECT_FALSE(file.Open(fs, system, "C:\\No such folder\\log.txt", ""));
  file.Line({"lost"});
  file.End(0);
  EXPECT_FALSE(file.IsOpen());
}

// ---- What the steps report

class LogLinesTest : public EngineTest {
 protected:
  // The two package lines name the program and its folder under Program Files. The Desktop value
  // has type 1 (REG_SZ), the type the shell folder lookup accepts, and supplies the folder of the
  // link expected below.
  LogLinesTest() {
    SetLine(package::kProgramName, "Tool");
    SetLine(package::kUninstallName, "Tool");
    registry.Put(RootKey::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                 "Desktop", 1, "C:\\Desktop");
  }
};

TEST_F(LogLinesTest, PassedOverStepsAreNamed) {
  // Three bytes, one for each of the three file entries of size 1 that follow.
  PackedArchive("abc");
  AddFile("a", "1");
  WriteFile("C:\\Keep\\b", "kept");
  AddFile("b", "1", "32", "C:\\Keep\\b", "0");  // exists, not to be replaced
  AddFile("c", "1");
  SetLine(package::kWriteRegistry, "1");
  AddRegistry("1", "Software\\Tool", "bin", "not hex", "Binary");
  AddRegistry("1", "Software\\Tool", "n", "7", "DWORD");
  // "Word" is no known type word, so this entry is reported and passed over like the broken
  // hexadecimal text. The good DWORD between the two shows that a rejected entry does not end the
  // loop.
  AddRegistry("1", "Software\\Tool", "odd", "x", "Word");
  SetLine(package::kCreateShortcuts, "1");
  // The place is the Russian name of the desktop, which leads to the folder registered in the
  // constructor.
  AddShortcut("Рабочий стол", "Tool", "a");
  links.failObject = true;
  // A file kept because it exists is no failure, so the step still returns true and goes on with
  // the next file.
  ASSERT_TRUE(engine::InstallFiles(context));
  engine::WriteRegistryEntries(context);
  engine::CreateShortcuts(context);
  // The whole list is compared, so the order of the lines matters and an extra line fails the test
  // too.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "Installation folder: C:\\Program Files\\Tool\\",
                           "File: C:\\Program Files\\Tool\\a (1 bytes)",
                           "File kept (it exists): C:\\Keep\\b",
                           "File: C:\\Program Files\\Tool\\c (1 bytes)",
                           "Registry value not written: HKCU\\Software\\Tool\\bin = not hex (Binary)",
                           "Registry value: HKCU\\Software\\Tool\\n = 7 (DWORD)",
                           "Registry value not written: HKCU\\Software\\Tool\\odd = x (Word)",
                           "Link not made: C:\\Desktop\\Tool.lnk",
                       }));
}

TEST_F(LogLinesTest, FileThatFailsIsNotLoggedAsWritten) {
  PackedArchive("a");
  // The entry asks for 5 bytes and the archive has 1. The "File:" line may appear only after a
  // complete write, which leaves just the folder line.
  AddFile("a", "5");  // more bytes than the archive holds
  EXPECT_FALSE(engine::InstallFiles(context));
  // Its message reaches the log where the wizard shows message boxes.
  EXPECT_EQ(log.lines, std::vector<std::string>{"Installation folder: C:\\Program Files\\Tool\\"});
}

struct RestartCase {
  const char* description;
  engine::UiMode mode;
  bool noRestart;
  bool asked;
};

// GoogleTest finds this overload by argument lookup and prints the description for a failing row
// instead of the raw bytes of the struct.
void PrintTo(const RestartCase& c, std::ostream* out) { *out << c.description; }

const RestartCase kRestartCases[] = {
    {"wizard: asked", engine::UiMode::kInteractive, false, true},
    {"wizard with /NORESTART: not asked", engine::UiMode::kInteractive, true, false},
    {"silent: not asked", engine::UiMode::kSilent, false, false},
    {"very silent: not asked", engine::UiMode::kVerySilent, false, false},
};

class RestartLogTest : public LogLinesTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartLogTest, RestartOnlyWhenSomeoneAnswers) {
  const RestartCase& c = GetParam();
  SetLine(package::kAskRestart, "1");
  options.mode = c.mode;
  options.noRestart = c.noRestart;
  // The answer is set for every row, so a row that asked against its expectation would also go on
  // to restart and fail the checks below.
  ui.answer = 6;  // Yes, when asked
  engine::RunFinishActions(context);
  EXPECT_EQ(ui.messages.size(), c.asked ? 1u : 0u);
  EXPECT_EQ(!system.calls.empty(), c.asked);  // the restart steps
  EXPECT_EQ(log.lines, std::vector<std::string>{c.asked ? "Restarting the computer"
                                                        : "The package asks for a restart: not done (unattended "
                                                          "or /NORESTART)"});
}

INSTANTIATE_TEST_SUITE_P(Table, RestartLogTest, ::testing::ValuesIn(kRestartCases));

}  // namespace
}  // namespace engine_test
