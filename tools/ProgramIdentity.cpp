/*
 * Puts an icon and version information on a program held in memory. ApplyIdentity reads the
 * program's resources, leaves out those the identity replaces while noting the name and language
 * they were stored under, appends the new ones and writes the whole list back. SetupRole and
 * UninstallerRole supply the texts that differ between the two programs, and VersionOf joins them
 * with the identity's shared texts.
 */
#include "tools/ProgramIdentity.h"

#include <algorithm>

#include "extraction/package/UninstallerMark.h"

namespace packwriter {

ProgramRole SetupRole(const ProgramIdentity& identity, const std::string& outputName) {
  return {"Программа установки " + identity.productName, outputName, "setup"};
}

// Inspect knows our uninstaller by its internal name (UninstallerMark.h).
ProgramRole UninstallerRole(const ProgramIdentity& identity) {
  return {"Программа удаления " + identity.productName, "Uninstall.exe",
          TOLQ_UNINSTALLER_PRODUCT " " TOLQ_UNINSTALLER_VERSION};
}

pe::VersionInfo VersionOf(const ProgramIdentity& identity, const ProgramRole& role) {
  pe::VersionInfo info;
  std::copy(std::begin(identity.fixed), std::end(identity.fixed), info.fixed);
  const std::pair<const char*, const std::string*> strings[] = {
      {"CompanyName", &identity.companyName},   {"FileDescription", &role.description},
      {"FileVersion", &identity.productVersion}, {"InternalName", &role.internalName},
      {"LegalCopyright", &identity.copyright},  {"OriginalFilename", &role.fileName},
      {"ProductName", &identity.productName},   {"ProductVersion", &identity.productVersion}};
  for (const auto& [name, value] : strings) {
    if (!value->empty()) info.strings.emplace_back(name, *value);
  }
  return info;
}

bool ApplyIdentity(std::string* program, const ProgramIdentity& identity, const ProgramRole& role,
                   std::string* error) {
  if (identity.Empty()) return true;
  std::vector<pe::Resource> resources;
  if (!pe::ReadResources(*program, &resources, error)) return false;
  std::vector<pe::Resource> kept;
  // Used when the program has no icon group yet: the new group is then named 1, with language 0.
  pe::ResourceKey group{1, {}};
  uint16_t iconLanguage = 0, versionLanguage = pe::kRussianLanguage;
  bool groupSeen = false, versionSeen = false;
  for (pe::Resource& resource : resources) {
    if (!identity.icon.empty() && (resource.type.Is(pe::kIconType) || resource.type.Is(pe::kIconGroupType))) {
      if (resource.type.Is(pe::kIconGroupType) && !groupSeen) {
        group = resource.name;
        iconLanguage = resource.language;
        groupSeen = true;
      }
      // Old images go together with their groups: the new images are numbered from 1 and would
      // otherwise share numbers with the old ones.
      continue;
    }
    if (identity.version && resource.type.Is(pe::kVersionType)) {
      // Tested before versionSeen is set, so with several version resources the first one's
      // language is kept.
      if (!versionSeen) versionLanguage = resource.language;
      versionSeen = true;
      continue;
    }
    kept.push_back(std::move(resource));
  }
  if (!identity.icon.empty()) {
    for (pe::Resource& icon : pe::IconResources(identity.icon, group, iconLanguage, 1)) kept.push_back(std::move(icon));
  }
  if (identity.version) {
    kept.push_back(pe::Resource{{pe::kVersionType, {}}, {1, {}}, versionLanguage, 0,
                                pe::VersionResource(VersionOf(identity, role))});
  }
  // The first change to *program, so a failed read above leaves it as it was.
  return pe::WriteResources(program, kept, error);
}

}  // namespace packwriter
