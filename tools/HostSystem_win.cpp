// The package writer's system on Windows: the wide functions only. The
// writer's text is UTF-8; it becomes UTF-16 at each call here, so that
// Cyrillic (and every other) file name works on any system, whatever its
// ANSI code page.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>

#include "tools/HostSystem.h"

namespace packwriter::host {
namespace {

// Malformed UTF-8 (which a manifest may hold) becomes U+FFFD, never an
// exception.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
  return wide;
}

std::string Narrow(const wchar_t* wide, size_t units) {
  if (units == 0) return std::string();
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::string Narrow(const std::wstring& wide) { return Narrow(wide.data(), wide.size()); }

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? Narrow(text, length) : std::string();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(code) : message;
}

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

HANDLE StandardHandle(Stream stream) {
  return GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle, DWORD* mode) { return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, mode); }

void (*gCleanup)() = nullptr;

// Ends the program as the system's own handler does, with the exit code of
// a program ended by Ctrl+C; never 0, which would say the work was done.
BOOL WINAPI OnControl(DWORD) {
  if (gCleanup) gCleanup();
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

// "The create operation stopped after reaching a symbolic link" (winerror.h
// of newer SDKs).
constexpr DWORD kStoppedOnSymlink = 681;

// ReadFile and WriteFile take at most 4 GiB - 1 bytes at once.
constexpr size_t kLargestCall = 1u << 30;

}  // namespace

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(Wide(utf8)); }
std::string TextOf(const std::filesystem::path& path) { return Narrow(path.native()); }
std::string GenericTextOf(const std::filesystem::path& path) {
  std::string text = TextOf(path);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

std::string LastErrorText() { return SystemMessage(GetLastError()); }

std::string ErrorText(const std::error_code& code) {
  // The library's own text of a system error is in the ANSI code page.
  if (code.category() == std::system_category()) return SystemMessage(static_cast<DWORD>(code.value()));
  return code.message();
}

OpenFile::~OpenFile() { Close(); }

bool OpenFile::OpenForReading(const std::string& path) {
  Close();
  path_ = path;
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  handle_ = reinterpret_cast<intptr_t>(handle);
  return IsOpen();
}

bool OpenFile::CreateForWriting(const std::string& path) {
  Close();
  path_ = path;
  // The link itself is opened, not what it points to, and then refused.
  const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(handle, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(handle);
    SetLastError(kStoppedOnSymlink);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(handle);
  return true;
}

bool OpenFile::CreateUnique(const std::string& beside, const char* suffix) {
  Close();
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  uint64_t state = static_cast<uint64_t>(counter.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = beside + suffix + ".";
    for (int i = 0; i < 6; ++i) {
      // A step of splitmix64: well mixed, and enough for names no one guesses by chance.
      state += 0x9E3779B97F4A7C15ull;
      uint64_t mixed = (state ^ (state >> 30)) * 0xBF58476D1CE4E5B9ull;
      mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
      path_ += kLetters[(mixed ^ (mixed >> 31)) % (sizeof kLetters - 1)];
    }
    // Others may delete it: an interruption removes it while it is open.
    const HANDLE handle = CreateFileW(Wide(path_).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<intptr_t>(handle);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool OpenFile::IsRegularFile() {
  BY_HANDLE_FILE_INFORMATION information;
  return GetFileType(Handle(handle_)) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(Handle(handle_), &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool OpenFile::Read(void* buffer, size_t size, size_t* done) {
  *done = 0;
  while (*done < size) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(size - *done < kLargestCall ? size - *done : kLargestCall);
    if (!ReadFile(Handle(handle_), static_cast<char*>(buffer) + *done, want, &got, nullptr)) return false;
    if (got == 0) break;
    *done += got;
  }
  return true;
}

bool OpenFile::Write(const void* data, size_t size) {
  const char* in = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(size < kLargestCall ? size : kLargestCall);
    if (!WriteFile(Handle(handle_), in, want, &written, nullptr)) return false;
    in += written;
    size -= written;
  }
  return true;
}

bool OpenFile::Seek(uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN) != 0;
}

bool OpenFile::Size(uint64_t* size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(Handle(handle_), &value)) return false;
  *size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

void OpenFile::MakeRunnable() {}

bool OpenFile::Close() {
  if (!IsOpen()) return true;
  const bool ok = CloseHandle(Handle(handle_)) != 0;
  handle_ = -1;
  return ok;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void RemoveFileNow(const char* path) {
  // A fixed buffer: the handler runs while the writer's own thread may hold
  // the heap.
  static wchar_t wide[32768];
  if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, static_cast<int>(sizeof wide / sizeof wide[0])) > 0) {
    DeleteFileW(wide);
  }
}

void OnInterruption(void (*cleanup)()) {
  gCleanup = cleanup;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

FILE* OpenStream(const std::string& path) { return _wfopen(Wide(path).c_str(), L"rb"); }

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    if (length < path.size()) return Narrow(path.data(), length);
    path.resize(path.size() * 2);
  }
}

bool EnvironmentValue(const char* name, std::string* value) {
  const std::wstring wideName = Wide(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return false;
  std::wstring wide(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), wide.data(), size);
  if (length >= size) return false;
  *value = Narrow(wide.data(), length);
  return true;
}

// The narrow argv that the C runtime makes is in the ANSI code page, which
// loses every character outside it: the wide command line is split again.
std::vector<std::string> Arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide && i < count; ++i) arguments.push_back(Narrow(wide[i], std::wcslen(wide[i])));
  if (wide) LocalFree(wide);
  return arguments;
}

bool IsTerminal(Stream stream) {
  DWORD mode;
  return IsConsole(StandardHandle(stream), &mode);
}

void Print(Stream stream, const std::string& text) {
  FILE* file = stream == Stream::kOut ? stdout : stderr;
  const HANDLE handle = StandardHandle(stream);
  DWORD mode;
  if (!IsConsole(handle, &mode)) {
    std::fwrite(text.data(), 1, text.size(), file);
    return;
  }
  // A console takes UTF-16, whatever its code page.
  std::fflush(file);
  const std::wstring wide = Wide(text);
  constexpr size_t kPiece = 8192;
  for (size_t at = 0; at < wide.size();) {
    size_t length = wide.size() - at < kPiece ? wide.size() - at : kPiece;
    // A surrogate pair stays in one piece.
    if (at + length < wide.size() && IS_HIGH_SURROGATE(wide[at + length - 1])) --length;
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(length), &written, nullptr) || written == 0) {
      return;
    }
    at += written;
  }
}

std::string LineEraser(Stream stream) {
  // Consoles that understand terminal sequences (Windows 10 and later) clear
  // the line with one; older ones are overwritten with blanks.
  const HANDLE handle = StandardHandle(stream);
  DWORD mode;
  if (IsConsole(handle, &mode) &&
      ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
       SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))) {
    return "\r\033[K";
  }
  return "\r" + std::string(79, ' ') + "\r";
}

namespace {

// One argument as CommandLineToArgvW and the C runtime split it back:
// quoted when it holds a blank, a tab or a quotation mark; backslashes
// doubled only before a quotation mark.
void AppendArgument(const std::wstring& argument, std::wstring* line) {
  if (!line->empty()) *line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    *line += argument;
    return;
  }
  *line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line->append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    *line += c;
  }
  line->append(2 * backslashes, L'\\');
  *line += L'"';
}

}  // namespace

bool RunProgram(const std::vector<std::string>& arguments, std::string* output, int* exitCode) {
  output->clear();
  if (arguments.empty()) return false;
  std::wstring line;
  for (const std::string& argument : arguments) AppendArgument(Wide(argument), &line);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    *output = LastErrorText();
    return false;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  // Nothing to read: a tool that would ask for a password fails instead of waiting.
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process = {};
  // No application name: the system finds the program as a command line's
  // first word, on the PATH and with .exe added.
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &process);
  const std::string why = started ? std::string() : LastErrorText();
  CloseHandle(writeEnd);
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (!started) {
    CloseHandle(readEnd);
    *output = why;
    return false;
  }
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) output->append(buffer, got);
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  *exitCode = static_cast<int>(code);
  return true;
}

}  // namespace packwriter::host
