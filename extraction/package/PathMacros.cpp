#include "extraction/package/PathMacros.h"

#include <algorithm>

#include "extraction/package/PackageFormat.h"

namespace package {
namespace {

using platform::RootKey;

constexpr const char* kShellFolders = "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string ReadFirst(platform::Registry& registry, const char* first, const char* second,
                      const char* name) {
  std::string value = registry.ReadString(RootKey::kLocalMachine, first, name);
  if (value.empty()) value = registry.ReadString(RootKey::kLocalMachine, second, name);
  return value;
}

}  // namespace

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
  using platform::WithoutTrailingBackslash;
  const std::string rest = path.substr(std::min(path.size(), kPathMacroLength));
  switch (LeadingPathMacro(path)) {
    case PathMacro::kNone:
      return path;
    case PathMacro::kProgramFiles:
      return WithoutTrailingBackslash(GetProgramFilesDir(registry)) + rest;
    case PathMacro::kWindows:
      return WithoutTrailingBackslash(fs.WindowsDir()) + rest;
    case PathMacro::kSystem:
      return WithoutTrailingBackslash(GetSystemDir(registry, fs)) + rest;
    case PathMacro::kInstallFolder:
      if (!folderEditText.empty()) return WithoutTrailingBackslash(folderEditText) + rest;
      return platform::WithTrailingBackslash(GetProgramFilesDir(registry)) + programName + rest;
    case PathMacro::kTemp:
      return WithoutTrailingBackslash(fs.TempPath()) + rest;
  }
  return path;
}

}  // namespace package
