#pragma once
// Before an installation run changes anything: the room it needs on each
// volume, and its plan, the journal of every change it will make (see
// Journal.h), with what each target held before.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Main/engine/Journal.h"

namespace engine {

struct InstallContext;

// The room a run needs on one drive, and what the drive has free, in
// kilobytes (KiB), so that the arithmetic stays 32-bit: 4 TB at most.
struct VolumeNeed {
  std::string root;  // the drive (platform::DriveOf), its letter in upper case
  uint32_t neededKb = 0;
  uint32_t freeKb = 0;
};

// What the run will write, per drive (the installation folder's, and those
// of explicit targets), each file rounded up to whole clusters: every file
// entry (one whose explicit target exists and is kept takes nothing), and a
// cluster for each link and each uninstall file; each file's clusters are
// rounded up to whole kilobytes. A file that is replaced
// still takes its room: the old one waits aside until the run completes.
std::vector<VolumeNeed> RoomNeeded(InstallContext& context, const std::string& installDir);
// "12,3 МБ": kilobytes for people, in КБ, МБ, ГБ or ТБ with one decimal.
std::string SizeText(uint32_t kb);

inline constexpr std::string_view kNoRoomCaption = "Недостаточно места на диске";

// When a drive lacks room, says so (naming it, the room needed and the room
// free; only logged where no box may show) and returns false.
bool CheckRoom(InstallContext& context, const std::string& installDir);

// The journal of a run into `installDir` (see Journal.h): the folders it
// makes, the files it writes, the registry keys and values the registry step
// writes (line 49), the links (line 53), the uninstall entry, Uninstall.ini
// and Uninstall.bmp (line 56), in the order the run makes them, each with
// whether something was there before. *filesExisted gets one character per
// file entry: '1' when its target exists now (it is moved aside before it
// is written), else '0'.
Journal PlanInstallation(InstallContext& context, const std::string& installDir, const std::string& id,
                         std::string* filesExisted);

// How many of `folder` (no trailing backslash) and the folders above it do
// not exist (at most 255); *outermost gets the outermost of them, the first
// that making the folder creates (empty when the folder exists).
uint8_t MissingFolders(InstallContext& context, const std::string& folder, std::string* outermost);

// A name for this run: eight hexadecimal digits from the clock.
std::string NewRunId(InstallContext& context);

// Before the run replaces the file at `path`: moves it aside (AsidePath),
// or for a file that is updated in place (`copy`), copies it there. Nothing
// to do when the run has no id (a step called on its own), when nothing is
// there, or when it waits aside already (an earlier entry wrote the same
// target). A file that another program holds open is tried again while the
// user asks for it (unattended: for a few seconds). False when it cannot be
// done, after saying so (a read-only, hidden or system file, or one that
// cannot be moved, gets the run's failure message; a file in use was named
// already): the caller stops, and the run is undone.
bool MoveAside(InstallContext& context, const std::string& path, bool copy = false);

}  // namespace engine
