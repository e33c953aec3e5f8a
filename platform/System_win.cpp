#include "platform/System_win.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/Text_win.h"

namespace platform {
namespace {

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

}  // namespace

System& Win32System() {
  static Win32SystemImpl system;
  return system;
}

}  // namespace platform
