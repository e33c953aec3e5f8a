#include "Main/engine/InstallPlan.h"

#include "Main/engine/Engine.h"
#include "extraction/package/PackageFormat.h"
#include "platform/Text.h"

namespace engine {
namespace {

using package::ParseInt;

constexpr uint32_t kProtectedAttributes = 0x7;   // read-only, hidden, system
constexpr uint32_t kFolderAttribute = 0x10;      // FILE_ATTRIBUTE_DIRECTORY
constexpr uint32_t kInUseRetryMilliseconds = 500;
constexpr uint32_t kInUseWaitMilliseconds = 10 * 1000;

std::string UninstallKeyOf(const package::Package& pkg) {
  return text::Join({kUninstallKeyPrefix, pkg.Line(package::kUninstallName)});
}

// The target of file entry i: its explicit path, else InstallDir + its name.
std::string FileTarget(const package::Package& pkg, int32_t i, const std::string& installDir) {
  const size_t first = static_cast<size_t>(i) * package::kFileEntryLines;
  const std::string_view explicitTarget = pkg.fileList[first + 3];
  return explicitTarget.empty() ? text::Join({installDir, pkg.fileList[first]}) : std::string(explicitTarget);
}

// An entry whose explicit target exists and is not to be replaced is passed
// over by the file step.
bool KeptByFileStep(platform::FileSystem& fs, const package::Package& pkg, int32_t i) {
  const size_t first = static_cast<size_t>(i) * package::kFileEntryLines;
  const std::string_view explicitTarget = pkg.fileList[first + 3];
  return !explicitTarget.empty() && !package::IsOn(pkg.fileList[first + 4]) &&
         fs.FileExists(std::string(explicitTarget));
}

// The link files the shortcut step will make, in its order.
template <typename Visit>
void ForEachLink(InstallContext& context, Visit visit) {
  const package::Package& pkg = context.package;
  if (!package::IsOn(pkg, package::kCreateShortcuts)) return;
  const int32_t count = ParseInt(pkg, package::kShortcutCount);
  for (int32_t i = 0; i < count; ++i) {
    const std::string link = LinkPathOfEntry(context, static_cast<size_t>(i) * package::kShortcutEntryLines);
    if (!link.empty()) visit(link);
  }
}

class Planner {
 public:
  Planner(InstallContext& context, InstallPlan* plan) : c_(context), plan_(plan) {}

  // Records the folders of `folder` (ending in a backslash) that do not
  // exist yet, outermost first; false when the folder exists.
  bool Folders(const std::string& folder) {
    if (folder == lastFolder_) return lastFolderMissing_;
    lastFolder_ = folder;
    std::vector<std::string> missing;
    for (std::string at = folder; !at.empty() && !c_.fs.FolderExists(at);) {
      missing.push_back(platform::WithoutTrailingBackslash(at));
      std::string above = platform::FolderPart(missing.back());
      if (above == at) break;
      at = std::move(above);
    }
    for (size_t i = missing.size(); i-- > 0;) Add(ChangeKind::kFolder, false, missing[i]);
    lastFolderMissing_ = !missing.empty();
    return lastFolderMissing_;
  }

  // A file the run writes; true when one exists there now.
  bool File(ChangeKind kind, const std::string& path) {
    const bool folderMissing = Folders(platform::FolderPart(path));
    uint32_t attributes = 0;
    const bool existed = !folderMissing && c_.fs.GetAttributes(path, &attributes) && !(attributes & kFolderAttribute);
    Add(kind, existed, path);
    return existed;
  }

  // The registry keys of `key` that do not exist yet, outermost first.
  void Keys(platform::RootKey root, const std::string& key) {
    std::vector<std::string> missing;
    for (std::string at = key; !at.empty() && !c_.registry.KeyExists(root, at);) {
      missing.push_back(at);
      const size_t cut = at.find_last_of('\\');
      at.resize(cut == std::string::npos ? 0 : cut);
    }
    for (size_t i = missing.size(); i-- > 0;) Add(ChangeKind::kKey, false, missing[i], root);
  }

  void Value(platform::RootKey root, const std::string& key, const std::string& name) {
    Keys(root, key);
    Change& change = Add(ChangeKind::kValue, false, key, root);
    change.name = name;
    change.existed = c_.registry.ReadRawValue(root, key, name, &change.old);
  }

  // A key whose values the run sets: all of them as they are now.
  void Snapshot(platform::RootKey root, const std::string& key) {
    Keys(root, key);
    Change& change = Add(ChangeKind::kKeySnapshot, c_.registry.KeyExists(root, key), key, root);
    std::vector<std::string> names;
    if (!change.existed || !c_.registry.ListValueNames(root, key, &names)) return;
    for (std::string& name : names) {
      NamedValue value{std::move(name), {}};
      if (c_.registry.ReadRawValue(root, key, value.name, &value.value)) change.values.push_back(std::move(value));
    }
  }

 private:
  Change& Add(ChangeKind kind, bool existed, const std::string& path,
              platform::RootKey root = platform::RootKey::kClassesRoot) {
    Change& change = plan_->journal.changes.emplace_back();
    change.kind = kind;
    change.existed = existed;
    change.root = root;
    change.path = path;
    return change;
  }

  InstallContext& c_;
  InstallPlan* plan_;
  std::string lastFolder_;
  bool lastFolderMissing_ = false;
};

}  // namespace

std::vector<VolumeNeed> RoomNeeded(InstallContext& context, const std::string& installDir) {
  const package::Package& pkg = context.package;
  std::vector<VolumeNeed> needs;
  uint32_t cluster = 1;
  size_t volume = 0;
  std::string lastFolder;
  // Adds `bytes` (rounded up to whole clusters) to the volume of `path`.
  const auto add = [&](const std::string& path, uint64_t bytes) {
    const std::string folder = platform::FolderPart(path);
    if (needs.empty() || folder != lastFolder) {
      lastFolder = folder;
      platform::VolumeSpace space;
      if (!context.fs.GetVolumeSpace(folder, &space)) space = {folder, ~uint64_t{0}, 1};
      cluster = space.clusterBytes & (space.clusterBytes - 1) ? 1 : space.clusterBytes;  // a power of two
      if (cluster == 0) cluster = 1;
      for (volume = 0; volume < needs.size() && text::AsciiLower(needs[volume].root) != text::AsciiLower(space.root);) {
        ++volume;
      }
      if (volume == needs.size()) needs.push_back(VolumeNeed{space.root, 0, space.freeBytes});
    }
    needs[volume].needed += (bytes + cluster - 1) & ~uint64_t{cluster - 1};
  };

  const int32_t count = ParseInt(pkg, package::kFileCount);
  // Uninstall.ini lists every file below the installation folder.
  uint64_t listed = 512;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t size = ParseInt(pkg.fileList[static_cast<size_t>(i) * package::kFileEntryLines + 1]);
    listed += installDir.size() + pkg.fileList[static_cast<size_t>(i) * package::kFileEntryLines].size() + 8;
    if (KeptByFileStep(context.fs, pkg, i)) continue;
    add(FileTarget(pkg, i, installDir), size > 0 ? static_cast<uint64_t>(size) : 0);
  }
  ForEachLink(context, [&](const std::string& link) { add(link, 1); });
  if (package::IsOn(pkg, package::kRegisterUninstall)) {
    add(installDir + "Uninstall.ini", listed);
    add(installDir + "Uninstall.bmp", 1);
  }
  return needs;
}

std::vector<VolumeNeed> VolumesShort(const std::vector<VolumeNeed>& needs) {
  std::vector<VolumeNeed> shortOfRoom;
  for (const VolumeNeed& need : needs) {
    if (need.needed > need.free) shortOfRoom.push_back(need);
  }
  return shortOfRoom;
}

std::string SizeText(uint64_t bytes) {
  static constexpr const char* kUnits[] = {" КБ", " МБ", " ГБ", " ТБ"};
  if (bytes < 1024) return text::Join({text::Decimal(static_cast<int64_t>(bytes)), " байт"});
  int unit = 0;
  while (unit < 3 && bytes >= uint64_t{1024} << (10 * (unit + 1))) ++unit;
  // Tenths of the unit, rounded; below 10,240 (or capped), so 32-bit
  // arithmetic suffices from here on.
  const int shift = 10 * (unit + 1);
  const uint64_t capped = bytes < (uint64_t{1} << 56) ? bytes : (uint64_t{1} << 56);
  const uint32_t tenths = static_cast<uint32_t>((capped * 10 + (uint64_t{1} << (shift - 1))) >> shift);
  const char digit[2] = {static_cast<char>('0' + tenths % 10), '\0'};
  return text::Join({text::Decimal(tenths / 10), ",", std::string_view(digit), std::string_view(kUnits[unit])});
}

std::string NoRoomMessage(const VolumeNeed& need) {
  return text::Join({"Недостаточно места на диске ", need.root, "\r\nТребуется: ", SizeText(need.needed),
                     ", свободно: ", SizeText(need.free),
                     "\r\n\r\nОсвободите место на диске или выберите другую директорию для установки."});
}

bool CheckRoom(InstallContext& context, const std::string& installDir) {
  const std::vector<VolumeNeed> needs = RoomNeeded(context, installDir);
  for (const VolumeNeed& need : needs) {
    context.log.Line({"Room on ", need.root, ": ", text::Decimal(static_cast<int64_t>(need.needed)), " bytes needed, ",
                      text::Decimal(static_cast<int64_t>(need.free)), " free"});
  }
  const std::vector<VolumeNeed> shortOfRoom = VolumesShort(needs);
  if (shortOfRoom.empty()) return true;
  context.ui.ShowMessage(NoRoomMessage(shortOfRoom.front()), kNoRoomCaption, kMessageWarningOk);
  return false;
}

bool InstallPlan::ExistedBefore(std::string_view path) const {
  for (const Change& change : journal.changes) {
    if (change.existed && change.path == path &&
        (change.kind == ChangeKind::kFile || change.kind == ChangeKind::kCopiedFile)) {
      return true;
    }
  }
  return false;
}

InstallPlan PlanInstallation(InstallContext& context, const std::string& installDir, const std::string& id) {
  const package::Package& pkg = context.package;
  InstallPlan plan;
  plan.journal.id = id;
  Planner planner(context, &plan);

  planner.Folders(installDir);
  const int32_t count = ParseInt(pkg, package::kFileCount);
  plan.moveAside.assign(count > 0 ? static_cast<size_t>(count) : 0, false);
  for (int32_t i = 0; i < count; ++i) {
    if (KeptByFileStep(context.fs, pkg, i)) continue;
    plan.moveAside[static_cast<size_t>(i)] = planner.File(ChangeKind::kFile, FileTarget(pkg, i, installDir));
  }

  if (package::IsOn(pkg, package::kWriteRegistry)) {
    const int32_t values = ParseInt(pkg, package::kRegistryCount);
    for (int32_t i = 0; i < values; ++i) {
      const size_t first = static_cast<size_t>(i) * package::kRegistryEntryLines;
      const std::string_view typeWord = pkg.registryList[first + 4];
      if (typeWord != package::kRegistryTypeString && typeWord != package::kRegistryTypeBinary &&
          typeWord != package::kRegistryTypeDword) {
        continue;
      }
      planner.Value(RootKeyOfCode(ParseInt(pkg.registryList[first])), std::string(pkg.registryList[first + 1]),
                    std::string(pkg.registryList[first + 2]));
    }
  }

  ForEachLink(context, [&](const std::string& link) { planner.File(ChangeKind::kFile, link); });

  if (package::IsOn(pkg, package::kRegisterUninstall)) {
    planner.Snapshot(platform::RootKey::kLocalMachine, UninstallKeyOf(pkg));
    planner.File(ChangeKind::kCopiedFile, installDir + "Uninstall.ini");
    // An Uninstall.bmp that exists is kept as it is; only a new one is the run's.
    const std::string image = installDir + "Uninstall.bmp";
    if (package::IsOn(pkg, package::kCopyUninstallImage) && !context.fs.FileExists(image)) {
      planner.File(ChangeKind::kFile, image);
    }
  }
  return plan;
}

std::string NewRunId(InstallContext& context) {
  const platform::LocalTime now = context.system.Now();
  const uint32_t seconds = ((uint32_t{now.month} * 31u + now.day) * 24u + now.hour) * 3600u + now.minute * 60u + now.second;
  uint32_t mixed = (seconds * 1000u + now.millisecond) ^ (context.system.Milliseconds() << 7);
  std::string id(8, '0');
  for (char& digit : id) {
    digit = "0123456789abcdef"[mixed >> 28];
    mixed <<= 4;
  }
  return id;
}

bool MoveAside(InstallContext& context, const std::string& path) {
  const std::string aside = AsidePath(context.plan->journal, path);
  uint32_t attributes = 0;
  // Moved aside already: an earlier entry of this run wrote the same target.
  if (context.fs.GetAttributes(aside, &attributes) || !context.fs.GetAttributes(path, &attributes)) return true;
  for (uint32_t waited = 0;;) {
    // Creating a file over a read-only, hidden or system one fails; so does
    // replacing it.
    const platform::MoveResult moved = attributes & kProtectedAttributes ? platform::MoveResult::kFailed
                                                                         : context.fs.RenameFile(path, aside);
    if (moved == platform::MoveResult::kFailed) {
      FailRun(context, path);
      return false;
    }
    if (moved != platform::MoveResult::kInUse) return true;
    context.log.Line({"File in use by another program: ", path});
    if (!ShowsMessageBoxes(context.options)) {
      // Nobody can close the other program: give it a few seconds.
      if (waited >= kInUseWaitMilliseconds) return false;
      context.system.Sleep(kInUseRetryMilliseconds);
      waited += kInUseRetryMilliseconds;
    } else if (context.ui.ShowMessage(text::Join({"Файл используется другой программой: ", path,
                                                  "\r\n\r\nЗакройте эту программу и нажмите «Повтор» "
                                                  "или нажмите «Отмена», чтобы отменить установку."}),
                                      "Файл используется", kMessageRetryCancel) != kAnswerRetry) {
      return false;
    }
  }
}

}  // namespace engine
