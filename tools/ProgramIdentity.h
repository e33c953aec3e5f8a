#pragma once
// The author's identity on the programs the writer puts out: the icon of the
// setup program and of the uninstaller it adds, and their version
// information (tools/PeResources.h writes the resources).
#include <string>
#include <vector>

#include "tools/PeResources.h"

namespace packwriter {

struct ProgramIdentity {
  std::vector<pe::IconImage> icon;  // SetupIcon's images; empty: the program keeps its own
  // The version resource, written when `version` is set; empty texts are
  // left out.
  bool version = false;
  uint16_t fixed[4] = {0, 0, 0, 0};  // from ProductVersion
  std::string productVersion;        // UTF-8, as the manifest gives them
  std::string companyName;
  std::string copyright;
  std::string productName;

  bool Empty() const { return icon.empty() && !version; }
};

// What the version information says of one program.
struct ProgramRole {
  std::string description;   // FileDescription
  std::string fileName;      // OriginalFilename
  std::string internalName;  // InternalName
};

// The role of the setup program written as `outputName`, and of the
// uninstaller the writer adds.
ProgramRole SetupRole(const ProgramIdentity& identity, const std::string& outputName);
ProgramRole UninstallerRole(const ProgramIdentity& identity);

// Gives the program in *program the identity: the icon replaces every icon
// it has, under the name of its first icon group (the name its windows load
// it by); the version resource replaces its own. Its other resources (the
// manifest) are kept. Nothing changes for an empty identity.
bool ApplyIdentity(std::string* program, const ProgramIdentity& identity, const ProgramRole& role,
                   std::string* error);

// The version strings that ApplyIdentity writes, in their order.
pe::VersionInfo VersionOf(const ProgramIdentity& identity, const ProgramRole& role);

}  // namespace packwriter
