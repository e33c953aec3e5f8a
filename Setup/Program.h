#pragma once
// The program as a whole: the application object, the platform services,
// the shared state and the three windows. This is the one place that knows
// every window: it builds them, hands each the shared state, and wires their
// events to each other (the extraction's steps, the hand-over, the backdrop's
// click, the two close questions). The windows never reach each other.
#include <memory>

#include "Main/engine/SetupState.h"
#include "platform/Services.h"
#include "platform/Ui.h"

namespace setup {

struct SetupProgram;
struct Ground;
struct Wizard;

struct Program {
  Program(ui::Application& application, platform::FileSystem& files, platform::Registry& reg,
          platform::ShellLinks& shellLinks, platform::System& sys);
  ~Program();

  ui::Application& app;
  platform::Services services;
  engine::SetupState state;

  // Created once by StartProgram, in this order, and kept until the program
  // object is destroyed (after the message loop has returned).
  std::unique_ptr<SetupProgram> setupProgram;
  std::unique_ptr<Ground> ground;
  std::unique_ptr<Wizard> wizard;
};

// Start-up without the loop: the exit code starts as "the user left", then
// the initialization window (visible, its timer running), the background
// window and the wizard window (both hidden) are built and wired.
void StartProgram(Program& program);

// StartProgram, then the message loop; returns the exit code.
int RunProgram(Program& program);

// The last step of a successful extraction: the background window when
// header line 1 asks for it, the initialization window hidden, the wizard in
// front.
void HandOver(Program& program);

}  // namespace setup
