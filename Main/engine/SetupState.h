#pragma once
// What the windows share. Setup/ creates one SetupState and hands it to each
// window; a window learns from it what another window has done, never from
// that window's controls.
#include "extraction/package/Package.h"

namespace engine {

// Exit codes, with the meanings Inno Setup documents for its own, so that
// deployment scripts read them the same way.
constexpr int kExitCompleted = 0;          // the installation completed
constexpr int kExitPackageUnreadable = 1;  // the package cannot be read
constexpr int kExitUserLeft = 2;           // the user left before the installation completed
constexpr int kExitInstallFailed = 4;      // the file step failed

struct SetupState {
  // Read by the extraction, then only read: the installation run reads it
  // while window messages (a close among them) are handled, so it lives as
  // long as the program.
  package::Package package;
  // The installation has completed and the finish page is showing: leaving
  // now asks nothing, and the program ends with kExitCompleted.
  bool installationFinished = false;
};

}  // namespace engine
