#pragma once
#include "platform/System.h"

namespace platform {

// Program starts, pauses and the restart, through the wide Win32 functions.
System& Win32System();
// Program starts and waits of the uninstaller (Processes_win.cpp, in the
// uninstaller only).
Processes& Win32Processes();

}  // namespace platform
