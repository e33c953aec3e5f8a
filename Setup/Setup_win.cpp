// Program entry of the setup stub: COM for the shortcut step, the
// application object "Setup" over the Win32 window layer, the real platform
// services, then the command line (UTF-8 from here on), the start-up
// sequence and the message loop.
#include <windows.h>

#include <memory>

#include "Setup/Program.h"
#include "platform/File_win.h"
#include "platform/Registry_win.h"
#include "platform/ShellLink_win.h"
#include "platform/System_win.h"
#include "platform/Text_win.h"
#include "platform/Ui.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  platform::InitializeCom();
  std::unique_ptr<ui::Application> app = ui::CreateDesktopApplication("Setup");
  // The windows and their objects live until the process ends: nothing is
  // torn down behind the loop, so no handler can run on a freed object.
  setup::Program* program =
      new setup::Program(*app, platform::Win32FileSystem(), platform::Win32Registry(),
                         platform::Win32ShellLinks(), platform::Win32System());
  const int exitCode = setup::RunProgram(*program, platform::Narrow(GetCommandLineW()));
  platform::UninitializeCom();
  ExitProcess(UINT(exitCode));
}
