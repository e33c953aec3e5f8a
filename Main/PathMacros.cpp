/*
 * Reads Windows folder paths from the registry and uses them to replace a macro such as %WINDIR%
 * at the start of a path. At most one macro is replaced, and what follows it is appended
 * unchanged. No results are kept between calls, so each expansion looks up the folder it needs
 * again.
 */
#include "Main/PathMacros.h"

#include "Main/Engine.h"
#include "extraction/PackageFormat.h"

namespace engine {
namespace {

using platform::RootKey;

constexpr const char* kShellFolders = "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// An empty value counts as missing and sends the search to the second key. When both are empty the
// result is empty, and the callers put in their own default.
std::string ReadFirst(platform::Registry& registry, const char* first, const char* second,
                      const char* name) {
  std::string value = registry.ReadString(RootKey::kLocalMachine, first, name);
  if (value.empty()) value = registry.ReadString(RootKey::kLocalMachine, second, name);
  return value;
}

// Compares the six characters after the first percent sign, folding only a-z, so %windir% matches
// "WINDIR". The path must hold at least seven characters and name must be six long, in capitals,
// since only the path's side is folded.
bool MacroNameIs(const std::string& path, const char* name) {
  for (size_t i = 0; i < 6; ++i) {
    char c = path[i + 1];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != name[i]) return false;
  }
  return true;
}

}  // namespace

// Has no default folder, unlike GetSystemDir and GetProgramFilesDir, so an empty registry value
// reaches the caller as it is.
std::string GetQuickLaunchDir(platform::Registry& registry) {
  return registry.ReadString(RootKey::kCurrentUser,
                             "Software\\MicroSoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups",
                             "Quick Launch");
}

std::string GetStartMenuDir(platform::Registry& registry) {
  return registry.ReadString(RootKey::kCurrentUser, kShellFolders, "Start Menu");
}

std::string GetDesktopDir(platform::Registry& registry) {
  return registry.ReadString(RootKey::kCurrentUser, kShellFolders, "Desktop");
}

std::string GetProgramsDir(platform::Registry& registry) {
  return registry.ReadString(RootKey::kCurrentUser, kShellFolders, "Programs");
}

std::string GetSystemDir(platform::Registry& registry, platform::FileSystem& fs) {
  std::string value = ReadFirst(registry, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Setup",
                                "Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "SysDir");
  // Windows 9x kept its system folder in "SysDir"; the NT family, the only
  // one this program runs on (it calls the wide functions only), has no such
  // value and keeps its system folder in System32. The 9x folder name
  // "System" would put system files where nothing looks for them.
  if (value.empty()) value = platform::WithTrailingBackslash(fs.WindowsDir()) + "System32";
  return value;
}

std::string GetProgramFilesDir(platform::Registry& registry) {
  std::string value = ReadFirst(registry, "Software\\Microsoft\\Windows NT\\CurrentVersion",
                                "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
  if (value.empty()) value = "C:\\Program Files";
  return value;
}

std::string ExpandPathMacros(const std::string& path, platform::FileSystem& fs,
                             platform::Registry& registry, const std::string& folderEditText,
                             const std::string& programName) {
  // The length test comes first so that positions 0 and 7 exist when they are read. A macro
  // further along the path is left alone.
  if (path.size() < 8 || path[0] != '%' || path[7] != '%') return path;
  const std::string rest = path.substr(8);
  using platform::WithoutTrailingBackslash;
  if (MacroNameIs(path, "PROGFS")) return WithoutTrailingBackslash(GetProgramFilesDir(registry)) + rest;
  if (MacroNameIs(path, "WINDIR")) return WithoutTrailingBackslash(fs.WindowsDir()) + rest;
  if (MacroNameIs(path, "SYSDIR")) return WithoutTrailingBackslash(GetSystemDir(registry, fs)) + rest;
  if (MacroNameIs(path, "PROGDR")) {
    if (!folderEditText.empty()) return WithoutTrailingBackslash(folderEditText) + rest;
    return platform::WithTrailingBackslash(GetProgramFilesDir(registry)) + programName + rest;
  }
  if (MacroNameIs(path, "TMPDIR")) return WithoutTrailingBackslash(fs.TempPath()) + rest;
  // An unknown name between the percent signs is no error: the path comes back whole, percent
  // signs included.
  return path;
}

// Takes the folder text at the moment of the call, so %PROGDR% can expand differently once that
// text changes.
std::string ExpandPathMacros(InstallContext& context, const std::string& path) {
  return ExpandPathMacros(path, context.fs, context.registry, context.ui.FolderText(),
                          context.package.Line(package::kProgramName));
}

}  // namespace engine
