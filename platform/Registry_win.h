#pragma once
#include "platform/Registry.h"

namespace platform {

// The system registry, through the wide Win32 functions.
Registry& Win32Registry();
// Its deletions (the same object).
RegistryRemoval& Win32RegistryRemoval();

}  // namespace platform
