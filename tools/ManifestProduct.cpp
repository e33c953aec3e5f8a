// The product's entry in the system's list of installed programs: its
// version, publisher, support address and icon, and what the list shows
// besides (size, folder, quiet removal, no Modify/Repair). The setup program
// writes the uninstall key's name and its command itself; the rest travels as
// entries of the registry section, which every setup program writes, logs,
// undoes on a failed run and lists for the uninstaller.
#include <algorithm>
#include <iterator>

#include "extraction/package/PackageFormat.h"
#include "platform/Text.h"
#include "tools/ManifestParts.h"

namespace packwriter::manifest {

using namespace package;

namespace {

constexpr const char* kLocalMachineCode = "2";
constexpr int kMaxVersionParts = 4;
constexpr int64_t kMaxVersionPart = 65535;  // a part of a fixed file version is 16 bits
// Sixteen 256-pixel images without compression come to 4 MiB.
constexpr uint64_t kLargestIconFile = 16 * 1024 * 1024;

// "1", "1.2", "1.2.3" or "1.2.3.4": digits only, each part 0 to 65535, read
// into `fixed` (the parts not written stay 0). False for anything else.
bool ParseProductVersion(const std::string& value, uint16_t (&fixed)[kMaxVersionParts]) {
  int parts = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = value.find('.', start);
    const std::string part = value.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    const std::optional<int64_t> number =
        part.find_first_not_of("0123456789") == std::string::npos ? ParseDecimal(part, 0, kMaxVersionPart)
                                                                   : std::nullopt;
    if (part.empty() || !number || parts == kMaxVersionParts) return false;
    fixed[parts++] = static_cast<uint16_t>(*number);
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

uint64_t EstimatedKilobytes(const std::vector<ArchiveFile>& archive) {
  uint64_t bytes = 0;
  for (const ArchiveFile& file : archive) bytes += file.size;
  return std::min<uint64_t>((bytes + 1023) / 1024, UINT32_MAX);
}

void Loader::Product(Keys& keys) {
  const Setting* version = keys.Find("ProductVersion");
  if (version) {
    uint16_t fixed[kMaxVersionParts] = {0, 0, 0, 0};
    if (ParseProductVersion(version->value, fixed)) {
      product.version = version->value;
      identity.productVersion = version->value;
      std::copy(std::begin(fixed), std::end(fixed), identity.fixed);
    } else {
      context.Error(version->line, "ProductVersion: expected up to four dotted numbers from 0 to 65535 "
                                   "(1.2.3), not " + Quoted(version->value));
    }
  }
  const Setting* publisher = keys.Find("Publisher");
  product.publisher = publisher ? Line(context, *publisher, publisher->value) : plan.header[kCompanyName];
  const Setting* copyright = keys.Find("Copyright");
  // The version information is the author's once one of its values is.
  identity.version = version || publisher || copyright;
  identity.companyName = publisher ? publisher->value : text::DecodeCp1251(plan.header[kCompanyName]);
  identity.copyright = copyright ? copyright->value : std::string();
  identity.productName = text::DecodeCp1251(plan.header[kProgramName]);
  if (const Setting* icon = keys.Find("SetupIcon")) SetupIcon(*icon);
  if (const Setting* url = keys.Find("SupportURL")) product.supportUrl = Line(context, *url, url->value);
  product.displayIcon = std::string("%PROGDR%\\") + kUninstallerName;
  if (const Setting* icon = keys.Find("DisplayIcon")) {
    const std::string path = Backslashes(icon->value);
    // An icon index may follow the file: "app.exe,1".
    const std::string file = path.substr(0, path.rfind(','));
    if (KeepsPathRule(context, icon->line, icon->key, file, CheckTargetPath(file))) {
      product.displayIcon = Line(context, *icon, path);
    }
  }
}

void Loader::SetupIcon(const Setting& setting) {
  std::string bytes, problem;
  if (!ReadWholeFile(context.Source(setting.value), kLargestIconFile, &bytes, &problem)) {
    context.Error(setting.line, setting.key + ": " + problem);
  } else if (!pe::ReadIcoFile(bytes, &identity.icon, &problem)) {
    context.Error(setting.line, setting.key + ": " + Quoted(setting.value) + ": " + problem);
    identity.icon.clear();
  }
}

// Called when every file is known: the size is the installed files' total.
void Loader::AddUninstallEntry(bool ourUninstaller) {
  std::vector<std::string>& header = plan.header;
  if (!IsOn(header[kRegisterUninstall])) return;
  // An author who switched the registry off gets the entry of old: name
  // and command only.
  if (given[kWriteRegistry] && !IsOn(header[kWriteRegistry])) return;
  header[kWriteRegistry] = FlagLine(true);
  const std::string key = std::string(kUninstallKeyPrefix) + header[kUninstallName];
  const auto add = [&](const char* name, const std::string& value, const char* type) {
    if (value.empty()) return;
    for (const std::string& line : {std::string(kLocalMachineCode), key, std::string(name), value, std::string(type)}) {
      plan.registryLines.push_back(line);
    }
  };

  add("DisplayVersion", product.version, kRegistryTypeString);
  add("Publisher", product.publisher, kRegistryTypeString);
  add("URLInfoAbout", product.supportUrl, kRegistryTypeString);
  add("HelpLink", product.supportUrl, kRegistryTypeString);
  add("DisplayIcon", product.displayIcon, kRegistryTypeString);
  add("InstallLocation", "%PROGDR%", kRegistryTypeString);
  // Only our uninstaller is known to take /VERYSILENT. The quotation marks
  // keep a folder with blanks in one piece.
  if (ourUninstaller) {
    add("QuietUninstallString", std::string("\"%PROGDR%\\") + kUninstallerName + "\" /VERYSILENT",
        kRegistryTypeString);
  }
  add("NoModify", "1", kRegistryTypeDword);
  add("NoRepair", "1", kRegistryTypeDword);
  add("EstimatedSize", std::to_string(EstimatedKilobytes(plan.archive)), kRegistryTypeDword);
  estimatedSizeLine = static_cast<int>(plan.registryLines.size()) - 2;
}

}  // namespace packwriter::manifest
