#pragma once
// The four system services the program works through (files, registry,
// shell links, program starts and restarts), handed around together: the
// real ones in the stub, host and recording ones in the tests.
#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/ShellLink.h"
#include "platform/System.h"

namespace platform {

struct Services {
  FileSystem& fs;
  Registry& registry;
  ShellLinks& links;
  System& system;
};

}  // namespace platform
