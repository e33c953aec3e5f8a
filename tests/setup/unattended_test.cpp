// The command line's effects on the whole program, headless: the options in
// the wizard, the silent and very silent runs, message boxes answered by
// default, the log of a run, and one setup at a time.
#include <algorithm>

#include "Setup/CommandLine.h"
#include "tests/wizard/WizardFixture.h"

namespace wizard_test {
namespace {

using engine::UiMode;
using ui::HeadlessControl;

class UnattendedTest : public WizardTest {
 protected:
  // A package that uses everything: licence, shortcuts in the four places,
  // a registry value, the uninstall registration, the background window,
  // both finish boxes, a post-install command and the restart question.
  void FullPackage() {
    // Tests call this first and then overwrite single header lines, so the order matters: a line
    // set before this call may be set back.
    raw.header[package::kShowBackground] = "1";
    raw.header[package::kHasLicense] = "1";
    raw.header[package::kCreateShortcuts] = "1";
    for (const char* location : {"Пуск->Программы", "Пуск", "Рабочий стол", "Панель задач"}) AddShortcut(location);
    raw.header[package::kWriteRegistry] = "1";
    // The five lines of one registry entry. They come out in the log as HKCU\Software\Tool\Path
    // with the installation folder in place of %PROGDR%, and the type String.
    for (const char* line : {"1", "Software\\Tool", "Path", "%PROGDR%", "String"}) raw.registry.push_back(line);
    raw.header[package::kRegisterUninstall] = "1";
    raw.header[package::kUninstallName] = "Tool 1.0";
    raw.header[package::kOfferRunProgram] = "1";
    raw.header[package::kOfferReadme] = "1";
    raw.header[package::kReadmeFile] = "readme.txt";
    raw.header[package::kRunPostInstall] = "1";
    raw.header[package::kPostInstallCommand] = "after.exe";
    raw.header[package::kPostInstallParameters] = "";
    raw.header[package::kAskRestart] = "1";
    AddFile("tool.exe", "MZtool");
    AddFile("readme.txt", "read me");
  }

  // The whole program as the entry runs it: command line, start-up and the
  // message loop; returns what the loop returned.
  int Run(const std::string& commandLine) {
    // The counts have to be put right before the package is turned into bytes, since the tests add
    // files, shortcuts and registry lines freely up to here.
    raw.FixCounts();
    WriteFile("C:\\setup.exe", raw.Program());
    return setup::RunProgram(program, commandLine);
  }

  // Every window visible at each pump of the messages, in order, without
  // repeats.
  void WatchWindows() {
    // Samples the screen only when messages are pumped, so a window shown and hidden again between
    // two pumps is not recorded. Call it before Run. It takes the app's single message hook, so a
    // test that sets its own hook afterwards replaces this one.
    app.onMessages = [this] {
      for (auto& control : app.controls) {
        if (control->kind != ui::ControlKind::kWindow || !control->visible) continue;
        if (std::find(seenWindows.begin(), seenWindows.end(), control->text) == seenWindows.end())
          seenWindows.push_back(control->text);
      }
      // The wizard does not exist during the first pumps. Its pages count only while its own
      // window is on screen, because a page can be marked visible inside a hidden window.
      if (program.wizard && program.wizard->window->Visible()) {
        for (const std::string& page : VisiblePages())
          if (std::find(seenPages.begin(), seenPages.end(), page) == seenPages.end()) seenPages.push_back(page);
      }
    };
  }

  std::string ReadHostFile(const std::string& path) {
    // Binary mode keeps the line ends and the UTF-8 mark as written. A file that is missing gives
    // an empty string, not an error, so tests for absence use Exists.
    std::ifstream in(fs.HostPath(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The log's lines without their time stamps ("YYYY-MM-DD hh:mm:ss.mmm ").
  std::vector<std::string> LogLines(const std::string& path) {
    std::string text = ReadHostFile(path);
    std::vector<std::string> lines;
    // A missing or unmarked log yields one marker line, so callers can use front and back without
    // checking for an empty result first, and a failure shows the reason.
    if (text.rfind("\xEF\xBB\xBF", 0) != 0) return {"<no UTF-8 mark>"};
    std::istringstream in(text.substr(3));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The stamp is 10 characters of date, a blank, 12 of time and a blank: 24 in all. A line
      // with nothing after that is marked instead of being cut to an empty string.
      lines.push_back(line.size() > 24 ? line.substr(24) : "<short> " + line);
    }
    return lines;
  }

  std::vector<std::string> seenWindows;
  std::vector<std::string> seenPages;
};

// ---- The options in the wizard

TEST_F(UnattendedTest, FolderGroupAndNoIconsFillTheWizard) {
  FullPackage();
  // The options are set directly in the state, skipping the command line, so this covers only what
  // the wizard makes of them.
  program.state.options.folder = "%PROGFS%\\Другая папка";
  program.state.options.group = "Моя группа";
  program.state.options.noIcons = true;
  Start();
  setup::Wizard& w = wizard();
  EXPECT_EQ(w.folderEdit->Text(), "C:\\Program Files\\Другая папка");
  // The folder macro is expanded in both places, the edit box and the header line, so the two
  // agree from the start.
  EXPECT_EQ(package().Line(package::kDefaultFolder), "C:\\Program Files\\Другая папка");
  EXPECT_EQ(w.groupEdit->Text(), "Моя группа");
  // /NOICONS only clears the boxes; they stay visible and the user can still tick them.
  for (ui::Control* box : {w.programsCheck, w.startMenuCheck, w.desktopCheck, w.taskbarCheck}) {
    EXPECT_TRUE(box->Visible()) << box->Text();
    EXPECT_FALSE(box->Checked()) << box->Text();
  }
  // The wizard itself is as without options: welcome page, finish boxes offered.
  EXPECT_EQ(VisiblePages(), std::vector<std::string>{"welcome"});
  EXPECT_TRUE(w.runProgramCheck->Visible());
  EXPECT_TRUE(ground().window->Visible());
}

TEST_F(UnattendedTest, NoIconsInTheWizardMakesNoLinks) {
  FullPackage();
  // Undoes one line of the full package, so that the restart question plays no part here.
  raw.header[package::kAskRestart] = "0";
  program.state.options.noIcons = true;
  Start();
  ASSERT_TRUE(app.Click(wizard().nextButton));
  ASSERT_TRUE(app.Click(wizard().acceptRadio));
  PressNext(4);  // folder, shortcuts, summary, install -> finish
  EXPECT_EQ(VisiblePages(), std::vector<std::string>{"finish"});
  EXPECT_TRUE(links.links.empty());
  // Shows that the run really installed, so the empty link list is not just the result of nothing
  // having happened.
  EXPECT_TRUE(Exists("C:\\Program Files\\Tool\\tool.exe"));
}

TEST_F(UnattendedTest, NoRestartNeverAsksInTheWizard) {
  FullPackage();
  program.state.options.noRestart = true;
  Start();
  ASSERT_TRUE(app.Click(wizard().nextButton));
  ASSERT_TRUE(app.Click(wizard().acceptRadio));
  // One press more than in the test above: the fifth is on the finish page, where the restart
  // question would otherwise come up.
  PressNext(5);  // ... finish, "Готово"
  EXPECT_TRUE(app.messageBoxes.empty());
  // rfind with position 0 is a prefix test: it returns 0 for a call that begins with "exit" and
  // npos for others, so "exit" further along in a call does no harm.
  for (const std::string& call : system.calls) EXPECT_EQ(call.rfind("exit", 0), std::string::npos) << call;
}

// ---- Silent and very silent runs

struct ModeCase {
  // The expected lists hold window captions and page names in the order they first appeared; empty
  // lists mean that nothing may ever show.
  const char* description;
  const char* commandLine;
  std::vector<std::string> windows;  // the windows ever on screen
  std::vector<std::string> pages;    // the wizard pages ever on screen
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.description; }

const ModeCase kModeCases[] = {
    {"/SILENT: the oval window, then only the install page", "setup.exe /SILENT", {"SetupProgram", "Tool Setup"},
     {"install"}},
    {"/VERYSILENT: no window at all", "setup.exe /VERYSILENT", {}, {}},
};

// Takes only the parameter interface, because the fixture already derives from the GoogleTest base
// class; TestWithParam would bring in that base a second time.
class UnattendedModeTest : public UnattendedTest, public ::testing::WithParamInterface<ModeCase> {};

// Both silent modes must leave the same files, links, registry value and calls behind; only what
// appears on screen may differ.
TEST_P(UnattendedModeTest, InstallsEverythingWithoutAsking) {
  FullPackage();
  WatchWindows();
  EXPECT_EQ(Run(GetParam().commandLine), engine::kExitCompleted);

  EXPECT_EQ(seenWindows, GetParam().windows);
  EXPECT_EQ(seenPages, GetParam().pages);
  // A very silent run must not take the foreground either, which the list of windows alone would
  // not show.
  if (GetParam().windows.empty()) EXPECT_EQ(app.foreground, nullptr);
  EXPECT_TRUE(app.messageBoxes.empty());  // neither the restart question nor any other
  EXPECT_TRUE(app.ended);
  // Success ends through the message loop and its return value. The process exit code is set on
  // the failure paths, as the failure tests below check.
  EXPECT_FALSE(app.exitProcessCode.has_value());
  EXPECT_EQ(ReadHostFile("C:\\Program Files\\Tool\\tool.exe"), "MZtool");
  EXPECT_EQ(ReadHostFile("C:\\Program Files\\Tool\\readme.txt"), "read me");
  // The boxes as the wizard offers them: Programs and Desktop checked.
  ASSERT_EQ(links.links.size(), 2u);
  EXPECT_EQ(links.links[0].linkPath, "C:\\Menu\\Programs\\Tool\\App.lnk");
  EXPECT_EQ(links.links[1].linkPath, "C:\\Desktop\\App.lnk");
  EXPECT_NE(registry.Find(platform::RootKey::kCurrentUser, "Software\\Tool", "Path"), nullptr);
  EXPECT_TRUE(Exists("C:\\Program Files\\Tool\\Uninstall.ini"));
  // Only the post-install command: no program, no read-me, no restart.
  EXPECT_EQ(system.calls, std::vector<std::string>{"exec after.exe "});
}

INSTANTIATE_TEST_SUITE_P(Modes, UnattendedModeTest, ::testing::ValuesIn(kModeCases));

TEST_F(UnattendedTest, VerySilentRunWithFolderGroupAndNoIcons) {
  FullPackage();
  EXPECT_EQ(Run("setup.exe /VERYSILENT /DIR=\"C:\\Тихая установка\" /GROUP=Группа /NOICONS"),
            engine::kExitCompleted);
  EXPECT_EQ(ReadHostFile("C:\\Тихая установка\\tool.exe"), "MZtool");
  // The default folder must stay untouched, so /DIR replaces it and does not add a second copy.
  EXPECT_FALSE(Exists("C:\\Program Files\\Tool\\tool.exe"));
  EXPECT_TRUE(links.links.empty());
  const platform::StoredValue* path =
      registry.Find(platform::RootKey::kCurrentUser, "Software\\Tool", "Path");
  ASSERT_NE(path, nullptr);
  // The package stores %PROGDR% here, so the value shows that the macro follows the folder given
  // on the command line.
  EXPECT_EQ(path->data, "C:\\Тихая установка");
}

TEST_F(UnattendedTest, SilentWithoutABackgroundLineStillHidesTheOvalWindow) {
  AddFile("a.txt", "a");
  WatchWindows();
  // The package has no background line this time, the case in which the small start-up window has
  // to be hidden without the background window taking over.
  EXPECT_EQ(Run("setup.exe /SILENT"), engine::kExitCompleted);
  EXPECT_FALSE(init().window->Visible());
  EXPECT_FALSE(ground().window->Visible());
  EXPECT_FALSE(wizard().window->Visible());
  EXPECT_EQ(seenPages, std::vector<std::string>{"install"});
}

// ---- Failures and message boxes

struct UnattendedFailureCase {
  // One failure under one command line. The exit code depends on what went wrong, 1 for the
  // damaged package and 4 for the file, while the box depends only on the options: shown for plain
  // /SILENT, and left out for /VERYSILENT or with /SUPPRESSMSGBOXES.
  const char* description;
  const char* commandLine;
  bool damaged;      // the package, else a file that cannot be written
  int exitCode;
  bool boxShown;
};

void PrintTo(const UnattendedFailureCase& c, std::ostream* out) { *out << c.description; }

const UnattendedFailureCase kUnattendedFailureCases[] = {
    {"damaged package, /VERYSILENT: only logged", "setup.exe /VERYSILENT /LOG=C:\\log.txt", true, 1, false},
    {"damaged package, /SILENT: the box", "setup.exe /SILENT /LOG=C:\\log.txt", true, 1, true},
    {"damaged package, /SILENT /SUPPRESSMSGBOXES: only logged",
     "setup.exe /SILENT /SUPPRESSMSGBOXES /LOG=C:\\log.txt", true, 1, false},
    {"unwritable file, /VERYSILENT: only logged", "setup.exe /VERYSILENT /LOG=C:\\log.txt", false, 4, false},
    {"unwritable file, /SILENT: the box", "setup.exe /SILENT /LOG=C:\\log.txt", false, 4, true},
    {"unwritable file, /SILENT /SUPPRESSMSGBOXES: only logged",
     "setup.exe /SILENT /SUPPRESSMSGBOXES /LOG=C:\\log.txt", false, 4, false},
};

class UnattendedFailureTest : public UnattendedTest, public ::testing::WithParamInterface<UnattendedFailureCase> {};

// Breaks either the package or the target file, runs the setup and checks that the same message
// reaches the log whether or not a box was shown. An unattended caller has only the log and the
// exit code to go by.
TEST_P(UnattendedFailureTest, SameMessageSameExitCode) {
  const UnattendedFailureCase& c = GetParam();
  std::string message;
  if (c.damaged) {
    AddFile("a.txt", "contents");
    raw.header[package::kArchivePacking] = "3";
    raw.archive = testing_support::PackBlock(raw.archive);
    // Exclusive-or with a non-zero value is certain to change the byte, so the damage does not
    // depend on what the packer wrote there.
    raw.archive[raw.archive.size() - 3] ^= 0x55;
    message = "Message: Ошибка: Данные повреждены или отсутствуют!";
  } else {
    AddFile("a.txt", "a");
    raw.files[3] = "C:\\Locked\\a.txt";
    raw.files[4] = "1";
    // The old file must exist before its attribute is set, and both before the run, since the
    // failure comes from replacing a read-only file.
    WriteFile("C:\\Locked\\a.txt", "old");
    fs.SetAttributes("C:\\Locked\\a.txt", 1);  // read-only
    message = "Message: Ошибка!: Невозможно создать файл: C:\\Locked\\a.txt Продолжение инсталляции невозможно! "
              "Все изменения, внесённые установкой, будут отменены.";
  }
  WatchWindows();
  // The returned value is not used: these failures end the process, so the code is read from
  // exitProcessCode, and an empty one compares unequal to any expected code.
  Run(c.commandLine);
  EXPECT_EQ(app.exitProcessCode, c.exitCode);
  EXPECT_EQ(app.messageBoxes.size(), c.boxShown ? 1u : 0u);
  const std::vector<std::string> lines = LogLines("C:\\log.txt");
  EXPECT_NE(std::find(lines.begin(), lines.end(), message), lines.end()) << ::testing::PrintToString(lines);
  // Compares only up to the comma, since the duration behind it varies with the steps taken.
  EXPECT_EQ(lines.back().rfind("Setup ended: exit code " + std::to_string(c.exitCode) + ", ", 0), 0u) << lines.back();
  // Even the start-up window must not have flashed up; this needs the watching set up before the
  // run.
  if (std::string(c.commandLine).find("VERYSILENT") != std::string::npos) EXPECT_TRUE(seenWindows.empty());
}

INSTANTIATE_TEST_SUITE_P(Unattended, UnattendedFailureTest, ::testing::ValuesIn(kUnattendedFailureCases));

TEST_F(UnattendedTest, FolderThatCannotBeMadeIsAFileStepFailure) {
  AddFile("a.txt", "a");
  WriteFile("C:\\plain.txt", "a file, not a folder");
  // The path is absolute, so the command line accepts it; making the folder is what fails, because
  // plain.txt is a file and cannot hold a folder.
  Run("setup.exe /VERYSILENT /DIR=C:\\plain.txt\\Tool");
  EXPECT_EQ(app.exitProcessCode, engine::kExitInstallFailed);
  EXPECT_TRUE(app.messageBoxes.empty());
  // No uninstall entry may be left behind by an installation that failed at its files.
  EXPECT_TRUE(registry.Find(platform::RootKey::kLocalMachine,
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool", "DisplayName") == nullptr);
}

TEST_F(UnattendedTest, SilentCloseQuestionAnswersNoWhenSuppressed) {
  AddFile("a.txt", "a");
  program.state.options.mode = UiMode::kSilent;
  program.state.options.suppressMessageBoxes = true;
  // Lets the hook ask for the close once only; messages are pumped again and again during the
  // installation. The hook holds a reference to this local, so the pumping has to end before the
  // test does.
  bool asked = false;
  // The user closes the progress window while the files are written.
  app.onMessages = [this, &asked] {
    if (!asked && wizard().window->Visible()) {
      asked = true;
      app.RequestClose(wizard().window);
    }
  };
  Start();
  // The close request is posted and not handled on the spot, so it is delivered here; the question
  // it raises is answered without a box.
  app.RunPostedCloses();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(app.messageBoxes.empty());
  EXPECT_EQ(app.exitCode, engine::kExitCompleted);  // the No let it finish
  EXPECT_TRUE(Exists("C:\\Program Files\\Tool\\a.txt"));
}

// ---- The command line at the start

TEST_F(UnattendedTest, BadOptionShowsTheListAndEndsWith1BeforeAnything) {
  // /DIR without a value is the bad word. The whole start is refused, even though /SILENT in front
  // of it was understood.
  EXPECT_EQ(Run("setup.exe /SILENT /DIR"), engine::kExitPackageUnreadable);
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  // There is no window yet that could own the box, which is also why the caption is a general one.
  EXPECT_EQ(app.messageBoxes[0].owner, nullptr);
  EXPECT_EQ(app.messageBoxes[0].text, std::string("Неверный параметр: /DIR\r\n\r\n") + setup::kOptionList);
  EXPECT_EQ(app.messageBoxes[0].caption, "Установка");
  EXPECT_EQ(app.messageBoxes[0].style, ui::kMbOk | ui::kMbIconError);
  EXPECT_EQ(program.setupProgram, nullptr);  // no window was made
  // The working folder is made later in the start, so a refused command line leaves nothing on
  // disk.
  EXPECT_FALSE(fs.FolderExists("C:\\Temp\\TOLQ"));
}

TEST_F(UnattendedTest, BadOptionWhenVerySilentIsOnlyLogged) {
  // The log option is honoured although the line as a whole is bad, which works because the parser
  // goes on after an error. The duration is 0 ms as the test clock has not moved.
  EXPECT_EQ(Run("setup.exe /VERYSILENT /LOG=\"C:\\Журнал.txt\" /BOGUS"), engine::kExitPackageUnreadable);
  EXPECT_TRUE(app.messageBoxes.empty());
  EXPECT_EQ(LogLines("C:\\Журнал.txt"),
            (std::vector<std::string>{"Setup started: setup.exe /VERYSILENT /LOG=\"C:\\Журнал.txt\" /BOGUS",
                                      "Mode: very silent", "Bad option: /BOGUS", "Setup ended: exit code 1, 0 ms"}));
}

TEST_F(UnattendedTest, HelpShowsTheListAndEndsWith0) {
  EXPECT_EQ(Run("setup.exe /?"), engine::kExitCompleted);
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  // The same list as for a bad option but without the line naming a word, and the exit code counts
  // as success.
  EXPECT_EQ(app.messageBoxes[0].text, setup::kOptionList);
  EXPECT_EQ(program.setupProgram, nullptr);
}

// ---- The log

TEST_F(UnattendedTest, LogOfAVerySilentRun) {
  FullPackage();
  // Adds a command that runs before the installation to the full package, so its log line can be
  // checked against the others for order.
  raw.header[package::kRunPreInstall] = "1";
  raw.header[package::kPreInstallProgram] = "before.exe";
  raw.header[package::kPreInstallParameters] = "/q";
  ASSERT_EQ(Run("setup.exe /VERYSILENT /LOG"), engine::kExitCompleted);
  // The default name in the temporary folder, from the system's date.
  const std::string path = "C:\\Temp\\Setup Log 2024-05-17 #001.txt";
  ASSERT_TRUE(Exists(path));
  const std::string text = ReadHostFile(path);
  // Skips the three bytes of the UTF-8 mark and takes the 24 characters of the stamp that LogLines
  // cuts off.
  EXPECT_EQ(text.substr(3, 24), "2024-05-17 09:30:15.250 ");
  const std::string dir = "C:\\Program Files\\Tool\\";
  // The complete log, compared line by line, so any added, dropped or moved entry shows up here.
  // The sizes are those of the contents given in FullPackage: "MZtool" has 6 bytes and "read me"
  // has 7. The last line takes the elapsed time from the test clock, counted from 1000.
  const std::vector<std::string> expected = {
      "Setup started: setup.exe /VERYSILENT /LOG",
      "Mode: very silent",
      "Started: before.exe /q",
      "Package: " + std::to_string(raw.Body().size()) + " bytes, archive check passed",
      "Journal: C:\\Temp\\TOLQ\\Journal-5991e152.dat",
      "Installation folder: " + dir,
      "File: " + dir + "tool.exe (6 bytes)",
      "File: " + dir + "readme.txt (7 bytes)",
      "Registry value: HKCU\\Software\\Tool\\Path = C:\\Program Files\\Tool (String)",
      "Link: C:\\Menu\\Programs\\Tool\\App.lnk -> " + dir + "tool.exe",
      "Link: C:\\Desktop\\App.lnk -> " + dir + "tool.exe",
      "Uninstall registration: HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool 1.0, " + dir +
          "Uninstall.ini",
      "Started: after.exe ",
      "The package asks for a restart: not done (unattended or /NORESTART)",
      "Setup ended: exit code 0, " + std::to_string(system.clock - 1000) + " ms",
  };
  EXPECT_EQ(LogLines(path), expected);
}

TEST_F(UnattendedTest, DefaultLogTakesTheFirstFreeNumber) {
  AddFile("a.txt", "a");
  // Occupies the first number; the new log must move on to #002 and leave this file as it was.
  WriteFile("C:\\Temp\\Setup Log 2024-05-17 #001.txt", "an earlier setup's");
  Run("setup.exe /VERYSILENT /LOG");
  EXPECT_EQ(program.state.log.path, "C:\\Temp\\Setup Log 2024-05-17 #002.txt");
  EXPECT_EQ(ReadHostFile("C:\\Temp\\Setup Log 2024-05-17 #001.txt"), "an earlier setup's");
  EXPECT_EQ(LogLines("C:\\Temp\\Setup Log 2024-05-17 #002.txt").front(), "Setup started: setup.exe /VERYSILENT /LOG");
}

TEST_F(UnattendedTest, NoLogWithoutTheOption) {
  AddFile("a.txt", "a");
  Run("setup.exe /VERYSILENT");
  EXPECT_FALSE(program.state.log.IsOpen());
  EXPECT_FALSE(Exists("C:\\Temp\\Setup Log 2024-05-17 #001.txt"));
}

// ---- One setup at a time

TEST_F(UnattendedTest, WizardWaitsForTheOtherSetupThenGoesOn) {
  AddFile("a.txt", "a");
  system.lockHeldElsewhere = true;
  raw.FixCounts();
  WriteFile("C:\\setup.exe", raw.Program());
  // Start-up and message loop are called one by one instead of through Run, so that the test can
  // fire the timer itself and change the lock between ticks.
  setup::StartProgram(program);
  app.Start();
  for (int tick = 0; tick < 3; ++tick) ASSERT_TRUE(app.Tick(init().initTimer));
  EXPECT_EQ(init().initStatusLabel->Text(), "Ожидание завершения другой установки...");
  EXPECT_TRUE(init().window->Visible());
  // Another setup uses the same working folder, so nothing in it may be touched until the lock is
  // free.
  EXPECT_FALSE(fs.FolderExists("C:\\Temp\\TOLQ"));  // the shared folder untouched
  EXPECT_FALSE(wizard().window->Visible());
  // Moves the clock on by the full unattended limit, after which an unattended run would give up.
  system.clock += setup::kMostUnattendedWaitMilliseconds;  // the wizard waits as long as it takes
  ASSERT_TRUE(app.Tick(init().initTimer));
  EXPECT_FALSE(app.ended);

  system.lockHeldElsewhere = false;  // the other setup has ended
  // The same timer that polled the lock carries the start on: one tick after the release the
  // package is unpacked, the wizard is visible and the timer is off.
  ASSERT_TRUE(app.Tick(init().initTimer));
  EXPECT_TRUE(wizard().window->Visible());
  EXPECT_TRUE(Exists("C:\\Temp\\TOLQ\\Tmp_Data.tmp"));
  EXPECT_FALSE(init().initTimer->Enabled());
}

TEST_F(UnattendedTest, UnattendedWaitGivesUpAfterItsLimit) {
  AddFile("a.txt", "a");
  system.lockHeldElsewhere = true;
  raw.FixCounts();
  WriteFile("C:\\setup.exe", raw.Program());
  int exitCode = -1;
  // Run is not used here, so the command line has to be read by hand before the start; it sets the
  // mode that makes the wait limited.
  ASSERT_TRUE(setup::ReadCommandLine(program, "setup.exe /VERYSILENT /LOG=C:\\log.txt", &exitCode));
  setup::StartProgram(program);
  app.Start();
  ASSERT_TRUE(app.Tick(init().initTimer));
  // One millisecond short of the limit the setup must still be waiting; the single millisecond
  // added below tips it over. The first tick above has to come before this, as it begins the wait.
  system.clock += setup::kMostUnattendedWaitMilliseconds - 1;
  ASSERT_TRUE(app.Tick(init().initTimer));
  EXPECT_FALSE(app.ended);
  system.clock += 1;
  ASSERT_TRUE(app.Tick(init().initTimer));
  EXPECT_EQ(app.exitProcessCode, engine::kExitPackageUnreadable);
  EXPECT_FALSE(fs.FolderExists("C:\\Temp\\TOLQ"));
  const std::vector<std::string> lines = LogLines("C:\\log.txt");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "Waiting for another setup to end");
  EXPECT_EQ(lines[3], "Another setup still runs: given up waiting");
  // The clock moves only by the two steps above, so the duration equals the limit: 599999 + 1 =
  // 600000 ms.
  EXPECT_EQ(lines[4], "Setup ended: exit code 1, 600000 ms");
}

}  // namespace
}  // namespace wizard_test
