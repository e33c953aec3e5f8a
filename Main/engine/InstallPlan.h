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

// The room a run needs on one volume, and what the volume has free.
struct VolumeNeed {
  std::string root;
  uint64_t needed = 0;
  uint64_t free = 0;
};

// What the run will write, per volume (the installation folder's, and those
// of explicit targets), each file rounded up to whole clusters: every file
// entry (one whose explicit target exists and is kept takes nothing), and a
// cluster for each link and each uninstall file. A file that is replaced
// still takes its room: the old one waits aside until the run completes.
std::vector<VolumeNeed> RoomNeeded(InstallContext& context, const std::string& installDir);
// The volumes without room enough, from RoomNeeded's list.
std::vector<VolumeNeed> VolumesShort(const std::vector<VolumeNeed>& needs);

// "12,3 МБ": a size for people, in bytes, КБ, МБ or ГБ.
std::string SizeText(uint64_t bytes);

// The message for a volume without room enough, naming it, the room needed
// and the room free.
std::string NoRoomMessage(const VolumeNeed& need);
inline constexpr const char* kNoRoomCaption = "Недостаточно места на диске";

// Says so when a volume lacks room (the message, or the log where no box
// may show) and returns false; true when every volume has room.
bool CheckRoom(InstallContext& context, const std::string& installDir);

struct InstallPlan {
  Journal journal;
  // Per file entry: its target exists and is moved aside just before it is
  // written (only the first entry of a target, when several share one).
  std::vector<bool> moveAside;

  // Whether the journal records the file at `path` (a link, Uninstall.ini)
  // as one that existed, to be moved or copied aside before it is replaced.
  bool ExistedBefore(std::string_view path) const;
};

// The plan of a run into `installDir`: the folders it makes, the files it
// writes, the registry keys and values the registry step writes (line 49),
// the links (line 53), the uninstall entry, Uninstall.ini and Uninstall.bmp
// (line 56), in the order the run makes them. `id` names the run.
InstallPlan PlanInstallation(InstallContext& context, const std::string& installDir, const std::string& id);

// A name for this run: eight hexadecimal digits from the clock.
std::string NewRunId(InstallContext& context);

// Moves the existing file at `path` aside (AsidePath) before the run
// replaces it. A file that another program holds open is tried again while
// the user asks for it (unattended: for a few seconds). False when it cannot
// be moved, after saying so (a read-only, hidden or system file, or one that
// cannot be moved, gets the run's failure message; a file in use was named
// already): the caller stops, and the run is undone.
bool MoveAside(InstallContext& context, const std::string& path);

}  // namespace engine
