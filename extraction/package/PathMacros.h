#pragma once
// Path macros and the system-folder lookups.
//
// A path may begin with one of five eight-character macros
// (package::LeadingPathMacro), matched without regard to ASCII letter case:
// %PROGFS% (Program Files), %WINDIR% (Windows folder), %SYSDIR% (system
// folder), %PROGDR% (the installation folder) and %TMPDIR% (temporary
// folder). Only the leading macro is replaced.
#include <string>

#include "platform/File.h"
#include "platform/Registry.h"

namespace package {

// Each lookup reads the registry afresh (REG_SZ values only); values are used
// as stored. The four shell folders may be empty: the location is then not
// available on this computer.
std::string GetQuickLaunchDir(platform::Registry& registry);
std::string GetStartMenuDir(platform::Registry& registry);
std::string GetDesktopDir(platform::Registry& registry);
std::string GetProgramsDir(platform::Registry& registry);
// Never empty: falls back to the Windows folder + "System32" (the NT
// family keeps no "SysDir" value).
std::string GetSystemDir(platform::Registry& registry, platform::FileSystem& fs);
// Never empty: falls back to "C:\Program Files".
std::string GetProgramFilesDir(platform::Registry& registry);

// Replaces the leading macro of `path` by its folder (without that folder's
// one trailing backslash) and appends the rest of the path unchanged.
// %PROGDR% is `folderEditText` when that is not empty; while it is empty
// (during extraction, before the wizard fills the box), the Program Files
// folder with a backslash followed by `programName` (header line 28). A path
// without a leading macro comes back unchanged, whatever its length.
std::string ExpandPathMacros(std::string_view path, platform::FileSystem& fs,
                             platform::Registry& registry, std::string_view folderEditText,
                             std::string_view programName);

}  // namespace package
