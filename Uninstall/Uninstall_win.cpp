// Program entry of the uninstaller: the command line, the real platform
// services and the window layer's application object, then the run.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "Uninstall/UninstallProgram.h"
#include "platform/File_win.h"
#include "platform/Registry_win.h"
#include "platform/System_win.h"
#include "platform/Text_win.h"
#include "platform/Ui.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // A path on a drive without a medium fails quietly instead of asking
  // for a disk: "nothing to remove" is ours to say.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; words && i < count; ++i) arguments.push_back(platform::Narrow(words[i]));
  if (words) LocalFree(words);
  uninstall::Services services{platform::Win32FileSystem(),    platform::Win32FileRemoval(),
                               platform::Win32Registry(),      platform::Win32RegistryRemoval(),
                               platform::Win32Processes(),
                               [](const std::string& title) { return ui::CreateDesktopApplication(title); }};
  ExitProcess(UINT(uninstall::RunUninstaller(services, uninstall::ParseCommandLine(arguments))));
}
