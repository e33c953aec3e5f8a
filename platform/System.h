#pragma once
// Program starts, pauses, the clock, the one-setup-at-a-time lock and the
// computer restart, behind one small interface so that the installation run
// and the finish actions run without Windows.
#include <cstdint>
#include <memory>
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

// A program that runs (or ran); the object holds it, so its number is not
// given to another program while the object lives.
class Process {
 public:
  virtual ~Process() = default;
  // Waits up to `milliseconds` for the program to end; true once it has.
  virtual bool WaitForEnd(uint32_t milliseconds) = 0;
};

// Programs that the uninstaller starts and waits for. A separate interface,
// so that the setup program links none of it.
class Processes {
 public:
  virtual ~Processes() = default;
  // Starts a program file (the name as it is, no search) with `arguments`,
  // in the working folder `folder`, shown normally; null when it cannot start.
  virtual std::unique_ptr<Process> Start(const std::string& program, const std::string& arguments,
                                         const std::string& folder) = 0;
  // The running program's own process number.
  virtual uint32_t ProcessId() = 0;
  // A running program by its number, to wait for its end; null when there
  // is none.
  virtual std::unique_ptr<Process> FindProcess(uint32_t id) = 0;
  // A hand-over from one program to another that reports one number back:
  // makes a channel the started program inherits, starts `program` as Start
  // does with the channel's name (a decimal number) appended to
  // `arguments`, and waits until the program sends a number through
  // SendReport (true, *code set) or ends without one (false). *process
  // receives the started program, null when it could not start.
  virtual bool StartAndAwaitReport(const std::string& program, const std::string& arguments,
                                   const std::string& folder, std::unique_ptr<Process>* process,
                                   int32_t* code) = 0;
  // The started program's half: sends the number through the channel named
  // on its command line. False when there is no such channel.
  virtual bool SendReport(const std::string& channel, int32_t code) = 0;
};

}  // namespace platform
