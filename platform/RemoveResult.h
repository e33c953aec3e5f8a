#pragma once
// What became of one removal (a file, a registry value or key), so that the
// uninstaller can tell a user why something is left.

namespace platform {

enum class RemoveResult {
  kRemoved,
  kMissing,  // there was nothing of that name (a missing item is not a failure)
  kInUse,    // another program holds it open
  kDenied,   // access refused: a read-only file, too few rights
  kFailed,   // any other error (a registry key with sub-keys, ...)
};

}  // namespace platform
