#pragma once
#include "platform/Registry.h"

namespace platform {

// The system registry, through the wide Win32 functions.
Registry& Win32Registry();
// The uninstaller's deletions, in the same views (RegistryRemoval_win.cpp, in
// the uninstaller only).
RegistryRemoval& Win32RegistryRemoval();

}  // namespace platform
