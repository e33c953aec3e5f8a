#pragma once
// Program starts, pauses, the clock, the one-setup-at-a-time lock and the
// computer restart, behind one small interface so that the installation run
// and the finish actions run without Windows.
#include <cstdint>
#include <string>

namespace platform {

struct LocalTime {
  uint16_t year, month, day, hour, minute, second, millisecond;
};

class System {
 public:
  virtual ~System() = default;

  virtual void Sleep(uint32_t milliseconds) = 0;
  // A millisecond clock (the time since the system started, wrapping every
  // 49.7 days): only the difference of two readings means something.
  virtual uint32_t Milliseconds() = 0;
  // The local date and time.
  virtual LocalTime Now() = 0;
  // Takes the lock that lets one setup program at a time use the shared
  // temporary folder (the named mutex "TOLQSetup"), without waiting. True
  // when this process holds it, also when its last holder ended without
  // letting go; it is held until the process ends.
  virtual bool TakeSetupLock() = 0;

  // Opens a program, document or folder with the shell's "open" verb, shown
  // normally, no owner window and no working folder. Empty `parameters`
  // passes none.
  virtual bool ShellOpen(const std::string& file, const std::string& parameters) = 0;
  // Starts a command line (program name, then its arguments), shown
  // normally; the search rules are those of starting a program by name.
  virtual bool Execute(const std::string& commandLine) = 0;

  // True on the Windows NT family, where a restart needs the shutdown
  // privilege enabled first.
  virtual bool IsNtPlatform() = 0;
  // The privilege steps of a restart, called in this order. The token is
  // kept by the implementation from OpenProcessToken until the restart.
  virtual bool OpenProcessToken() = 0;         // adjust-privileges and query access
  virtual bool LookupShutdownPrivilege() = 0;  // "SeShutdownPrivilege"
  virtual bool EnableShutdownPrivilege() = 0;  // AdjustTokenPrivileges
  // Ends the session (ExitWindowsEx with `flags`); true when it was accepted.
  virtual bool EndSession(uint32_t flags) = 0;
};

}  // namespace platform
