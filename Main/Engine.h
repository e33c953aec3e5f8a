#pragma once
// The installation engine: what it works on and what the wizard calls.
//
// The wizard builds one InstallContext over the package, the platform
// services and itself, and passes it to RunInstallation on the install page
// and to RunFinishActions on "Готово". The step functions are declared in
// their own headers, included here.
#include "extraction/Package.h"
#include "Main/InstallUi.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/ShellLink.h"
#include "platform/System.h"

namespace engine {

struct InstallContext {
  const package::Package& package;  // header, lists, tempDir, dataOffset
  platform::FileSystem& fs;
  platform::Registry& registry;
  platform::ShellLinks& links;
  platform::System& system;
  InstallUi& ui;
  InstallState& state;
};

}  // namespace engine

#include "Main/InstallFiles.h"
#include "Main/InstallRun.h"
#include "Main/PathMacros.h"
#include "Main/RegistryEntries.h"
#include "Main/Shortcuts.h"
#include "Main/Uninstall.h"
