#include "platform/System_host.h"

namespace platform {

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

}  // namespace platform
