// The program's start-up, in place of the C runtime's (the program links
// with -nostartfiles). The runtime's start-up brings pseudo-relocations, TLS
// callbacks, an exception filter and exit-handler tables, about 9 KB that a
// program with no global objects to tear down and no threads never uses.
// What wWinMain is given stays as the runtime gives it: the module handle,
// the command line after the program's name, the show command; static
// constructors run first. wWinMain's result is the exit code. The runtime's
// argument variables (__argc, __wargv) are left empty: our programs read
// their command line with GetCommandLineW.
#include <windows.h>

extern "C" {
// The linker's list of static constructors: a -1 marker, the constructors,
// a null end.
typedef void (*Constructor)();
extern Constructor __CTOR_LIST__[];

// The program ends only through ExitProcess, which runs no exit handlers:
// nothing registered here would ever run, so nothing is kept.
int __cdecl atexit(void (*)()) { return 0; }
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show);

namespace {

// The command line after the program's name (quoted or not) and the blanks
// behind it.
PWSTR ArgumentsOf(PWSTR line) {
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line > L' ') ++line;
  }
  while (*line && *line <= L' ') ++line;
  return line;
}

void RunConstructors() {
  Constructor* end = __CTOR_LIST__ + 1;
  while (*end) ++end;
  // In reverse order of the list, as the runtime runs them.
  for (Constructor* at = end - 1; at > __CTOR_LIST__; --at) (*at)();
}

}  // namespace

// Windows starts the program here with a stack aligned only to 4 bytes.
extern "C" __attribute__((force_align_arg_pointer, noreturn)) void ProgramStart() {
  RunConstructors();
  STARTUPINFOW startup;
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
  ExitProcess(UINT(wWinMain(GetModuleHandleW(nullptr), nullptr, ArgumentsOf(GetCommandLineW()), show)));
}
