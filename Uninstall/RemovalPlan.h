#pragma once
// The removal plan: what the uninstaller removes, in which order, made from
// Uninstall.ini before anything is touched. Every path has passed the
// package's path rule (extraction/package/PathRule.h, through
// Uninstall/Paths.h); what fails it is listed as refused and never touched.
//
// Order: the pre-uninstall program; the files of [Files]; the data path,
// when the user agreed; the registry values of [Register_N], each followed
// by its keys while they are empty; the uninstall key; Uninstall.ini and
// Uninstall.bmp; the uninstaller itself; the folders that held removed
// files, deepest first, each only when it is empty by then.
#include <string>
#include <vector>

#include "Uninstall/UninstallIni.h"
#include "platform/Registry.h"

namespace uninstall {

enum class StepKind {
  kPreUninstallProgram,  // path, arguments: run in the installation folder and waited for
  kFile,                 // path: an installed file or shortcut
  kDataPath,             // path: the data file or folder, with everything in it
  kRegistryValue,        // root, key, name; then the key and its parents while empty
  kUninstallEntry,       // root, key: the uninstall key, then its parents while empty
  kRecordFile,           // path: Uninstall.ini or Uninstall.bmp
  kUninstaller,          // path: the uninstaller's own file
  kFolder,               // path: removed when empty
};

struct Step {
  StepKind kind = StepKind::kFile;
  std::string path;
  std::string arguments;
  platform::RootKey root = platform::RootKey::kClassesRoot;
  std::string key;
  std::string name;
  // Registry steps: keys of this depth or less are never removed (1 keeps
  // the first level below the root, 5 the Uninstall key).
  size_t keepDepth = 1;
};

// Something that stays, and why.
struct Problem {
  std::string item;
  std::string reason;
  bool atRestart = false;  // marked for removal at the next restart
};

struct RemovalPlan {
  std::vector<Step> steps;
  std::vector<Problem> refused;
  // The system and profile folders that no step removes, canonical.
  std::vector<std::string> systemFolders;
};

struct PlanInput {
  const UninstallInfo* info = nullptr;
  // The uninstaller's own file, held back until the end.
  std::string uninstaller;
  // FileSystem::SystemFolders.
  std::vector<std::string> systemFolders;
  // The Start menu's program folders: a shortcut's folder below one of them
  // is its program group, removed when empty.
  std::vector<std::string> programsFolders;
  std::string windowsFolder;
  bool removeData = false;
};

// The data path FL as a canonical path when it may be offered for removal:
// a full path, not a system or profile folder nor above one, not inside the
// Windows folder, not the installation folder nor above it. Empty otherwise.
std::string AllowedDataPath(const PlanInput& input);

RemovalPlan BuildRemovalPlan(const PlanInput& input);

}  // namespace uninstall
