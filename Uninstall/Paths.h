#pragma once
// The full paths that the uninstaller reads from Uninstall.ini, in one
// canonical form, and the comparisons it makes between them. Every path
// passes the package's path rule (extraction/package/PathRule.h) before the
// uninstaller touches anything. Paths are UTF-8 Windows paths.
#include <string>
#include <vector>

#include "platform/File.h"

namespace uninstall {

// A full path as the setup program writes them: a drive "X:\" or a share
// "\\server\share\" followed by names, under the package's rule for full
// paths (no ".", "..", device names or characters Windows names cannot
// hold). Forward slashes count as backslashes, repeated backslashes as one,
// and one trailing backslash is allowed. On success *canonical is the path
// with single backslashes, the drive letter in upper case and no trailing
// backslash. Refused besides: a drive or share alone, which no installation
// removes.
bool CanonicalFullPath(const std::string& path, std::string* canonical);

// A registry key path of names without empty ones, "." or ".."; one
// trailing backslash is allowed, and *canonical is the path without it.
bool CanonicalKey(const std::string& key, std::string* canonical);

// Comparisons of canonical paths (platform/File.h).
using platform::IsBelow;
using platform::PathKey;
using platform::SamePath;
// The folder that holds a canonical path; empty when that is the drive or
// share itself.
std::string FolderOf(const std::string& path);
// The number of names after the drive or share.
size_t Depth(const std::string& path);

// A folder that must stay whatever the installation listed: a system or
// profile folder (`systemFolders`, any form) or a folder above one of them.
bool IsSystemFolderOrAbove(const std::string& folder, const std::vector<std::string>& systemFolders);

}  // namespace uninstall
