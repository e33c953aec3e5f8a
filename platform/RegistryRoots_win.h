#pragma once
// The system's handle of a registry root, shared by the registry's two Win32
// parts (Registry_win.cpp, RegistryRemoval_win.cpp).
#include <windows.h>

#include "platform/Registry.h"

namespace platform {

HKEY RootHandle(RootKey root);

}  // namespace platform
