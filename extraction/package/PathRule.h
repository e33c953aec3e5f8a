#pragma once
// The one rule for paths that come from a package. A package names files
// below folders it does not own (the installation folder, the temporary
// folder, the shortcut folders); a name that climbs out of its folder, names
// a drive or a device, or holds what Windows would silently change, would
// write somewhere else than the package says. The setup program checks every
// such name while it reads the package and treats a package that breaks the
// rule as damaged; the package writer refuses to write such a name, and
// `setup-pack extract` refuses to extract one.
//
// Both '\' and '/' separate names, as they do for Windows.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Callback.h"

namespace package {

struct Package;

// Why a path is refused; kNone when it is not.
enum class PathFault : uint8_t {
  kNone,
  kEmpty,               // no name at all
  kRooted,              // a relative name that begins with a separator
  kDrive,               // a relative name that begins with a drive ("C:")
  kMacro,               // a relative name that begins with a path macro
  kNotFull,             // a full path without a drive root or network share
  kEmptyPart,           // two separators in a row, or one at the end
  kCurrentFolderPart,   // a "." name
  kParentFolderPart,    // a ".." name
  kForbiddenCharacter,  // < > : " | ? *
  kControlCharacter,    // bytes 0 to 31
  kDeviceName,          // CON, PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension
  kTrailingDotOrSpace,  // Windows drops them, so another name would be written
};

// A name below a folder ("docs\readme.txt"): no drive, no root, no path
// macro, no empty, "." or ".." name, no character that Windows names cannot
// hold, no device name, no name that ends in a dot or a space.
PathFault CheckRelativePath(std::string_view path);

// A full path, after path macro expansion: a drive root ("C:\") or a
// network share ("\\server\share"), then names as in a relative path. Two
// separators in a row are allowed here (Windows reads them as one, and a
// macro's folder may end in a separator of its own).
PathFault CheckFullPath(std::string_view path);

// A full path as a package or a manifest holds it, before expansion: a full
// path, or a path macro alone or followed by a separator and names.
PathFault CheckTargetPath(std::string_view path);

// What is wrong, in English, for the package writer's messages.
std::string PathFaultText(PathFault fault);

// One name of a package that breaks the rule.
struct NameFault {
  const char* section;  // "file", "shortcut" or "header line"
  int64_t index;        // the entry's index in its section, or the header line's number
  const char* field;    // "name", "target", "link", or the header line's name
  std::string path;     // the path checked (UTF-8)
  PathFault fault;
};

// Checks the names that the setup program writes to or deletes: every file
// entry's name (line 0) and, when it is not empty, its full target path
// (line 3), every shortcut's link file name (line 1 + ".lnk"), and the two
// image names of header lines 69 and 75. Calls `onFault` for each name that
// breaks the rule, in that order, until it returns false. True when every
// name keeps the rule.
bool CheckPackageNames(const Package& pkg, const platform::Callback<bool(const NameFault&)>& onFault);

}  // namespace package
