#include "Main/engine/Uninstall.h"

#include <string>

#include "Main/engine/Engine.h"
#include "extraction/package/PackageFormat.h"
#include "platform/Digest.h"
#include "platform/ProfileFile.h"
#include "platform/Text.h"

namespace engine {

using namespace std::string_view_literals;

bool RegisterUninstall(InstallContext& context) {
  const package::Package& pkg = context.package;
  using package::ParseInt;
  const auto line = [&pkg](int index) { return pkg.Line(index); };

  const std::string installDir = InstallFolder(context);

  const std::string_view uninstallName = line(package::kUninstallName);
  const std::string uninstallKey = text::Join({kUninstallKeyPrefix, uninstallName});
  WriteRegistryValue(context.registry, platform::RootKey::kLocalMachine, uninstallKey, "DisplayName",
                     ValueKind::kString, uninstallName);
  WriteRegistryValue(context.registry, platform::RootKey::kLocalMachine, uninstallKey, "UninstallString",
                     ValueKind::kString, text::Join({"\"", installDir, "Uninstall.exe\""}));
  // The day of the installation, as the list of installed programs shows
  // it (YYYYMMDD); the rest of the entry comes with the package's registry
  // section.
  const platform::LocalTime today = context.system.Now();
  WriteRegistryValue(context.registry, platform::RootKey::kLocalMachine, uninstallKey, "InstallDate",
                     ValueKind::kString, text::Decimal((today.year * 100 + today.month) * 100 + today.day));

  if (package::IsOn(pkg, package::kCopyUninstallImage)) {
    context.fs.CopyFileTo(text::Join({pkg.tempDir, line(package::kTopImageFile)}),
                          platform::PathIn(installDir, "Uninstall.bmp"), true);
  }

  // The keys are applied one by one with the effect of one profile write
  // each, and the file is written once at the end: the same bytes, without
  // rewriting the whole file for every key of a large installation.
  const std::string iniPath = platform::PathIn(installDir, "Uninstall.ini");
  platform::ProfileFile ini;
  ini.Load(context.fs, iniPath);
  // The earlier file is updated in place: a copy of it waits aside until the
  // run has completed.
  if (!MoveAside(context, iniPath, true)) return false;

  const int32_t fileCount = ParseInt(pkg, package::kFileCount);
  const int64_t fileAndLinkCount = int64_t{fileCount} + ParseInt(pkg, package::kShortcutCount);
  const std::string fileAndLinkText = text::Decimal(fileAndLinkCount);
  const std::string dataPath = ExpandPathMacros(context, line(package::kUninstallFL));
  // The [Settings] keys in the order they are written. A key takes a header
  // line as it stands, or (a negative source) one of the values worked out
  // here: ~source indexes `worked`.
  struct Setting {
    char key[3];  // two letters
    int8_t source;
  };
  static constexpr Setting kSettings[] = {
      {"KF", ~0}, {"NP", package::kProgramName}, {"DR", package::kUninstallDR}, {"KM", package::kUninstallKM},
      {"FL", ~1}, {"PR", package::kUninstallPR}, {"KR", package::kRegistryCount}, {"RU", package::kUninstallName},
      {"PP", ~2}, {"H1", package::kTopImageTransparent}, {"H2", package::kTopImageTop},
      {"H3", package::kTopImageLeft},
  };
  const std::string_view worked[] = {fileAndLinkText, dataPath, installDir};
  for (const Setting& setting : kSettings) {
    ini.Set("Settings"sv, std::string_view(setting.key, 2),
            setting.source < 0 ? worked[~setting.source] : line(setting.source));
  }

  // [Files]: the files installed, then the links made, numbered from 1.
  int64_t number = 0;
  const auto addFile = [&ini, &number](std::string_view path) { ini.Set("Files"sv, text::Decimal(++number), path); };
  for (int32_t k = 0; k < fileCount; ++k) {
    addFile(text::Join({installDir, pkg.fileList[static_cast<size_t>(k) * package::kFileEntryLines]}));
  }
  for (const std::string& link : context.state.createdLinkList) addFile(link);

  // [Register_N]: where each registry value went, from the first three
  // lines of its entry.
  static constexpr std::string_view kRegistryKeys[] = {"H_Key"sv, "SybKey"sv, "ValueName"sv};
  const int32_t registryCount = ParseInt(pkg, package::kRegistryCount);
  for (int32_t i = 1; i <= registryCount; ++i) {
    const size_t first = static_cast<size_t>(i - 1) * package::kRegistryEntryLines;
    const std::string section = text::Join({"Register_", text::Decimal(i)});
    for (size_t field = 0; field < std::size(kRegistryKeys); ++field) {
      ini.Set(section, kRegistryKeys[field], pkg.registryList[first + field]);
    }
  }
  const bool saved = ini.Save(context.fs, iniPath);
  context.log.Line({"Uninstall registration: HKLM\\", uninstallKey, ", ", iniPath, saved ? ""sv : " (not written)"sv});
  if (!saved) {
    FailRun(context, iniPath);
    return false;
  }
  // What the file says is the uninstaller's to trust only as written here.
  const std::string digest = platform::DigestHex(ini.Bytes());
  if (!digest.empty()) {
    WriteRegistryValue(context.registry, platform::RootKey::kLocalMachine, uninstallKey,
                       package::kUninstallIniDigestValue, ValueKind::kString, digest);
  }
  return true;
}

}  // namespace engine
