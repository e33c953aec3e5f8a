// The uninstaller as a program: the command line, the hand-over from the
// original to its copy, and the window a user answers.
#include "Uninstall/UninstallWindow.h"
#include "tests/uninstall/UninstallFixture.h"

namespace uninstall_test {
namespace {

using uninstall::kExitDeclined;
using uninstall::kExitIncomplete;
using uninstall::kExitNothingToRemove;
using uninstall::kExitRemoved;
using ui::HeadlessApplication;

// Splits a command line as CommandLineToArgvW does for these arguments.
std::vector<std::string> SplitArguments(const std::string& line) {
  std::vector<std::string> arguments;
  std::string current;
  // `any` tells an empty quoted argument from no argument: "" sets it and yields an empty string,
  // while a run of blanks leaves it false and yields nothing. Quotes are dropped and the blanks
  // between them kept, so /FROM="C:\Program Files\Tool\Uninstall.exe" stays one argument.
  // Backslashes are copied as plain characters, so the lines given here must not contain an
  // escaped quote.
  bool quoted = false, any = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) arguments.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  // The last argument has no blank after it to push it.
  if (any) arguments.push_back(current);
  return arguments;
}

struct OptionCase {
  const char* description;
  const char* line;
  bool silent, verySilent;
  const char* original;
  uint32_t process;
  const char* channel;
};

// Each row lists every field, so an option that disturbs another one fails too. /PID=7x must give
// 0 and not 7: a number with a letter behind it is dropped whole. The last row also shows that a
// dash serves as well as a slash.
const OptionCase kOptions[] = {
    {"none", "", false, false, "", 0, ""},
    {"silent, any case", "/silent", true, false, "", 0, ""},
    {"very silent", "/VERYSILENT", false, true, "", 0, ""},
    {"the copy's part", "/SILENT /FROM=\"C:\\Program Files\\Tool\\Uninstall.exe\" /PID=77 /REPORT=9", true, false,
     "C:\\Program Files\\Tool\\Uninstall.exe", 77, "9"},
    {"a process number that is no number", "/PID=7x", false, false, "", 0, ""},
    {"unknown options and words are passed over", "/LOG=x.txt hello -VerySilent", false, true, "", 0, ""},
};

class OptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTest, ReadsTheCommandLine) {
  const OptionCase& c = GetParam();
  const uninstall::Options options = uninstall::ParseCommandLine(SplitArguments(c.line));
  EXPECT_EQ(options.silent, c.silent) << c.description;
  EXPECT_EQ(options.verySilent, c.verySilent) << c.description;
  EXPECT_EQ(options.original, c.original) << c.description;
  EXPECT_EQ(options.originalProcess, c.process) << c.description;
  EXPECT_EQ(options.reportChannel, c.channel) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, OptionTest, ::testing::ValuesIn(kOptions));

// ---- The original and its copy.

class HandOverTest : public UninstallerTest {
 protected:
  // The base fixture places a file at kCopy for tests that start as the copy. Here the run starts
  // as the installed original, so that file goes and C:\Temp begins empty, which the TempEntries
  // checks depend on.
  HandOverTest() {
    fs.modulePath = kUninstaller;
    fs.RemoveFile(kCopy);
  }
  // The copy's run inside the hand-over, with the arguments the original
  // gave it; its report becomes what the original hears.
  void CopyDoesTheWork() {
    system.handedOver = [this](const std::string& arguments) {
      copyArguments = arguments;
      const std::string original = fs.modulePath;
      // The nested run must see itself as the copy, and the original continues after this
      // callback, so the path is swapped here and restored below. CopyPath works at this point
      // only because the hand-over is recorded before the callback runs.
      fs.modulePath = CopyPath();
      const std::vector<std::string> split = SplitArguments(arguments);
      // No application factory is given, so the nested run can't open a window; use this helper
      // only with /VERYSILENT.
      uninstall::Services services{fs, fs, registry, registry, system, nullptr};
      copyExit = uninstall::RunUninstaller(services, uninstall::ParseCommandLine(split));
      fs.modulePath = original;
      for (const std::string& call : system.calls) {
        // "report 7 " is nine characters long, so "report 7 2" yields 2. Channel 7 is the one
        // named in the arguments the original passes.
        if (call.rfind("report 7 ", 0) == 0) system.report = std::stoi(call.substr(9));
      }
    };
  }
  // The program the original handed over to: "handover PROGRAM | ...".
  std::string CopyPath() const {
    for (const std::string& call : system.calls) {
      // The program starts at index 9 and ends before " | ". In "handover C:\a.exe | x" the
      // separator is at 17, and 17 - 9 = 8 is the length of C:\a.exe. The first hand-over wins, so
      // a test with several runs clears system.calls before each run whose copy it looks up.
      if (call.rfind("handover ", 0) == 0) return call.substr(9, call.find(" | ") - 9);
    }
    return {};
  }
  // What the temporary folder holds.
  std::vector<std::string> TempEntries() {
    std::vector<platform::FolderEntry> entries;
    fs.ListFolder("C:\\Temp", &entries);
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : entries) names.push_back(entry.name);
    return names;
  }
  std::string copyArguments;
  int copyExit = -1;
};

TEST_F(HandOverTest, TheOriginalHandsOverToACopyThatRemovesEverythingAndItself) {
  Install();
  CopyDoesTheWork();
  // With no report preset, the exit code below can only come from what the copy reports through
  // the callback.
  system.report.reset();
  EXPECT_EQ(Run({"/VERYSILENT"}), kExitRemoved);
  // The copy runs from a new folder of its own, named unpredictably.
  const std::string copy = CopyPath();
  const std::string folder = platform::FolderPart(copy);
  // The random part can't be compared, so only its length is: sixteen characters between the dash
  // and the final backslash.
  ASSERT_EQ(folder.size(), std::string("C:\\Temp\\TOLQ-0123456789abcdef\\").size()) << copy;
  EXPECT_EQ(folder.rfind("C:\\Temp\\TOLQ-", 0), 0u) << copy;
  EXPECT_EQ(platform::NamePart(copy), "Uninstall.exe");
  // The user's own option is passed on first, then the three that tell the copy whom it works for.
  EXPECT_EQ(copyArguments, "/VERYSILENT /FROM=\"C:\\Program Files\\Tool\\Uninstall.exe\" /PID=4242 /REPORT=7");
  EXPECT_EQ(system.calls.front(), "handover " + copy + " | " + copyArguments + " | " + folder);
  EXPECT_EQ(copyExit, kExitRemoved);
  EXPECT_FALSE(Exists(kUninstaller));
  EXPECT_FALSE(Exists(kInstallDir));
  EXPECT_TRUE(Exists(copy)) << "the copy still runs; it goes at the restart";
  // The order matters: a folder can only be removed once it is empty, so the copy's file is listed
  // before its folder.
  EXPECT_EQ(fs.removedAtRestart, (std::vector<std::string>{copy, platform::WithoutTrailingBackslash(folder)}));
}

TEST_F(HandOverTest, EachCopyGetsAFolderOfItsOwn) {
  Install();
  std::vector<std::string> folders;
  for (int run = 0; run < 2; ++run) {
    system.calls.clear();
    // No callback is set, so this preset report plays the copy's part. Nothing is removed, and the
    // second run finds the same installation.
    system.report = kExitDeclined;
    EXPECT_EQ(Run({}), kExitDeclined);
    folders.push_back(platform::FolderPart(CopyPath()));
  }
  EXPECT_NE(folders[0], folders[1]);
}

TEST_F(HandOverTest, ACopyThatRemovedNothingIsRemovedByTheOriginal) {
  Install();
  for (const int report : {kExitDeclined, kExitNothingToRemove}) {
    system.calls.clear();
    system.report = report;
    EXPECT_EQ(Run({}), report);
    EXPECT_FALSE(CopyPath().empty());
    // A copy that removed nothing has ended by now, so its file can go at once instead of at the
    // restart.
    EXPECT_EQ(TempEntries(), std::vector<std::string>{}) << "the copy and its folder are gone: " << report;
    EXPECT_EQ(system.calls.back(), "wait 30000") << "the original waits for the copy's end first";
  }
  system.report.reset();  // the copy ended without a word
  // Silence is not taken for success: without a report the original returns kExitIncomplete, yet
  // it still clears away the copy and its folder.
  EXPECT_EQ(Run({}), kExitIncomplete);
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});
}

TEST_F(HandOverTest, WithoutACopyTheOriginalWorksInPlaceAndGoesAtTheRestart) {
  Install();
  system.startSucceeds = false;
  fs.filesInUse.push_back(kUninstaller);  // a running program's file
  // Incomplete although the work was done in place: the running uninstaller and its folder remain
  // until the restart.
  EXPECT_EQ(Run({"/VERYSILENT"}), kExitIncomplete);
  EXPECT_FALSE(Exists(std::string(kInstallDir) + "\\Tool.exe"));
  EXPECT_EQ(TempEntries(), std::vector<std::string>{}) << "the copy that did not start is removed, with its folder";
  EXPECT_EQ(fs.removedAtRestart, (std::vector<std::string>{kUninstaller, kInstallDir}));
}

TEST_F(HandOverTest, WithoutATemporaryFolderThereIsNoCopy) {
  Install();
  // An empty temporary path ends the attempt before any hand-over, whereas the test above gets as
  // far as a failed start. From there both runs end alike.
  fs.tempPath.clear();
  fs.filesInUse.push_back(kUninstaller);
  EXPECT_EQ(Run({"/VERYSILENT"}), kExitIncomplete);
  EXPECT_TRUE(system.calls.empty()) << "no copy is started";
  EXPECT_FALSE(Exists(std::string(kInstallDir) + "\\Tool.exe"));
  EXPECT_EQ(fs.removedAtRestart, (std::vector<std::string>{kUninstaller, kInstallDir}));
}

TEST_F(HandOverTest, NothingToRemoveIsToldWithoutACopy) {
  // Install was not called, so there is no Uninstall.ini and the state is kMissing.
  EXPECT_EQ(Run({}), kExitNothingToRemove);
  EXPECT_TRUE(system.calls.empty()) << "no copy is started";
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, uninstall::kMessageCaption);
  EXPECT_EQ(shown[0].text, uninstall::NothingToRemoveText(uninstall::IniState::kMissing, kInstallDir));
  // Message boxes add up over the runs of one test, so the list is emptied before the next count.
  shown.clear();
  EXPECT_EQ(Run({"/VERYSILENT"}), kExitNothingToRemove);
  EXPECT_TRUE(shown.empty()) << "no message with /VERYSILENT";
  fs.CreateFolders(kInstallDir);
  // This file can be read, but its PP names another folder than the one the uninstaller sits in;
  // the message is then the one for kDamaged.
  WriteFile(kIni, "[Settings]\r\nPP=D:\\Elsewhere\\\r\n");
  // /SILENT still shows this message; only /VERYSILENT suppresses it.
  EXPECT_EQ(Run({"/SILENT"}), kExitNothingToRemove);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, uninstall::NothingToRemoveText(uninstall::IniState::kDamaged, kInstallDir));
}

// ---- The window.

class WindowTest : public UninstallerTest {
 protected:
  WindowTest() { Install(); }
  static ui::HeadlessControl* Button(HeadlessApplication& app, const char* caption) { return app.Find(caption); }
  static std::string TextOf(ui::Control* control) { return control->Text(); }
};

TEST_F(WindowTest, NoLeavesEverythingAsItWas) {
  std::string caption, question;
  // The window exists only while the application runs, so its texts are copied out here and
  // compared after RunCopy returns.
  user = [&](HeadlessApplication& app) {
    caption = app.mainWindow->Text();
    question = TextOf(app.Find(uninstall::QuestionText("Tool")));
    EXPECT_TRUE(app.Click(Button(app, uninstall::kNoCaption)));
  };
  EXPECT_EQ(RunCopy({}), kExitDeclined);
  EXPECT_EQ(caption, "Удаление Tool");
  EXPECT_EQ(titles, std::vector<std::string>{"Удаление Tool"}) << "the taskbar button says it too";
  EXPECT_FALSE(question.empty());
  // Called compares the whole entry: 9 is the channel RunCopy passes, 2 the code reported for a
  // No.
  EXPECT_TRUE(Called("report 9 2"));
  for (const std::string& file : files) EXPECT_TRUE(Exists(file)) << file;
  EXPECT_TRUE(registry.KeyExists(RootKey::kLocalMachine, kUninstallKey));
  EXPECT_TRUE(fs.removedAtRestart.empty());
}

TEST_F(WindowTest, TheCloseBoxOnTheQuestionIsANo) {
  user = [](HeadlessApplication& app) { app.RequestClose(app.mainWindow); };
  EXPECT_EQ(RunCopy({}), kExitDeclined);
  EXPECT_TRUE(Exists(kUninstaller));
}

TEST_F(WindowTest, YesShowsTheProgressThenTheResult) {
  SetSetting("KM", "Спасибо, что были с нами.");
  // Install has already written the file in the constructor, so a changed setting has no effect
  // until it is written again.
  WriteIni();
  std::string finish, note;
  bool doneShown = false;
  int barWidth = 0;
  user = [&](HeadlessApplication& app) {
    EXPECT_EQ(app.mainWindow->defaultButton, Button(app, uninstall::kYesCaption));
    ASSERT_TRUE(app.PressEnter(app.mainWindow)) << "Enter answers Да";
    // An empty report stands for a removal that left nothing behind, which selects the plain
    // success sentence.
    finish = TextOf(app.Find(uninstall::FinishText("Tool", uninstall::RemovalReport{})));
    for (const auto& control : app.controls) {
      if (control->text.find("Спасибо, что были с нами.") != std::string::npos) note = control->text;
      // Handlers run at once, so the removal is over when PressEnter returns. The last rectangle
      // drawn is then the bar's final state, and its right edge is the width reached.
      if (!control->drawn.empty()) barWidth = control->drawn.back().right;
    }
    doneShown = ui::HeadlessApplication::OnScreen(Button(app, uninstall::kDoneCaption));
    // The same key now presses another button, so the default must have moved from Yes to Done.
    EXPECT_TRUE(app.PressEnter(app.mainWindow)) << "Enter is Готово";
  };
  EXPECT_EQ(RunCopy({}), kExitRemoved);
  EXPECT_EQ(finish, "Программа \"Tool\" успешно удалена с Вашего компьютера.");
  EXPECT_EQ(note, "Спасибо, что были с нами.\r\n\r\nДля выхода нажмите кнопку \"Готово\".");
  EXPECT_EQ(barWidth, 456) << "the bar is full at the end";
  EXPECT_TRUE(doneShown);
  EXPECT_FALSE(Exists(kInstallDir));
}

TEST_F(WindowTest, TheResultListsWhatStaysAndWhy) {
  fs.filesInUse.push_back(std::string(kInstallDir) + "\\Tool.exe");
  // With removal at the restart failing as well, the busy file really stays and has to be listed
  // with its reason.
  fs.restartRemovalWorks = false;
  // This test never creates the file, so it is listed because of its recorded path alone, which
  // lies outside the installation folder.
  files.push_back("C:\\WINDOWS\\system.ini");
  WriteIni();
  std::string details;
  user = [&](HeadlessApplication& app) {
    app.Click(Button(app, uninstall::kYesCaption));
    for (const auto& control : app.controls) {
      if (control->text.find("system.ini") != std::string::npos && ui::HeadlessApplication::OnScreen(control)) {
        details = control->text;
      }
    }
    app.Click(Button(app, uninstall::kDoneCaption));
  };
  EXPECT_EQ(RunCopy({}), kExitIncomplete);
  // The outside file is the last record in the ini but comes first here, ahead of the file that
  // was in use.
  EXPECT_EQ(details,
            "C:\\WINDOWS\\system.ini - файл вне папки установки, программа установки его не создавала\r\n"
            "C:\\Program Files\\Tool\\Tool.exe - файл занят другой программой");
}

TEST_F(WindowTest, AFileMarkedForTheRestartIsSaidSo) {
  fs.filesInUse.push_back(std::string(kInstallDir) + "\\Tool.exe");
  std::string finish, note;
  user = [&](HeadlessApplication& app) {
    app.Click(Button(app, uninstall::kYesCaption));
    for (const auto& control : app.controls) {
      // rfind with position 0 only matches at the start, so this picks the sentence that begins
      // with the program's name.
      if (control->text.rfind("Программа \"Tool\"", 0) == 0) finish = control->text;
      if (control->text.find("перезагрузите") != std::string::npos) note = control->text;
    }
    app.Click(Button(app, uninstall::kDoneCaption));
  };
  // Files that wait for the restart still count as incomplete, even though the window says the
  // program is removed.
  EXPECT_EQ(RunCopy({}), kExitIncomplete);
  EXPECT_EQ(finish, "Программа \"Tool\" удалена. Эти элементы будут удалены при перезагрузке компьютера:");
  EXPECT_EQ(note.rfind("Папка C:\\Program Files\\Tool не удалена", 0), std::string::npos)
      << "a folder that goes at the restart is not a kept folder";
  EXPECT_EQ(note.rfind("Чтобы завершить удаление, перезагрузите компьютер.", 0), 0u);
}

TEST_F(WindowTest, TheDataFolderGoesOnlyWhenTheUserTicksIt) {
  const std::string data = "C:\\Users\\U\\AppData\\Tool";
  WriteFile(data + "\\logs\\today.log", "log");
  WriteFile("C:\\Users\\U\\Keep\\precious.txt", "keep");
  // The link sits inside the data folder and points outside it, so a removal that followed links
  // would delete precious.txt.
  ASSERT_EQ(symlink(fs.HostPath("C:\\Users\\U\\Keep").c_str(), fs.HostPath(data + "\\link").c_str()), 0);
  SetSetting("DR", "1");
  SetSetting("FL", data);
  WriteIni();
  // The unticked run comes first because the data must survive it to be there for the ticked one.
  for (const bool tick : {false, true}) {
    std::string label;
    bool offered = false;
    user = [&](HeadlessApplication& app) {
      ui::HeadlessControl* box = app.Find("Удалить также данные и настройки программы:");
      offered = box && ui::HeadlessApplication::OnScreen(box);
      label = app.Find(data) ? app.Find(data)->text : "";
      // The box has to be ticked before Yes, since the click on Yes carries out the removal before
      // it returns.
      if (tick) app.Click(box);
      app.Click(Button(app, uninstall::kYesCaption));
      app.Click(Button(app, uninstall::kDoneCaption));
    };
    if (!tick) {
      EXPECT_EQ(RunCopy({}), kExitRemoved);
      EXPECT_TRUE(offered);
      EXPECT_EQ(label, data);
      EXPECT_TRUE(Exists(data + "\\logs\\today.log")) << "unticked: the data stays";
      // The first run removed the program, so it is installed again. The settings still hold DR
      // and FL, so the folder is offered a second time.
      Install();
      WriteIni();
    } else {
      EXPECT_EQ(RunCopy({}), kExitRemoved);
      EXPECT_FALSE(Exists(data)) << "ticked: the data folder goes";
      EXPECT_EQ(ReadFile("C:\\Users\\U\\Keep\\precious.txt"), "keep") << "a link inside is removed, not followed";
    }
  }
}

TEST_F(WindowTest, SilentShowsOnlyTheProgressAndClosesItself) {
  SetSetting("DR", "1");
  SetSetting("FL", "C:\\Users\\U\\AppData\\Tool");
  WriteIni();
  WriteFile("C:\\Users\\U\\AppData\\Tool\\settings.ini", "x");
  // Starts as true so that the test also fails if the window's user never runs.
  bool questionShown = true;
  // The user presses nothing here, so RunCopy can return only if the window closes by itself.
  user = [&](HeadlessApplication& app) {
    questionShown = ui::HeadlessApplication::OnScreen(Button(app, uninstall::kYesCaption));
  };
  EXPECT_EQ(RunCopy({"/SILENT"}), kExitRemoved);
  // One application was made: /SILENT still has its window, unlike /VERYSILENT.
  EXPECT_EQ(applications, 1);
  EXPECT_FALSE(questionShown);
  EXPECT_FALSE(Exists(kInstallDir));
  EXPECT_TRUE(Exists("C:\\Users\\U\\AppData\\Tool\\settings.ini")) << "without a question the data stays";
}

}  // namespace
}  // namespace uninstall_test
