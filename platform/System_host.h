#pragma once
// A recording System for tests: program starts and restart steps are
// appended to `calls` as one line of text each, pauses to `sleeps`; each
// privilege step can be made to fail. The clock is a fake: each reading
// gives `clock` and then moves it on by `clockStep`; pauses move it on too,
// and a test may set it. The setup lock is free unless a test says another
// setup holds it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/System.h"

namespace platform {

class RecordingSystem : public System, public Processes {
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
  std::unique_ptr<Process> Start(const std::string& program, const std::string& arguments,
                                 const std::string& folder) override;
  uint32_t ProcessId() override { return processId; }
  std::unique_ptr<Process> FindProcess(uint32_t id) override;
  bool StartAndAwaitReport(const std::string& program, const std::string& arguments, const std::string& folder,
                           std::unique_ptr<Process>* process, int32_t* code) override;
  bool SendReport(const std::string& channel, int32_t code) override;

  // "open <file> | <parameters>", "exec <command line>", "token", "lookup",
  // "enable", "exit <flags>", "start <program> | <arguments> | <folder>",
  // "find <id>", "handover <program> | <arguments>7 | <folder>" (the
  // channel is 7), "report <channel> <code>", "wait <milliseconds>" (a
  // process waited for).
  std::vector<std::string> calls;
  std::vector<uint32_t> sleeps;  // milliseconds of each pause
  uint32_t clock = 1000;
  uint32_t clockStep = 0;
  bool nt = true;
  bool tokenSucceeds = true;
  bool lookupSucceeds = true;
  bool exitSucceeds = true;

  bool startSucceeds = true;  // Start and StartAndAwaitReport start their program
  uint32_t processId = 4242;
  bool processFound = true;  // FindProcess finds the program
  // Waits a process answers "still running" before it ends.
  int runningWaits = 0;
  // What the handed-over program reports; nullopt: it ends without a word.
  std::optional<int32_t> report = 0;
  // Runs in place of the started program of a hand-over (for example the
  // copy's own work in a test), before its report is returned.
  std::function<void(const std::string& arguments)> handedOver;
  LocalTime now{2024, 5, 17, 9, 30, 15, 250};
  bool lockHeldElsewhere = false;  // another setup holds the lock
  int lockTries = 0;
};

}  // namespace platform
