#pragma once
// The file step: every file entry of the package, in section order, copied
// from the file archive to its target path.
#include <string>

namespace engine {

struct InstallContext;

// Width in pixels of the progress bar for `done` of `total` files:
// floor(done / total x 456); 0 when total is not positive.
int ProgressWidth(int32_t done, int32_t total);

// Redraws the progress bar from FilesDone and FilesTotal.
void DrawFileProgress(InstallContext& context);

// Writes every file entry. Makes FolderEdit end in a backslash first (that is
// InstallDir from then on). The archive is TOLQ\NewUnDat.tmp from its start
// when header line 65 is above 0, else the package copy TOLQ\Tmp_Data.tmp
// from DataOffset (a negative line 65 reads like 0, as the extraction treats
// it, so that both agree on where the archive lies).
//
// With the run's plan, a target that existed is moved aside (MoveAside)
// just before it is written.
//
// On any failure (the installation folder cannot be made, the archive cannot
// be opened or ends early, a target cannot be created or written) shows the
// run's failure message (FailRun) and returns false; <path> is the folder,
// the entry's target, or the archive file when it cannot be opened. Logs the
// folder and every file written with its size.
bool InstallFiles(InstallContext& context);

}  // namespace engine
