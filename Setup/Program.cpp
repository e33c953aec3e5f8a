#include "Setup/Program.h"

#include "FonSetup/Ground.h"
#include "Main/wizard/Pages.h"
#include "Main/wizard/Wizard.h"
#include "extraction/Extraction.h"
#include "extraction/InitWindow.h"
#include "extraction/package/PackageFormat.h"

namespace setup {
namespace {

// Closing the wizard or the backdrop is leaving the installation. Until it
// has finished the window asks its own question first; a Yes (or a finished
// installation) closes the main window, which ends the program.
bool ConfirmLeave(Program& p, ui::Window* window, const char* question, const char* title) {
  if (!p.state.installationFinished &&
      p.app.ShowMessageBox(window, question, title, ui::kMbYesNo | ui::kMbIconInformation) != ui::kIdYes) {
    return false;
  }
  p.setupProgram->window->PostClose();
  return true;
}

void Wire(Program& p) {
  SetupProgram& init = *p.setupProgram;
  Ground& ground = *p.ground;
  Wizard& wizard = *p.wizard;

  init.initTimer->OnTick([&p] {
    ExtractionSteps steps;
    steps.textRead = [&p] { PrepareWizard(*p.wizard); };
    steps.imagesUnpacked = [&p] { LoadWizardImages(*p.wizard); };
    steps.done = [&p] { HandOver(p); };
    RunExtraction(p.state.package, *p.setupProgram, p.services, steps);
  });
  ground.onActivated = [&wizard] { wizard.window->ShowInFront(); };
  ground.window->OnClose(
      [&p, &ground] { return ConfirmLeave(p, ground.window, kBackgroundLeaveQuestion, kLeaveQuestionTitle); });
  wizard.onHideBackground = [&ground] { ground.window->Hide(); };
  wizard.window->OnClose(
      [&p, &wizard] { return ConfirmLeave(p, wizard.window, kWizardLeaveQuestion, kWizardLeaveTitle); });
}

}  // namespace

Program::Program(ui::Application& application, platform::FileSystem& files, platform::Registry& reg,
                 platform::ShellLinks& shellLinks, platform::System& sys)
    : app(application), services{files, reg, shellLinks, sys} {}

Program::~Program() = default;

void StartProgram(Program& program) {
  // Every way out before the installation has completed reports that the
  // user left; the finish page sets 0, failures end the process with their own.
  program.app.SetExitCode(engine::kExitUserLeft);
  program.setupProgram = CreateSetupProgram(program.app);
  program.ground = CreateBackgroundWindow(program.app, program.state);
  program.wizard = CreateWizardWindow(program.app, program.services, program.state);
  Wire(program);
}

int RunProgram(Program& program) {
  StartProgram(program);
  return program.app.Run();
}

void HandOver(Program& program) {
  if (package::IsOn(program.state.package.Line(package::kShowBackground))) {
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
