#pragma once
// Uninstall.ini, the description of an installation that the setup program
// leaves in the installation folder (code page 1251):
//
//   [Settings]  KF  number of file and shortcut entries of the last installation
//               NP  program name            RU  name of the uninstall key
//               DR  "1": ask about FL       PP  installation folder, "\" at the end
//               KM  closing text            H1  "1": Uninstall.bmp is transparent
//               FL  data path (expanded)    H2  its top offset
//               PR  pre-uninstall program   H3  its left offset
//               KR  number of registry entries
//   [Files]     1=<full path> 2=... the installed files below PP, then the
//               shortcut files; an earlier, larger installation into the
//               same folder leaves its keys beyond KF
//   [Register_N] H_Key=<root code> SybKey=<key path> ValueName=<value name>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Registry.h"

namespace uninstall {

struct RegistryValueEntry {
  platform::RootKey root = platform::RootKey::kClassesRoot;
  std::string key;
  std::string name;
};

struct UninstallInfo {
  std::string programName;          // NP
  std::string installDir;           // PP, canonical (no trailing backslash)
  std::string uninstallKey;         // RU
  bool askAboutData = false;        // DR is "1"
  std::string closingText;          // KM
  std::string dataPath;             // FL
  std::string preUninstallProgram;  // PR
  bool imageTransparent = false;    // H1
  int32_t imageTop = 0;             // H2
  int32_t imageLeft = 0;            // H3
  // Every numbered key of [Files], in the order of the numbers, whatever KF says.
  std::vector<std::string> files;
  // Every complete [Register_N] section, in the order of N, whatever KR says.
  std::vector<RegistryValueEntry> registryValues;
  // The SHA-256 of the bytes read (platform::DigestHex).
  std::string digest;
};

enum class IniState {
  kRead,
  kMissing,  // no Uninstall.ini
  // Unreadable, no [Settings], or PP missing, not a full path, or not the
  // folder that holds this Uninstall.ini (a copy of an installation folder
  // must not remove the original installation).
  kDamaged,
  // Changed since the setup program wrote it (its SHA-256 is not the one the
  // uninstall key holds), or it names an uninstall key that is not this
  // installation's.
  kChanged,
};

IniState ReadUninstallIni(platform::FileSystem& fs, const std::string& iniPath, UninstallInfo* info);

// Checks a read Uninstall.ini against its record in the uninstall key it
// names: kRead when the key holds the SHA-256 of the file's bytes, or (an
// installation made before the record) holds none and its UninstallString
// names the uninstaller in this folder; kChanged otherwise.
IniState CheckUninstallRecord(platform::Registry& registry, const std::string& iniPath, const UninstallInfo& info);

}  // namespace uninstall
