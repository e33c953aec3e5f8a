#pragma once
// The rules that every path read from Uninstall.ini passes before the
// uninstaller touches anything, and the path comparisons it makes. Paths are
// UTF-8 Windows paths.
#include <string>
#include <string_view>
#include <vector>

namespace uninstall {

// One name between backslashes that Windows takes as written: not empty,
// not "." or "..", no character that names cannot hold (control
// characters, < > : " / \ | ? *), not ending in a blank or a dot (Windows
// would drop them and so reach another file), not a device name (CON, PRN,
// AUX, NUL, COM1..COM9, LPT1..LPT9, also with an extension). The same rule
// as for the names of a package.
bool IsPlainName(std::string_view name);

// A path below a folder, made of plain names.
bool IsRelativeName(std::string_view path);

// A full path as the setup program writes them: a drive "X:\" or a share
// "\\server\share\" followed by plain names. Forward slashes count as
// backslashes, repeated backslashes as one, and one trailing backslash is
// allowed. On success *canonical is the path with single backslashes, the
// drive letter in upper case and no trailing backslash. Refused: relative
// paths, "." and "..", a drive or share alone, the device namespaces
// ("\\?\", "\\.\").
bool CanonicalFullPath(const std::string& path, std::string* canonical);

// Comparisons of canonical paths, without regard to letter case (Latin and
// Cyrillic, as file names compare on Windows).
bool SamePath(const std::string& a, const std::string& b);
// `path` lies inside `folder` (not the folder itself).
bool IsBelow(const std::string& path, const std::string& folder);
// The folder that holds a canonical path; empty when that is the drive or
// share itself.
std::string FolderOf(const std::string& path);
// The number of names after the drive or share.
size_t Depth(const std::string& path);
// The key by which canonical paths are compared and sorted.
std::string PathKey(const std::string& path);

// A folder that must stay whatever the installation listed: a system or
// profile folder (`systemFolders`, any form) or a folder above one of them.
bool IsSystemFolderOrAbove(const std::string& folder, const std::vector<std::string>& systemFolders);

}  // namespace uninstall
