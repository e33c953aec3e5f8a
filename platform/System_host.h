#pragma once
// A recording System for tests: program starts and restart steps are
// appended to `calls` as one line of text each, pauses to `sleeps`; each
// privilege step can be made to fail. The clock is a fake: each reading
// gives `clock` and then moves it on by `clockStep`; pauses move it on too,
// and a test may set it. The setup lock is free unless a test says another
// setup holds it.
#include <string>
#include <vector>

#include "platform/System.h"

namespace platform {

class RecordingSystem : public System {
 public:
  void Sleep(uint32_t milliseconds) override;
  uint32_t Milliseconds() override;
  LocalTime Now() override { return now; }
  bool TakeSetupLock() override;
  bool ShellOpen(const std::string& file, const std::string& parameters) override;
  bool Execute(const std::string& commandLine) override;
  bool IsNtPlatform() override { return nt; }
  bool OpenProcessToken() override;
  bool LookupShutdownPrivilege() override;
  bool EnableShutdownPrivilege() override;
  bool EndSession(uint32_t flags) override;

  // "open <file> | <parameters>", "exec <command line>", "token", "lookup",
  // "enable", "exit <flags>".
  std::vector<std::string> calls;
  std::vector<uint32_t> sleeps;  // milliseconds of each pause
  uint32_t clock = 1000;
  uint32_t clockStep = 0;
  bool nt = true;
  bool tokenSucceeds = true;
  bool lookupSucceeds = true;
  bool exitSucceeds = true;
  LocalTime now{2024, 5, 17, 9, 30, 15, 250};
  bool lockHeldElsewhere = false;  // another setup holds the lock
  int lockTries = 0;
};

}  // namespace platform
