// Program entry of the setup stub.
#include <windows.h>

#include "extraction/Package.h"
#include "extraction/PackageReader.h"
#include "platform/File_win.h"
#include "platform/Win32Text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  platform::FileSystem& fs = platform::Win32FileSystem();
  package::Package pkg;
  pkg.tempDir = platform::WithTrailingBackslash(fs.TempPath());
  std::string error;
  if (!package::ExtractPackage(fs, fs.ModulePath(), package::ExtractionHooks{}, &pkg, &error)) {
    MessageBoxW(nullptr, platform::Wide("Данные повреждены или отсутствуют!").c_str(),
                platform::Wide("Ошибка").c_str(), MB_OK | MB_ICONERROR);
    ExitProcess(1);
  }
  return 0;
}
