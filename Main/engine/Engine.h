#pragma once
// The installation engine: what it works on and what the wizard calls.
//
// The wizard builds one InstallContext over the package, the platform
// services and itself, and passes it to RunInstallation on the install page
// and to RunFinishActions on "Готово". The step functions are declared in
// their own headers, included here.
#include <string>

#include "Main/engine/InstallUi.h"
#include "Main/engine/Log.h"
#include "Main/engine/SetupState.h"
#include "extraction/package/Package.h"
#include "extraction/package/PackageFormat.h"
#include "extraction/package/PathMacros.h"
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
  LogSink& log;
  const Options& options;
  // While the run goes on: its id, which names the files that wait aside,
  // and for each file entry whether its target existed before ('1') or not
  // ('0'). A step called on its own has neither and replaces in place.
  std::string_view runId{};
  std::string_view filesExisted{};
};

// Path macros at installation time: %PROGDR% is FolderEdit's current text,
// its fallback uses line 28.
inline std::string ExpandPathMacros(InstallContext& context, std::string_view path) {
  return package::ExpandPathMacros(path, context.fs, context.registry, context.ui.FolderText(),
                                   context.package.Line(package::kProgramName));
}

// FolderEdit's text with a trailing backslash, the form in which each step
// joins names to it; FolderEdit is given that form too.
std::string InstallFolder(InstallContext& context);

}  // namespace engine

#include "Main/engine/InstallFiles.h"
#include "Main/engine/InstallPlan.h"
#include "Main/engine/InstallRun.h"
#include "Main/engine/RegistryEntries.h"
#include "Main/engine/Shortcuts.h"
#include "Main/engine/Uninstall.h"
