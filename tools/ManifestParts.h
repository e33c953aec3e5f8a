#pragma once
// The parts of the manifest reader (tools/Manifest.h) that its files share:
//
//   Manifest.cpp          reading the INI text, the whole load, --help
//   ManifestValues.cpp    value forms (flags, numbers, colours, text), keys
//   ManifestSections.cpp  [Setup], [Registry], [Shortcut], cross-checks
//   ManifestPaths.cpp     [File] and [Files]: names and targets under the
//                         package's path rule
//   ManifestProduct.cpp   the entry in the list of installed programs
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "extraction/package/PackageFormat.h"
#include "extraction/package/PathRule.h"
#include "tools/HostSystem.h"
#include "tools/Manifest.h"
#include "tools/PackageWriter.h"
#include "tools/ProgramIdentity.h"

namespace packwriter::manifest {

namespace fs = std::filesystem;

struct Setting {
  std::string key;
  std::string value;
  int line = 0;
};

struct Section {
  std::string name;
  int line = 0;
  std::vector<Setting> settings;
};

std::string Lower(std::string text);
bool SameWord(const std::string& a, const std::string& b);
std::string Trim(const std::string& text);
std::string Quoted(const std::string& text);

// Where problems go: "FILE:LINE: message".
struct Context {
  std::string manifestName;
  fs::path baseFolder;
  std::vector<std::string>* errors;
  std::vector<std::string>* warnings;

  void Error(int line, const std::string& message) const;
  void Warn(int line, const std::string& message) const;
  fs::path Source(const std::string& value) const {
    const fs::path path = host::PathOf(value);
    return path.is_absolute() ? path : baseFolder / path;
  }
};

// The file name of the uninstaller that the registration points to.
inline constexpr const char* kUninstallerName = "Uninstall.exe";

// ---- Values (ManifestValues.cpp)

std::optional<bool> ParseBool(const std::string& value);
// A decimal number, strictly: optional sign, digits, nothing else.
std::optional<int64_t> ParseDecimal(const std::string& value, int64_t low, int64_t high);
std::optional<int64_t> ParseHexNumber(const std::string& value, int64_t high);
bool ReadWholeFile(const fs::path& path, uint64_t limit, std::string* bytes, std::string* problem);

// Keys of one section: each may be given once (a repeated key is reported
// when the section is read).
class Keys {
 public:
  Keys(const Context& context, const Section& section);
  // The setting of that key (any letter case), or null; the key counts as known.
  const Setting* Find(const std::string& key);
  // Reports every key that no Find asked for.
  void RejectUnknown() const;

 private:
  const Context& context_;
  const Section& section_;
  std::vector<const Setting*> seen_;
  std::vector<std::string> known_;
};

// Converts a manifest text to a package line, reporting a problem at `line`.
std::string Line(const Context& context, const Setting& setting, const std::string& utf8);
std::string TextValue(const Context& context, const Setting* setting, const std::string& fallback);
std::optional<bool> FlagValue(const Context& context, const Setting* setting);
std::string FlagLine(bool on);
std::optional<int64_t> NumberValue(const Context& context, const Setting* setting, int64_t low, int64_t high);
// A colour: a decimal number as the package stores it (0x00BBGGRR, or a
// negative system colour), or "#RRGGBB".
std::optional<int64_t> ColourValue(const Context& context, const Setting* setting);

// The installed files' size for the entry's EstimatedSize, in KiB.
uint64_t EstimatedKilobytes(const std::vector<ArchiveFile>& archive);

// ---- Paths (ManifestPaths.cpp)

std::string Backslashes(std::string path);
// The package's path rule on a manifest value, reported at the value's
// line as "KEY: why: "value"". False when the value breaks it.
bool KeepsPathRule(const Context& context, int line, const std::string& key, const std::string& value,
                   package::PathFault fault);

// ---- Sections (ManifestSections.cpp)

// Lines that no key sets: computed by the writer or from the named files.
bool IsComputedLine(int line);

// The keys that [File] and [Files] share.
struct FileOptions {
  std::string target;  // Target, with backslashes; empty: the installation folder
  bool replace = false;
  int32_t attributes = 0;
  bool ok = true;  // false when a value was wrong (and reported)
};

struct Loader {
  Loader(const Context& context, PackagePlan& plan) : context(context), plan(plan) {}
  Context context;
  PackagePlan& plan;
  std::vector<std::string> fileNames;  // UTF-8, as line 0 of each file entry
  std::vector<int> fileLines;          // the manifest line of each file entry
  std::vector<std::pair<std::string, int>> shortcutTargets;
  std::pair<std::string, int> preUninstallProgram;  // its file, and the manifest line
  std::vector<bool> given = std::vector<bool>(package::kHeaderLineCount, false);  // set by a key
  // The product's entry in the list of installed programs, as package lines;
  // empty: not written.
  struct {
    std::string version, publisher, supportUrl, displayIcon;
  } product;
  // The icon and version information of the programs written.
  ProgramIdentity identity;
  int estimatedSizeLine = -1;  // see ManifestResult

  void Setup(const Section& section);
  void UninstallSettings(Keys& keys, const Section& section);
  const Setting* HeaderSetting(Keys& keys, int line);
  void Image(Keys& keys, const char* key, std::string* bytes, int widthLine, int heightLine);
  void License(Keys& keys);
  void Compression(const Setting* setting);
  void AddFile(const Setting& at, const fs::path& source, const std::string& name,
               const std::string& target, bool replace, int32_t attributes);
  void File(const Section& section);
  void Files(const Section& section);
  FileOptions ReadFileOptions(Keys& keys);
  void Registry(const Section& section);
  void Shortcut(const Section& section);
  void AddUninstaller(const std::string& uninstaller, ManifestResult* result);
  void Check(const Section* setup);
  // ManifestProduct.cpp
  void Product(Keys& keys);
  void SetupIcon(const Setting& setting);
  void AddUninstallEntry(bool ourUninstaller);
};

}  // namespace packwriter::manifest
