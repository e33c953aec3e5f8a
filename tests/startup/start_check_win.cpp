// Started by tests/startup/start_check.sh under Wine with a known command
// line: prints what the program's own start-up (platform/Start_win.cpp) handed
// to wWinMain, one "name=value" line each in UTF-8, and returns 7, which must
// become the exit code.
#include <windows.h>

#include <string>

namespace {

int constructed = 0;
struct Marker {
  Marker() { constructed = 42; }
} marker;

std::string Utf8(const wchar_t* text) {
  char buffer[1024];
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  return length > 0 ? std::string(buffer, size_t(length - 1)) : std::string("<too long>");
}

void Print(const std::string& name, const std::string& value) {
  const std::string line = name + "=" + value + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), DWORD(line.size()), &written, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
  Print("constructor", std::to_string(constructed));
  Print("instance", instance == GetModuleHandleW(nullptr) ? "module" : "other");
  Print("previous", previous == nullptr ? "null" : "set");
  Print("show", std::to_string(show));
  Print("line", Utf8(commandLine));
  return 7;
}
