// The uninstaller's program starts and waits: a part of its own, so that the
// setup program carries neither the code nor the functions it imports.
#include <windows.h>

#include <string>

#include "platform/System_win.h"
#include "platform/Text_win.h"

namespace platform {
namespace {

class Win32Process : public Process {
 public:
  explicit Win32Process(HANDLE handle) : handle_(handle) {}
  ~Win32Process() override { CloseHandle(handle_); }
  bool WaitForEnd(uint32_t milliseconds) override {
    return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
  }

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

Processes& Win32Processes() {
  static Win32ProcessesImpl processes;
  return processes;
}

}  // namespace platform
