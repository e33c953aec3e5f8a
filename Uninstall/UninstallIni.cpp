/*
 * Reads the description of an installation and decides whether it may be acted on.
 * ReadUninstallIni fills an UninstallInfo, and only when it returns kRead does the caller go on to
 * CheckUninstallRecord, which compares the digest and key name kept there with the registry. Apart
 * from the installation folder, paths and keys are stored as they were read and are checked later,
 * when the plan is built. Numbered files and registry sections are sorted by number, whatever
 * their order in the file.
 */
#include "Uninstall/UninstallIni.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Uninstall/Paths.h"
#include "extraction/package/PackageFormat.h"
#include "Uninstall/RemovalPlan.h"
#include "platform/Digest.h"
#include "platform/ProfileFile.h"

namespace uninstall {
namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kFiles = "Files";
constexpr const char* kRegisterPrefix = "Register_";

// A key or section number: decimal digits only, at most nine of them.
bool ParseNumber(const std::string& text, uint32_t* number) {
  // Nine digits reach at most 999999999, which fits in 32 bits; ten could overflow. Leading zeros
  // are accepted, so "07" and "7" are the same number.
  if (text.empty() || text.size() > 9) return false;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  *number = value;
  return true;
}

// The result of Get is dropped, so a missing setting is no error here, unlike PP, which is read
// separately.
std::string Value(const platform::ProfileFile& ini, const char* key) {
  std::string value;
  ini.Get(kSettings, key, &value);
  return value;
}

template <typename T>
struct Numbered {
  uint32_t number;
  size_t place;  // in the file
  T value;
};

// By number, then by place in the file. std::sort with the place as the
// tie-break, not std::stable_sort, which would need the C++ library's
// std::nothrow that the program does not link.
template <typename T>
std::vector<T> InNumberOrder(std::vector<Numbered<T>>& items) {
  // Numbers are compared as values, so 10 comes after 2. Entries with the same number are both
  // kept.
  std::sort(items.begin(), items.end(), [](const Numbered<T>& a, const Numbered<T>& b) {
    return a.number != b.number ? a.number < b.number : a.place < b.place;
  });
  std::vector<T> values;
  // The values are moved out, so `items` must not be used for its contents afterwards.
  for (Numbered<T>& item : items) values.push_back(std::move(item.value));
  return values;
}

// Folds only a to z, on both sides, so [REGISTER_3] matches as well.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    char p = prefix[i];
    if (p >= 'a' && p <= 'z') p = static_cast<char>(p - 'a' + 'A');
    if (c != p) return false;
  }
  return true;
}

}  // namespace

IniState ReadUninstallIni(platform::FileSystem& fs, const std::string& iniPath, UninstallInfo* info) {
  *info = UninstallInfo{};
  if (!fs.FileExists(iniPath)) return IniState::kMissing;
  platform::ProfileFile ini;
  std::string bytes;
  ini.Load(fs, iniPath, &bytes);
  // Taken before anything can be judged damaged, and from the same load that filled `ini`, so the
  // later check concerns the content that was parsed.
  info->digest = platform::DigestHex(bytes);

  std::string installDir, iniFolder;
  if (!ini.Get(kSettings, "PP", &installDir) || !CanonicalFullPath(installDir, &info->installDir) ||
      !CanonicalFullPath(platform::FolderPart(iniPath), &iniFolder) || !SamePath(info->installDir, iniFolder)) {
    return IniState::kDamaged;
  }
  info->programName = Value(ini, "NP");
  info->uninstallKey = Value(ini, "RU");
  info->askAboutData = package::IsOn(Value(ini, "DR"));
  info->closingText = Value(ini, "KM");
  info->dataPath = Value(ini, "FL");
  info->preUninstallProgram = Value(ini, "PR");
  info->imageTransparent = package::IsOn(Value(ini, "H1"));
  info->imageTop = package::ParseInt(Value(ini, "H2"));
  info->imageLeft = package::ParseInt(Value(ini, "H3"));

  std::vector<Numbered<std::string>> files;
  for (const std::string& key : ini.Keys(kFiles)) {
    uint32_t number = 0;
    std::string value;
    // Keys that are not plain numbers are skipped without notice. The count of entries accepted so
    // far serves as the place that breaks ties.
    if (ParseNumber(key, &number) && ini.Get(kFiles, key, &value)) files.push_back({number, files.size(), value});
  }
  for (std::string& file : InNumberOrder(files)) info->files.push_back(std::move(file));

  std::vector<Numbered<RegistryValueEntry>> values;
  const std::string prefix = kRegisterPrefix;
  for (const std::string& section : ini.Sections()) {
    uint32_t number = 0;
    // A section called just "Register_" leaves an empty number, which ParseNumber refuses.
    if (!StartsWithNoCase(section, prefix) || !ParseNumber(section.substr(prefix.size()), &number)) continue;
    std::string code;
    RegistryValueEntry entry;
    // All three keys must be present; a section lacking one is passed over and does not show up
    // among the refused items.
    if (!ini.Get(section, "H_Key", &code) || !ini.Get(section, "SybKey", &entry.key) ||
        !ini.Get(section, "ValueName", &entry.name)) {
      continue;
    }
    entry.root = package::RootKeyOfCode(package::ParseInt(code));
    values.push_back({number, values.size(), std::move(entry)});
  }
  info->registryValues = InNumberOrder(values);
  return IniState::kRead;
}

IniState CheckUninstallRecord(platform::Registry& registry, const std::string& iniPath, const UninstallInfo& info) {
  std::string name;
  if (!CanonicalKey(info.uninstallKey, &name)) return IniState::kChanged;
  const std::string key = std::string(package::kUninstallKeyPrefix) + name;
  const std::string recorded = registry.ReadString(platform::RootKey::kLocalMachine, key, package::kUninstallIniDigestValue);
  // A recorded digest settles the matter alone: a mismatch gives kChanged and never falls through
  // to the UninstallString test below. The comparison is exact, letter case included.
  if (!recorded.empty()) return !info.digest.empty() && recorded == info.digest ? IniState::kRead : IniState::kChanged;
  // No record: an installation made before there were any, as long as its
  // key names the uninstaller in this folder. An ini that names another
  // key (or none) is not taken on trust.
  std::string program = registry.ReadString(platform::RootKey::kLocalMachine, key, "UninstallString");
  // The command may be stored in quotes, which would otherwise become part of the folder. The size
  // test keeps a lone quote from being taken as both the opening and the closing one.
  if (program.size() >= 2 && program.front() == '"' && program.back() == '"') program = program.substr(1, program.size() - 2);
  std::string programFolder, iniFolder;
  // Only the folders are compared, not the program's file name. If either has no canonical form,
  // as with an empty UninstallString, the answer is kChanged.
  return CanonicalFullPath(platform::FolderPart(program), &programFolder) &&
                 CanonicalFullPath(platform::FolderPart(iniPath), &iniFolder) && SamePath(programFolder, iniFolder)
             ? IniState::kRead
             : IniState::kChanged;
}

}  // namespace uninstall
