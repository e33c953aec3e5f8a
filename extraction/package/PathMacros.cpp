#include "extraction/package/PathMacros.h"

#include <algorithm>

#include "extraction/package/PackageFormat.h"
#include "platform/Text.h"

namespace package {
namespace {

using platform::RootKey;

constexpr const char* kShellFolders = "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// One out-of-line read for every folder value: each caller passes pointers
// instead of building two views.
[[gnu::noinline]] std::string ReadFolderValue(platform::Registry& registry, RootKey root, const char* key,
                                              const char* name) {
  return registry.ReadString(root, key, name);
}

std::string ReadFirst(platform::Registry& registry, const char* first, const char* second,
                      const char* name) {
  std::string value = ReadFolderValue(registry, RootKey::kLocalMachine, first, name);
  if (value.empty()) value = ReadFolderValue(registry, RootKey::kLocalMachine, second, name);
  return value;
}

std::string ReadUserFolder(platform::Registry& registry, const char* key, const char* name) {
  return ReadFolderValue(registry, RootKey::kCurrentUser, key, name);
}

}  // namespace

std::string GetQuickLaunchDir(platform::Registry& registry) {
  return ReadUserFolder(registry, "Software\\MicroSoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups",
                        "Quick Launch");
}

std::string GetStartMenuDir(platform::Registry& registry) {
  return ReadUserFolder(registry, kShellFolders, "Start Menu");
}

std::string GetDesktopDir(platform::Registry& registry) { return ReadUserFolder(registry, kShellFolders, "Desktop"); }

std::string GetProgramsDir(platform::Registry& registry) {
  return ReadUserFolder(registry, kShellFolders, "Programs");
}

std::string GetSystemDir(platform::Registry& registry, platform::FileSystem& fs) {
  std::string value = ReadFirst(registry, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Setup",
                                "Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "SysDir");
  // Windows 9x kept its system folder in "SysDir"; the NT family, the only
  // one this program runs on (it calls the wide functions only), has no such
  // value and keeps its system folder in System32. The 9x folder name
  // "System" would put system files where nothing looks for them.
  if (value.empty()) value = platform::PathIn(platform::WithTrailingBackslash(fs.WindowsDir()), "System32");
  return value;
}

std::string GetProgramFilesDir(platform::Registry& registry) {
  std::string value = ReadFirst(registry, "Software\\Microsoft\\Windows NT\\CurrentVersion",
                                "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
  if (value.empty()) value = "C:\\Program Files";
  return value;
}

std::string ExpandPathMacros(std::string_view path, platform::FileSystem& fs,
                             platform::Registry& registry, std::string_view folderEditText,
                             std::string_view programName) {
  const std::string_view rest = path.substr(std::min(path.size(), kPathMacroLength));
  // The folder that stands for the macro, given without its trailing backslash.
  std::string folder;
  switch (LeadingPathMacro(path)) {
    case PathMacro::kNone:
      return std::string(path);
    case PathMacro::kProgramFiles:
      folder = GetProgramFilesDir(registry);
      break;
    case PathMacro::kWindows:
      folder = fs.WindowsDir();
      break;
    case PathMacro::kSystem:
      folder = GetSystemDir(registry, fs);
      break;
    case PathMacro::kInstallFolder:
      if (folderEditText.empty()) {
        return text::Join({platform::WithTrailingBackslash(GetProgramFilesDir(registry)), programName, rest});
      }
      folder = folderEditText;
      break;
    case PathMacro::kTemp:
      folder = fs.TempPath();
      break;
  }
  return text::Join({platform::WithoutTrailingBackslash(std::move(folder)), rest});
}

}  // namespace package
