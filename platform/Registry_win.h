#pragma once
#include "platform/Registry.h"

namespace platform {

// The system registry, through the wide Win32 functions.
Registry& Win32Registry();

}  // namespace platform
