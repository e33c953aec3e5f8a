#pragma once
#include "platform/ShellLink.h"

namespace platform {

// COM for the program's one thread: initialised once at program start,
// released at its end.
bool InitializeCom();
void UninitializeCom();

// Shell links through the shell-link COM object (IShellLinkW, IPersistFile).
ShellLinks& Win32ShellLinks();

}  // namespace platform
