#include "Setup/Program.h"

#include "FonSetup/Ground.h"
#include "Main/wizard/Pages.h"
#include "Main/wizard/Wizard.h"
#include "Main/engine/Journal.h"
#include "Setup/CommandLine.h"
#include "extraction/Extraction.h"
#include "extraction/InitWindow.h"
#include "extraction/package/PackageFormat.h"
#include "platform/Text.h"

namespace setup {
namespace {

// Closing the wizard or the backdrop is leaving the installation. Until it
// has finished the window asks its own question first; a Yes (or a finished
// installation) closes the main window, which ends the program. While the
// installation runs, a Yes asks it to stop: it undoes what it has done and
// ends the program itself. The question and its title are the same for
// both windows but for the spelling of one word, `installationWord`.
bool ConfirmLeave(Program& p, ui::Window* window, const char* installationWord) {
  if (!p.state.installationFinished) {
    const std::string title = text::Join({"Прервать ", std::string_view(installationWord)});
    const std::string question = text::Join(
        {"Инсталляция не завершена. Если Вы выйдете, программа не будет\r\nинсталлирована.\r\n\r\n"
         "Вы можете завершить ",
         std::string_view(installationWord), " позже.\r\n\r\nВыйти?"});
    const uint32_t style = ui::kMbYesNo | ui::kMbIconInformation;
    const int answer = p.state.ReportMessage(question, title)
                           ? p.app.ShowMessageBox(window, question, title, style)
                           : engine::DefaultAnswer(style);
    if (answer != ui::kIdYes) return false;
    if (p.state.installing) {
      p.state.leaveRequested = true;
      return false;
    }
  }
  p.setupProgram->window->PostClose();
  return true;
}

void Wire(Program& p) {
  Ground& ground = *p.ground;
  Wizard& wizard = *p.wizard;

  p.setupProgram->initTimer->OnTick([&p] { InitTick(p); });
  ground.onActivated = [&wizard] { wizard.window->ShowInFront(); };
  ground.window->OnClose(
      [&p, &ground] { return ConfirmLeave(p, ground.window, kBackgroundLeaveWord); });
  wizard.onHideBackground = [&ground] { ground.window->Hide(); };
  wizard.window->OnClose(
      [&p, &wizard] { return ConfirmLeave(p, wizard.window, kWizardLeaveWord); });
}

// Ends the program before the loop has started.
bool EndAtOnce(Program& p, const std::string& text, int code, int* exitCode) {
  if (engine::ShowsMessageBoxes(p.state.options)) {
    p.app.ShowMessageBox(nullptr, text, kCommandLineCaption,
                         code == 0 ? ui::kMbIconInformation : ui::kMbOk | ui::kMbIconError);
  }
  *exitCode = code;
  return false;
}

}  // namespace

Program::Program(ui::Application& application, platform::FileSystem& files, platform::Registry& reg,
                 platform::ShellLinks& shellLinks, platform::System& sys)
    : app(application), services{files, reg, shellLinks, sys} {}

Program::~Program() = default;

bool ReadCommandLine(Program& p, const std::string& commandLine, int* exitCode) {
  engine::Options& options = p.state.options;
  std::string bad;
  const bool understood = ParseCommandLine(commandLine, &options, &bad);
  platform::FileSystem& fs = p.services.fs;
  if (options.log) p.state.log.Open(fs, p.services.system, options.logFile, fs.TempPath());
  p.state.log.Line({"Setup started: ", commandLine});
  p.state.log.Line({DescribeOptions(options)});
  if (!understood) {
    p.state.log.Line({"Bad option: ", bad});
    return EndAtOnce(p, text::Join({kBadOptionLine, bad, "\r\n\r\n", kOptionList}), engine::kExitPackageUnreadable,
                     exitCode);
  }
  if (options.help) return EndAtOnce(p, kOptionList, engine::kExitCompleted, exitCode);
  return true;
}

void StartProgram(Program& program) {
  // Every way out before the installation has completed reports that the
  // user left; the finish page sets 0, failures end the process with their own.
  program.app.SetExitCode(engine::kExitUserLeft);
  program.setupProgram = CreateSetupProgram(program.app);
  if (program.state.options.mode == engine::UiMode::kVerySilent) program.setupProgram->window->Hide();
  program.ground = CreateBackgroundWindow(program.app, program.state);
  program.wizard = CreateWizardWindow(program.app, program.services, program.state);
  Wire(program);
}

int RunProgram(Program& program, const std::string& commandLine) {
  int exitCode = engine::kExitCompleted;
  if (ReadCommandLine(program, commandLine, &exitCode)) {
    StartProgram(program);
    exitCode = program.app.Run();
  }
  program.state.log.End(exitCode);
  return exitCode;
}

void InitTick(Program& p) {
  platform::System& system = p.services.system;
  // The lock comes before anything touches the shared temporary folder.
  if (!system.TakeSetupLock()) {
    if (!p.waitingForLock) {
      p.waitingForLock = true;
      p.waitStart = system.Milliseconds();
      p.state.log.Line({"Waiting for another setup to end"});
      ShowStatus(*p.setupProgram, kWaitingStatus);
    } else if (engine::Unattended(p.state.options) &&
               system.Milliseconds() - p.waitStart >= kMostUnattendedWaitMilliseconds) {
      p.state.log.Line({"Another setup still runs: given up waiting"});
      p.state.log.End(engine::kExitPackageUnreadable);
      p.app.ExitProcess(engine::kExitPackageUnreadable);
    }
    return;
  }
  // A setup program that was killed, or lost its power, part way through
  // its installation left a journal: its changes are undone first.
  p.setupProgram->initTimer->SetEnabled(false);
  engine::RecoverUnfinishedRuns(p.services.fs, p.services.registry, p.state.log,
                                [&p] { ShowStatus(*p.setupProgram, kRecoveryStatus); });
  ExtractionSteps steps;
  steps.textRead = [&p] { PrepareWizard(*p.wizard); };
  steps.imagesUnpacked = [&p] { LoadWizardImages(*p.wizard); };
  steps.done = [&p] { HandOver(p); };
  RunExtraction(p.state, *p.setupProgram, p.services, steps);
}

void HandOver(Program& program) {
  if (engine::Unattended(program.state.options)) {
    program.setupProgram->window->Hide();
    StartUnattendedInstall(*program.wizard);
    return;
  }
  if (package::IsOn(program.state.package, package::kShowBackground)) {
    program.ground->window->ShowMaximized();
    ApplyBackgroundSettings(*program.ground);
    program.setupProgram->window->Hide();
    program.ground->window->ShowInFront();
  } else {
    program.setupProgram->window->Hide();
  }
  program.wizard->window->ShowInFront();
}

}  // namespace setup
