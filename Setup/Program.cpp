#include "Setup/Program.h"

#include "FonSetup/Ground.h"
#include "Main/Wizard.h"
#include "extraction/InitWindow.h"
#include "extraction/PackageFormat.h"

namespace setup {

Program::Program(ui::Application& application, platform::FileSystem& files, platform::Registry& reg,
                 platform::ShellLinks& shellLinks, platform::System& sys)
    : app(application), fs(files), registry(reg), links(shellLinks), system(sys) {}

Program::~Program() = default;

void StartProgram(Program& program) {
  // Every way out before the installation has completed reports that the
  // user left; the finish page sets 0, failures end the process with their own.
  program.app.SetExitCode(kExitUserLeft);
  program.setupProgram = CreateSetupProgram(program);
  program.ground = CreateBackgroundWindow(program);
  program.wizard = CreateWizardWindow(program);
}

int RunProgram(Program& program) {
  StartProgram(program);
  return program.app.Run();
}

void HandOver(Program& program) {
  const package::Package& pkg = program.setupProgram->package;
  if (package::IsOn(pkg.Line(package::kShowBackground))) {
    program.ground->window->ShowMaximized();
    ApplyBackgroundSettings(*program.ground, pkg);
    program.setupProgram->window->Hide();
    program.ground->window->ShowInFront();
  } else {
    program.setupProgram->window->Hide();
  }
  program.wizard->window->ShowInFront();
}

}  // namespace setup
