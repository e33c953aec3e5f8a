#pragma once
// Carrying out a removal plan over the platform interfaces, one step at a
// time, so that a window can show each step as it is done.
#include <functional>
#include <string>
#include <vector>

#include "Uninstall/RemovalPlan.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/System.h"

namespace uninstall {

struct RemovalReport {
  int removed = 0;
  // What stays or stays until the next restart, in the order met.
  std::vector<Problem> problems;
  // Folders kept because they still hold what the installation did not put
  // there (the top-most of each kept chain).
  std::vector<std::string> keptFolders;
  // Path keys of what is marked for removal at the next restart.
  std::vector<std::string> markedForRestart;

  bool Complete() const { return problems.empty(); }
  bool RestartNeeded() const { return !markedForRestart.empty(); }
};

struct RemovalServices {
  platform::FileSystem& fs;
  platform::FileRemoval& files;
  platform::RegistryRemoval& registry;
  platform::Processes& processes;
  // Called while the uninstaller waits (for the pre-uninstall program), so
  // that a window stays responsive.
  std::function<void()> idle;
};

// How long the pre-uninstall program may run before the removal goes on
// without it.
inline constexpr uint32_t kPreUninstallWaitMilliseconds = 5 * 60 * 1000;

void CarryOut(const Step& step, const RemovalPlan& plan, RemovalServices& services, RemovalReport* report);

// The status line of a step on the progress page: what is done and to
// what - a path below the installation folder relative to it, other paths
// in full, registry values as ROOT\key\name.
std::string StepLabel(const Step& step, const std::string& installDir);

}  // namespace uninstall
