#include "platform/System_win.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/Text_win.h"

namespace platform {
namespace {

class Win32Process : public Process {
 public:
  explicit Win32Process(HANDLE handle) : handle_(handle) {}
  ~Win32Process() override { CloseHandle(handle_); }
  bool WaitForEnd(uint32_t milliseconds) override { return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0; }

 private:
  HANDLE handle_;
};

// CreateProcessW with the program named explicitly (no search, any file
// name extension), the command line starting with its quoted name.
HANDLE StartProcess(const std::string& program, const std::string& arguments, const std::string& folder,
                    bool inheritHandles) {
  const std::wstring application = Wide(program);
  std::wstring command = L"\"" + application + L"\"";
  if (!arguments.empty()) command += L" " + Wide(arguments);
  const std::wstring workingFolder = Wide(folder);
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  ZeroMemory(&process, sizeof process);
  // A program that inherits no handles is another program's (the pre-uninstall
  // program): it gets the system's error mode, not its starter's.
  const DWORD flags = inheritHandles ? 0 : CREATE_DEFAULT_ERROR_MODE;
  if (!CreateProcessW(application.c_str(), &command[0], nullptr, nullptr, inheritHandles, flags, nullptr,
                      folder.empty() ? nullptr : workingFolder.c_str(), &startup, &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

class Win32SystemImpl : public System {
 public:
  ~Win32SystemImpl() override {
    if (token_) CloseHandle(token_);
  }

  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }
  uint32_t Milliseconds() override { return GetTickCount(); }

  LocalTime Now() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
  }

  // The mutex lives in the session's namespace, as the temporary folder it
  // guards belongs to the user. A mutex that cannot be made at all does not
  // hold the installation up.
  bool TakeSetupLock() override {
    if (setupLockHeld_) return true;
    if (!setupLock_) setupLock_ = CreateMutexW(nullptr, FALSE, L"TOLQSetup");
    if (!setupLock_) return true;
    const DWORD result = WaitForSingleObject(setupLock_, 0);
    setupLockHeld_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return setupLockHeld_;
  }

  bool ShellOpen(const std::string& file, const std::string& parameters) override {
    const std::wstring wideParameters = Wide(parameters);
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", Wide(file).c_str(),
                                           parameters.empty() ? nullptr : wideParameters.c_str(), nullptr,
                                           SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
  }

  // WinExec takes only 8-bit text; CreateProcessW with the same command line
  // and show command starts the same program and keeps Cyrillic names intact.
  bool Execute(const std::string& commandLine) override {
    std::wstring command = Wide(commandLine);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
  }

  // Every system that runs this program is of the NT family: it calls only
  // the wide functions, which Windows 9x lacks, and GetVersionEx is
  // deprecated.
  bool IsNtPlatform() override { return true; }

  bool OpenProcessToken() override {
    if (token_) return true;
    return ::OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_) != 0;
  }

  bool LookupShutdownPrivilege() override {
    return LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &shutdownPrivilege_) != 0;
  }

  bool EnableShutdownPrivilege() override {
    TOKEN_PRIVILEGES state;
    state.PrivilegeCount = 1;
    state.Privileges[0].Luid = shutdownPrivilege_;
    state.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    TOKEN_PRIVILEGES previous;
    DWORD returned = 0;
    return AdjustTokenPrivileges(token_, FALSE, &state, sizeof previous, &previous, &returned) != 0;
  }

  bool EndSession(uint32_t flags) override { return ExitWindowsEx(flags, 0) != 0; }

 private:
  HANDLE token_ = nullptr;
  LUID shutdownPrivilege_{};
  HANDLE setupLock_ = nullptr;
  bool setupLockHeld_ = false;
};

class Win32ProcessesImpl : public Processes {
 public:
  std::unique_ptr<Process> Start(const std::string& program, const std::string& arguments,
                                 const std::string& folder) override {
    const HANDLE handle = StartProcess(program, arguments, folder, false);
    if (!handle) return nullptr;
    return std::unique_ptr<Process>(new Win32Process(handle));
  }

  uint32_t ProcessId() override { return GetCurrentProcessId(); }

  std::unique_ptr<Process> FindProcess(uint32_t id) override {
    const HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!handle) return nullptr;
    return std::unique_ptr<Process>(new Win32Process(handle));
  }

  // The channel is an anonymous pipe whose write end alone is inherited;
  // its handle number is the channel's name. The parent closes its own copy
  // of the write end once the program runs, so that the pipe breaks when
  // the program ends without writing.
  bool StartAndAwaitReport(const std::string& program, const std::string& arguments, const std::string& folder,
                           std::unique_ptr<Process>* process, int32_t* code) override {
    process->reset();
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const std::string channel = std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(writeEnd)));
    const HANDLE started = StartProcess(program, arguments + channel, folder, true);
    CloseHandle(writeEnd);
    if (!started) {
      CloseHandle(readEnd);
      return false;
    }
    process->reset(new Win32Process(started));
    unsigned char bytes[4];
    DWORD have = 0;
    while (have < sizeof bytes) {
      DWORD got = 0;
      if (!ReadFile(readEnd, bytes + have, sizeof bytes - have, &got, nullptr) || got == 0) break;
      have += got;
    }
    CloseHandle(readEnd);
    if (have < sizeof bytes) return false;
    *code = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
    return true;
  }

  bool SendReport(const std::string& channel, int32_t code) override {
    uintptr_t number = 0;
    for (const char c : channel) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + uintptr_t(c - '0');
    }
    // Only a pipe is written to: a wrong number on the command line must not
    // reach some other handle of this program.
    const HANDLE pipe = reinterpret_cast<HANDLE>(number);
    if (channel.empty() || GetFileType(pipe) != FILE_TYPE_PIPE) return false;
    const uint32_t value = static_cast<uint32_t>(code);
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    DWORD written = 0;
    const bool sent = WriteFile(pipe, bytes, sizeof bytes, &written, nullptr) && written == sizeof bytes;
    CloseHandle(pipe);
    return sent;
  }

};

}  // namespace

System& Win32System() {
  static Win32SystemImpl system;
  return system;
}

Processes& Win32Processes() {
  static Win32ProcessesImpl processes;
  return processes;
}

}  // namespace platform
