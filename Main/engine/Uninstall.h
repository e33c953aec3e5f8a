#pragma once
// The uninstall registration: the system's uninstall entry, Uninstall.bmp and
// Uninstall.ini in the installation folder, read by the separate uninstaller.
#include "extraction/package/PackageFormat.h"

namespace engine {

struct InstallContext;

using package::kUninstallKeyPrefix;

// Makes FolderEdit end in a backslash (InstallDir), then writes:
// - HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<line 55>:
//   "DisplayName" = line 55, "UninstallString" = "\"" InstallDir
//   "Uninstall.exe\"" in quotation marks, so that a folder with blanks cannot
//   start another program, "InstallDate" = the local date, YYYYMMDD;
// - Uninstall.bmp, a copy of the top image, when line 68 is "1" (an existing
//   one is kept);
// - Uninstall.ini: [Settings] KF NP DR KM FL PR KR RU PP H1 H2 H3, [Files]
//   1..n the file entries below InstallDir then n+1.. the saved links, and
//   [Register_i] H_Key SybKey ValueName per registry entry. An earlier file
//   is updated key by key, not replaced.
// Failures of the registry and of Uninstall.bmp are ignored. Uninstall.ini
// that cannot be written fails the run (false, after the run's failure
// message): without it the installation could not be removed. An
// Uninstall.ini that the run's plan found is copied aside first.
bool RegisterUninstall(InstallContext& context);

}  // namespace engine
