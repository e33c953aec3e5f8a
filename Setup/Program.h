#pragma once
// The program as a whole: the application object, the platform services,
// the shared state and the three windows. This is the one place that knows
// every window: it builds them, hands each the shared state, and wires their
// events to each other (the extraction's steps, the hand-over, the backdrop's
// click, the two close questions). The windows never reach each other.
#include <cstdint>
#include <memory>
#include <string>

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

  // Another setup holds the setup lock: since when (Milliseconds), while waiting.
  bool waitingForLock = false;
  uint32_t waitStart = 0;
};

// How long an unattended setup waits for another one to end before it gives
// up (exit code 1); the wizard waits as long as it takes.
constexpr uint32_t kMostUnattendedWaitMilliseconds = 10 * 60 * 1000;
inline constexpr std::string_view kWaitingStatus = "Ожидание завершения другой установки...";
inline constexpr std::string_view kRecoveryStatus = "Отмена незавершённой установки...";

// Reads the command line into the shared state's options, opens the log
// when /LOG asks for it and logs the start. True to go on; false to end at
// once with *exitCode: 0 after the option list (/? or /HELP), 1 after a bad
// option (the list below a line naming it). Either box is shown only where
// the options let boxes show; the log has the bad option in any case.
bool ReadCommandLine(Program& program, const std::string& commandLine, int* exitCode);

// Start-up without the loop: the exit code starts as "the user left", then
// the initialization window (visible, its timer running; hidden in the very
// silent mode), the background window and the wizard window (both hidden)
// are built and wired.
void StartProgram(Program& program);

// ReadCommandLine, StartProgram, then the message loop; logs the end and
// returns the exit code.
int RunProgram(Program& program, const std::string& commandLine);

// The initialization timer's tick: takes the setup lock, undoes what a
// killed installation left (saying so on the oval window) and runs the
// extraction; while another setup holds the lock, says so on the oval
// window and tries again at the next tick (unattended, up to
// kMostUnattendedWaitMilliseconds, then ends with exit code 1).
void InitTick(Program& program);

// The last step of a successful extraction: the background window when
// header line 1 asks for it, the initialization window hidden, the wizard in
// front. Unattended: the initialization window hidden, and the installation
// runs without the wizard's pages.
void HandOver(Program& program);

}  // namespace setup
