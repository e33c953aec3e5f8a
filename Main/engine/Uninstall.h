#pragma once
// The uninstall registration: the system's uninstall entry, Uninstall.bmp and
// Uninstall.ini in the installation folder, read by the separate uninstaller.
namespace engine {

struct InstallContext;

// Makes FolderEdit end in a backslash (InstallDir), then writes:
// - HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<line 55>:
//   "DisplayName" = line 55, "UninstallString" = "\"" InstallDir
//   "Uninstall.exe\"" in quotation marks, so that a folder with blanks cannot
//   start another program;
// - Uninstall.bmp, a copy of the top image, when line 68 is "1" (an existing
//   one is kept);
// - Uninstall.ini: [Settings] KF NP DR KM FL PR KR RU PP H1 H2 H3, [Files]
//   1..n the file entries below InstallDir then n+1.. the saved links, and
//   [Register_i] H_Key SybKey ValueName per registry entry. An earlier file
//   is updated key by key, not replaced.
// Every failure is ignored.
void RegisterUninstall(InstallContext& context);

}  // namespace engine
