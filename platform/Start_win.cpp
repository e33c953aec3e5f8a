// The program's start-up, in place of the C runtime's (the program links
// with -nostartfiles). The runtime's start-up brings pseudo-relocations, TLS
// callbacks, an exception filter and exit-handler tables, about 9 KB that a
// program with no global objects to tear down and no threads never uses.
// What wWinMain is given stays as the runtime gives it: the module handle,
// the command line after the program's name, the show command; static
// constructors run first. wWinMain's result is the exit code. The runtime's
// argument variables (__argc, __wargv) are left empty: our programs read
// their command line with GetCommandLineW.
//
// Before anything else the DLL search is narrowed to System32: the setup
// program is run with administrator rights from a downloads folder that
// anyone may put a version.dll or uxtheme.dll into, and the system DLLs
// load such helpers on our behalf by name.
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

// The image's load configuration, entered in the header's directory after
// the link (cmake/set_load_config.py finds it by this name). Its one setting: the DLLs that the
// program's imports pull in while it is loaded, before ProgramStart runs,
// come from System32 (DependentLoadFlags, which this header still calls
// Reserved1; Windows 10 1607 and later read it, earlier ones ignore it).
// The size covers the structure through the safe exception handler table,
// which stays empty: the image is marked as having no handlers at all.
extern "C" __attribute__((used, externally_visible)) const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used = {
    sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    LOAD_LIBRARY_SEARCH_SYSTEM32,          0, 0, 0, 0};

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

// SetDefaultDllDirectories is looked up, not imported: Windows before 8
// without its update lacks it, and an import the loader cannot find would
// refuse to start the program. Where it is missing, removing the current
// folder from the search is what remains.
void HardenDllSearch() {
  typedef BOOL(WINAPI * SetDefaultDirectories)(DWORD);
  const auto setDefault = reinterpret_cast<SetDefaultDirectories>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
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
  HardenDllSearch();
  RunConstructors();
  STARTUPINFOW startup;
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
  ExitProcess(UINT(wWinMain(GetModuleHandleW(nullptr), nullptr, ArgumentsOf(GetCommandLineW()), show)));
}
