/*
 * Plays the system and its processes from settings a test makes beforehand: a call is noted first
 * and then answered from the matching field, so failed attempts show up in `calls` too. Processes
 * handed out write their waits into the same list, which keeps starts and waits in one order.
 */
#include "platform/System_host.h"

namespace platform {
namespace {

class RecordedProcess : public Process {
 public:
  // The count is copied, so each process runs down its own and a later change of `runningWaits`
  // affects only processes made after it. With 2, WaitForEnd answers false, false, then true.
  explicit RecordedProcess(RecordingSystem& system) : system_(system), runningWaits_(system.runningWaits) {}
  bool WaitForEnd(uint32_t milliseconds) override {
    system_.calls.push_back("wait " + std::to_string(milliseconds));
    if (runningWaits_ == 0) return true;
    --runningWaits_;
    return false;
  }

 private:
  // A process must not outlive the system that made it, since waits are written there.
  RecordingSystem& system_;
  int runningWaits_;
};

}  // namespace

void RecordingSystem::Sleep(uint32_t milliseconds) {
  sleeps.push_back(milliseconds);
  clock += milliseconds;
}

bool RecordingSystem::TakeSetupLock() {
  ++lockTries;
  return !lockHeldElsewhere;
}

uint32_t RecordingSystem::Milliseconds() {
  const uint32_t now = clock;
  // With `clock` 1000 and `clockStep` 5, two readings give 1000 and 1005.
  clock += clockStep;
  return now;
}

bool RecordingSystem::ShellOpen(const std::string& file, const std::string& parameters) {
  calls.push_back("open " + file + " | " + parameters);
  return true;
}

bool RecordingSystem::Execute(const std::string& commandLine) {
  calls.push_back("exec " + commandLine);
  return true;
}

bool RecordingSystem::OpenProcessToken() {
  calls.push_back("token");
  return tokenSucceeds;
}

bool RecordingSystem::LookupShutdownPrivilege() {
  calls.push_back("lookup");
  return lookupSucceeds;
}

bool RecordingSystem::EnableShutdownPrivilege() {
  calls.push_back("enable");
  return true;
}

bool RecordingSystem::EndSession(uint32_t flags) {
  calls.push_back("exit " + std::to_string(flags));
  return exitSucceeds;
}

std::unique_ptr<Process> RecordingSystem::Start(const std::string& program, const std::string& arguments,
                                                const std::string& folder) {
  calls.push_back("start " + program + " | " + arguments + " | " + folder);
  if (!startSucceeds) return nullptr;
  return std::make_unique<RecordedProcess>(*this);
}

std::unique_ptr<Process> RecordingSystem::FindProcess(uint32_t id) {
  calls.push_back("find " + std::to_string(id));
  if (!processFound) return nullptr;
  return std::make_unique<RecordedProcess>(*this);
}

bool RecordingSystem::StartAndAwaitReport(const std::string& program, const std::string& arguments,
                                          const std::string& folder, std::unique_ptr<Process>* process,
                                          int32_t* code) {
  calls.push_back("handover " + program + " | " + arguments + "7 | " + folder);
  // Cleared first, so a failed start leaves the caller with null and not an earlier process.
  process->reset();
  if (!startSucceeds) return false;
  if (handedOver) handedOver(arguments + "7");
  *process = std::make_unique<RecordedProcess>(*this);
  // `report` is read after `handedOver` has run, so the callback can still set it. Without a
  // report the caller gets the process, but `*code` stays untouched.
  if (!report) return false;
  *code = *report;
  return true;
}

bool RecordingSystem::SendReport(const std::string& channel, int32_t code) {
  calls.push_back("report " + channel + " " + std::to_string(code));
  return true;
}

}  // namespace platform
