#pragma once
#include "platform/System.h"

namespace platform {

// Program starts, pauses and the restart, through the wide Win32 functions.
System& Win32System();

}  // namespace platform
