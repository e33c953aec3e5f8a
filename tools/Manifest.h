#pragma once
// The author's manifest: a UTF-8 INI file with named keys, turned into a
// package plan. Every problem is reported as "FILE:LINE: message", naming
// the manifest line that caused it.
//
//   [Setup]      header settings, by the names of package::kHeaderLines, and
//                License, TopImage, LeftImage, Compression
//   [File]       one file: Source, Name, Target, Replace, Attributes
//   [Files]      a folder, recursively, sorted byte-wise: Source, Folder,
//                Target, Replace, Attributes
//   [Registry]   one value: Root, Key, Name, Value, Type
//   [Shortcut]   one link: Location, Name, Target, WorkingDir, Arguments,
//                Description
//
// [File], [Files], [Registry] and [Shortcut] may be repeated; entries keep
// the order of the manifest. tools/MANIFEST.md describes every key.
#include <string>
#include <vector>

#include "tools/PackageWriter.h"
#include "tools/ProgramIdentity.h"

namespace packwriter {

struct ManifestResult {
  PackagePlan plan;
  // How the package's Uninstall.exe came in: a file entry of the manifest
  // (true), or added from `uninstaller` (false, uninstallerAdded set).
  bool ownUninstaller = false;
  bool uninstallerAdded = false;  // then the last file entry
  // SetupIcon and the version information, for the programs written.
  ProgramIdentity identity;
  // The registry line that holds the entry's EstimatedSize; -1: none.
  int estimatedSizeLine = -1;
  std::vector<std::string> errors;    // "FILE:LINE: message"; empty on success
  std::vector<std::string> warnings;  // the package is written all the same
};

// Reads the manifest and every file it names (sizes, images, licence).
// Source paths are relative to the manifest's folder. When the package
// registers an uninstaller (RegisterUninstall) and no file entry installs
// Uninstall.exe into the installation folder, `uninstaller` (when given and
// present) is added as that file, after the manifest's own entries.
ManifestResult LoadManifest(const std::string& manifestPath, const std::string& uninstaller = std::string());

// The whole build: loads the manifest and, when it has no errors, writes
// the setup program. *messages receives the warnings and errors, one line
// each. On failure nothing is written at `outPath` (a file already there is
// left as it was).
bool BuildProgram(const std::string& manifestPath, const std::string& stubPath,
                  const std::string& outPath, const WriteOptions& options,
                  std::vector<std::string>* messages, WriteResult* result, size_t* fileCount);

// The sections and keys of the manifest, for --help.
std::string ManifestKeys();

// One line of text for a package line: UTF-8 to cp1251. False, with a reason
// in *problem, for a character that cp1251 lacks or for CR, LF or byte 26.
bool ToPackageLine(const std::string& utf8, std::string* line, std::string* problem);

// Width and height of a BMP file's picture; false when it is not a BMP file.
bool ReadBmpSize(const std::string& bytes, int32_t* width, int32_t* height);

}  // namespace packwriter
