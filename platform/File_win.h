#pragma once
#include "platform/File.h"

namespace platform {

// The real file system, through the wide Win32 functions.
FileSystem& Win32FileSystem();
// The uninstaller's removals (FileRemoval_win.cpp, in the uninstaller only).
FileRemoval& Win32FileRemoval();

}  // namespace platform
