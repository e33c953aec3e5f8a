/*
 * Runs an installation so that it either completes or is put back, then carries out the finish
 * page's actions. RunInstallation settles room, plan and journal before the first change, and only
 * then lets RunSteps work through the files and the optional steps. The steps share the
 * InstallContext, whose runId and filesExisted are filled only while RunSteps runs. A false from a
 * step leads to UndoJournal, which walks the same journal backwards; success drops the journal
 * first and the files set aside after it. RunFinishActions is a separate entry, called later from
 * the finish page.
 */
#include "Main/engine/InstallRun.h"

#include <string>

#include "Main/engine/Engine.h"
#include "extraction/package/PackageFormat.h"
#include "platform/Text.h"

namespace engine {

using namespace std::string_view_literals;

namespace {

using package::IsOn;

// The pauses let a user read each status; with no window (/VERYSILENT)
// nobody reads them, and a deployment waits for nothing.
void Pause(InstallContext& context) {
  if (context.options.mode != UiMode::kVerySilent) context.system.Sleep(kPauseMilliseconds);
}

// A start that fails is only logged, so the remaining finish actions still run.
void Open(InstallContext& context, const std::string& path) {
  LogStart(context.log, path, context.system.ShellOpen(path, ""));
}

}  // namespace

void LogStart(LogSink& log, const std::string& command, bool started) {
  log.Line({started ? "Started: "sv : "Could not start: "sv, command});
}

bool StartCommand(platform::FileSystem& fs, platform::System& system, LogSink& log, const std::string& path,
                  std::string_view parameters) {
  const std::string commandLine = text::Join({path, " ", parameters});
  // The shell gets path and parameters apart, while Execute gets one string: "setup" with "/q" is
  // started as "setup /q". The log shows the joined form in both cases.
  const bool started = fs.FileExists(path) || fs.FolderExists(path) ? system.ShellOpen(path, std::string(parameters))
                                                                    : system.Execute(commandLine);
  LogStart(log, commandLine, started);
  return started;
}

// The box itself gets the trailing backslash too. RunFinishActions joins file names straight onto
// its text, where "C:\App" and "a.exe" would otherwise give "C:\Appa.exe".
std::string InstallFolder(InstallContext& context) {
  const std::string folder = platform::WithTrailingBackslash(context.ui.FolderText());
  context.ui.SetFolderText(folder);
  return folder;
}

// Only tells the user; the caller still has to stop the run itself.
void FailRun(InstallContext& context, const std::string& path) {
  context.ui.ShowMessage(text::Join({"Невозможно создать файл: ", path,
                                     "\r\nПродолжение инсталляции невозможно!\r\n"
                                     "Все изменения, внесённые установкой, будут отменены."}),
                         "Ошибка!"sv, kMessageErrorOk);
}

namespace {

void RemoveTemporaryFiles(InstallContext& context) {
  const package::Package& pkg = context.package;
  for (const char* name : package::kTemporaryFiles) {
    context.fs.RemoveFile(platform::PathIn(pkg.tempDir, name));
  }
  // These two names come from the package header and are joined to tempDir without a separator, so
  // tempDir must already end in a backslash.
  for (const int image : {package::kTopImageFile, package::kLeftImageFile}) {
    context.fs.RemoveFile(text::Join({pkg.tempDir, pkg.Line(image)}));
  }
}

// The steps after the files, each when its header line asks for it.
bool RunSteps(InstallContext& context) {
  if (!InstallFiles(context)) return false;
  // The order must stay that of PlanInstallation's records, because undoing relies on reversing
  // it. The registry step's wrapper yields true whatever happens, so that step cannot stop the
  // run.
  const struct {
    int line;
    std::string_view status;
    bool (*run)(InstallContext& context);
  } steps[] = {
      {package::kWriteRegistry, "Добавление данных в реестр..."sv,
       [](InstallContext& c) { return WriteRegistryEntries(c), true; }},
      {package::kCreateShortcuts, "Создание ярлыков..."sv, CreateShortcuts},
      {package::kRegisterUninstall, "Информация для удаления..."sv, RegisterUninstall},
  };
  for (const auto& step : steps) {
    if (!IsOn(context.package, step.line)) continue;
    context.ui.SetStatusText(step.status);
    if (!step.run(context)) return false;
    Pause(context);
    // This counts after the last step as well: a request to leave then undoes a run whose steps
    // all succeeded.
    if (context.ui.LeaveRequested()) return false;
  }
  return true;
}

}  // namespace

void RunInstallation(InstallContext& context) {
  const package::Package& pkg = context.package;
  InstallUi& ui = context.ui;

  // Let the install page paint before the work starts.
  ui.ProcessMessages();
  Pause(context);
  ui.ProcessMessages();
  // The second round of messages has handled what arrived during the pause, so a request to leave
  // made by then ends the program with nothing to undo.
  if (ui.LeaveRequested()) {
    ui.EndProgram(kExitUserLeft);
    return;
  }

  const std::string installDir = platform::WithTrailingBackslash(ui.FolderText());
  if (!CheckRoom(context, installDir)) {
    ui.EndProgram(kExitInstallFailed);
    return;
  }
  std::string filesExisted;
  // Must come before any change, since it records what each target holds now.
  const Journal journal = PlanInstallation(context, installDir, NewRunId(context), &filesExisted);
  OpenJournal journalFile;
  const std::string journalPath = JournalPath(pkg.tempDir, journal.id);
  if (!journalFile.Write(context.fs, context.registry, journalPath, journal.bytes, context.log)) {
    FailRun(context, journalPath);
    ui.EndProgram(kExitInstallFailed);
    return;
  }
  // From here MoveAside takes effect: with id 0012ab9f, an existing C:\App\a.exe waits as
  // C:\App\a.exe.~0012ab9f, the name under which UndoJournal looks for it.
  context.runId = journal.id;
  context.filesExisted = filesExisted;
  const bool completed = RunSteps(context);
  context.runId = {};
  context.filesExisted = {};

  if (!completed) {
    ui.SetStatusText("Отмена изменений..."sv);
    ui.ProcessMessages();
    const UndoCounts counts =
        UndoJournal(context.fs, context.registry, journal.bytes, context.log, [&ui] { ui.ProcessMessages(); });
    context.log.Line({"Changes undone, ", text::Decimal(counts.failed), " could not be undone"});
    // What could not be undone now is left to the next setup program.
    if (counts.failed == 0) {
      journalFile.Close(context.fs, context.registry);
    } else {
      // Releases only the handle; RecoverUnfinishedRuns finds the journal through its record and
      // cannot read it while it is held open.
      journalFile.Keep();
    }
    RemoveTemporaryFiles(context);
    // Asked after the undo, so a request to leave made while changes were being undone also
    // decides the exit code.
    ui.EndProgram(ui.LeaveRequested() ? kExitUserLeft : kExitInstallFailed);
    return;
  }

  // The run has completed once its record is gone; only then does what
  // waited aside go.
  journalFile.Close(context.fs, context.registry);
  // In the opposite order, a run killed in between would be undone without its old files: Undo
  // takes an existing file with nothing aside as untouched, so new files would stay while the
  // registry went back.
  RemoveAsideFiles(context.fs, journal.bytes);
  ui.SetStatusText("Удаление *.tmp"sv);
  RemoveTemporaryFiles(context);

  ui.SetStatusText("Готово"sv);
  Pause(context);
  ui.NextPage();
}

void RunFinishActions(InstallContext& context) {
  const package::Package& pkg = context.package;
  InstallUi& ui = context.ui;
  platform::System& system = context.system;

  ui.ProcessMessages();
  ui.HideBackground();
  ui.HideWizard();

  // Lines 47 and 52 are appended to InstallDir as they stand.
  const std::string installDir = ui.FolderText();
  static constexpr struct {
    InstallCheck box;
    int line;
  } kOpenAfterwards[] = {{InstallCheck::kRunProgram, package::kProgramFile},
                         {InstallCheck::kViewReadme, package::kReadmeFile}};
  for (const auto& open : kOpenAfterwards) {
    // IsVisible reports the box's own setting, so it still holds although the wizard was hidden
    // above.
    if (ui.IsVisible(open.box) && ui.IsChecked(open.box)) {
      Open(context, text::Join({installDir, pkg.Line(open.line)}));
    }
  }

  if (IsOn(pkg, package::kRunPostInstall)) {
    StartCommand(context.fs, system, context.log, ExpandPathMacros(context, pkg.Line(package::kPostInstallCommand)),
                 pkg.Line(package::kPostInstallParameters));
  }

  if (IsOn(pkg, package::kAskRestart)) {
    // Nobody may be at the screen to answer, or the command line said no.
    if (context.options.noRestart || Unattended(context.options)) {
      context.log.Line({"The package asks for a restart: not done (unattended or /NORESTART)"});
    } else if (ui.ShowMessage("Необходимо перезагрузить компьютер. Сделать это сейчас?"sv,
                              text::Join({"Установка ", pkg.Line(package::kProgramName)}),
                              kMessageRestartQuestion) == kAnswerYes) {
      context.log.Line({"Restarting the computer"});
      // Force is the default: unless the header flag is on, the value is 6 (2 | 4), and programs
      // are closed without being asked, which can lose unsaved work.
      RestartComputer(system, IsOn(pkg, package::kRestartWithoutForce) ? kRestartFlags : kForcedRestartFlags);
    }
  }

  ui.PostWizardClose();
}

// Windows NT refuses a restart to a process without this privilege enabled. A failed step is not
// reported by itself; it shows in EndSession's result.
bool RestartComputer(platform::System& system, uint32_t flags) {
  if (system.IsNtPlatform() && system.OpenProcessToken() && system.LookupShutdownPrivilege()) {
    system.EnableShutdownPrivilege();
  }
  return system.EndSession(flags);
}

}  // namespace engine
