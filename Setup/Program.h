#pragma once
// The program as a whole: the application object, the platform services and
// the three window objects, which every part of the program reaches through
// one Program; the start-up sequence, the hand-over after the extraction and
// the exit codes.
#include <memory>

#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/ShellLink.h"
#include "platform/System.h"
#include "platform/Ui.h"

namespace setup {

struct SetupProgram;
struct Ground;
struct Wizard;

// Exit codes, with the meanings Inno Setup documents for its own, so that
// deployment scripts read them the same way.
constexpr int kExitCompleted = 0;        // the installation completed
constexpr int kExitPackageUnreadable = 1;  // the package cannot be read
constexpr int kExitUserLeft = 2;         // the user left before the installation completed
// 4 (engine::kExitInstallFailed): the file step failed.

struct Program {
  Program(ui::Application& application, platform::FileSystem& files, platform::Registry& reg,
          platform::ShellLinks& shellLinks, platform::System& sys);
  ~Program();

  ui::Application& app;
  platform::FileSystem& fs;
  platform::Registry& registry;
  platform::ShellLinks& links;
  platform::System& system;

  // Created once by StartProgram, in this order, and kept until the program
  // object is destroyed (after the message loop has returned).
  std::unique_ptr<SetupProgram> setupProgram;
  std::unique_ptr<Ground> ground;
  std::unique_ptr<Wizard> wizard;
};

// Start-up without the loop: the exit code starts as "the user left", then
// the initialization window (visible, its timer running), the background
// window and the wizard window (both hidden) are built.
void StartProgram(Program& program);

// StartProgram, then the message loop; returns the exit code.
int RunProgram(Program& program);

// The last step of a successful extraction: the background window when
// header line 1 asks for it, the initialization window hidden, the wizard in
// front.
void HandOver(Program& program);

}  // namespace setup
