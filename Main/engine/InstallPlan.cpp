#include "Main/engine/InstallPlan.h"

#include "Main/engine/Engine.h"
#include "extraction/package/PackageFormat.h"
#include "platform/Callback.h"
#include "platform/Text.h"

namespace engine {
namespace {

using namespace std::string_view_literals;
using package::ParseInt;
using platform::RootKey;

constexpr uint32_t kProtectedAttributes = 0x7;  // read-only, hidden, system
constexpr uint32_t kInUseRetryMilliseconds = 500;
constexpr uint32_t kInUseWaitMilliseconds = 10 * 1000;

// The target of file entry i: its explicit path, else InstallDir + its
// name; empty when the file step passes the entry over (its explicit target
// exists and is not to be replaced).
std::string FileTarget(InstallContext& context, int32_t i, const std::string& installDir) {
  const package::Package& pkg = context.package;
  const size_t first = static_cast<size_t>(i) * package::kFileEntryLines;
  const std::string explicitTarget(pkg.fileList[first + 3]);
  if (explicitTarget.empty()) return text::Join({installDir, pkg.fileList[first]});
  return !package::IsOn(pkg.fileList[first + 4]) && context.fs.FileExists(explicitTarget) ? std::string()
                                                                                         : explicitTarget;
}

// The files other than the file entries that the run writes: the links the
// shortcut step makes, in its order, then Uninstall.ini and Uninstall.bmp.
void ForEachOtherFile(InstallContext& context, const std::string& installDir,
                      const platform::Callback<void(const std::string&)>& visit) {
  const package::Package& pkg = context.package;
  if (package::IsOn(pkg, package::kCreateShortcuts)) {
    const int32_t count = ParseInt(pkg, package::kShortcutCount);
    for (int32_t i = 0; i < count; ++i) {
      const std::string link = LinkPathOfEntry(context, static_cast<size_t>(i) * package::kShortcutEntryLines);
      if (!link.empty()) visit(link);
    }
  }
  if (package::IsOn(pkg, package::kRegisterUninstall)) {
    visit(platform::PathIn(installDir, "Uninstall.ini"));
    // An Uninstall.bmp that exists is kept as it is.
    const std::string image = platform::PathIn(installDir, "Uninstall.bmp");
    if (package::IsOn(pkg, package::kCopyUninstallImage) && !context.fs.FileExists(image)) visit(image);
  }
}

// Writes the plan into the journal.
class Planner {
 public:
  Planner(InstallContext& context, Journal* journal) : c_(context), journal_(journal) {}

  // Records the folders of `folder` (ending in a backslash) that do not
  // exist yet; true when the folder itself does not.
  bool Folders(const std::string& folder) {
    if (folder == lastFolder_) return lastFolderMissing_;
    lastFolder_ = folder;
    const std::string deepest = platform::WithoutTrailingBackslash(folder);
    std::string outermost;
    const uint8_t levels = MissingFolders(c_, deepest, &outermost);
    if (levels > 0) journal_->Add(ChangeKind::kFolder, levels, RootKey{}, deepest);
    return lastFolderMissing_ = levels > 0;
  }

  // True when a file exists at `path`.
  bool File(const std::string& path) {
    uint32_t attributes = 0;
    const bool existed = !Folders(platform::FolderPart(path)) && c_.fs.GetAttributes(path, &attributes) &&
                         !(attributes & platform::kAttributeDirectory);
    journal_->Add(ChangeKind::kFile, existed, RootKey{}, path);
    return existed;
  }

  // Records the keys of `key` that do not exist yet; true when the key
  // exists.
  bool Keys(RootKey root, const std::string& key) {
    uint8_t levels = 0;
    for (std::string at = key; levels < 255 && !at.empty() && !c_.registry.KeyExists(root, at); ++levels) {
      at.resize(at.find_last_of('\\') == std::string::npos ? 0 : at.find_last_of('\\'));
    }
    if (levels > 0) journal_->Add(ChangeKind::kKey, levels, root, key);
    return levels == 0;
  }

  void Value(RootKey root, const std::string& key, const std::string& name) {
    platform::RawValue old;
    const bool existed = Keys(root, key) && c_.registry.ReadRawValue(root, key, name, &old);
    journal_->Add(ChangeKind::kValue, existed, root, key, name, existed ? &old : nullptr);
  }

  // A key whose values the run sets: its values now, then the key.
  void KeyValues(RootKey root, const std::string& key) {
    const bool existed = Keys(root, key);
    std::vector<std::string> names;
    if (existed) c_.registry.ListValueNames(root, key, &names);
    for (const std::string& name : names) Value(root, key, name);
    journal_->Add(ChangeKind::kKeyValues, existed, root, key);
  }

 private:
  InstallContext& c_;
  Journal* journal_;
  std::string lastFolder_;
  bool lastFolderMissing_ = false;
};

}  // namespace

uint8_t MissingFolders(InstallContext& context, const std::string& folder, std::string* outermost) {
  uint8_t levels = 0;
  outermost->clear();
  for (std::string at = folder; levels < 255 && !at.empty() && !context.fs.FolderExists(at); ++levels) {
    *outermost = at;
    at.resize(at.find_last_of('\\') == std::string::npos ? 0 : at.find_last_of('\\'));
  }
  return levels;
}

std::vector<VolumeNeed> RoomNeeded(InstallContext& context, const std::string& installDir) {
  std::vector<VolumeNeed> needs;
  uint32_t clusterMask = 0;
  size_t volume = 0;
  // Adds `bytes`, rounded up to whole clusters, to the drive of `path`.
  const auto add = [&](std::string_view path, uint32_t bytes) {
    std::string drive(platform::DriveOf(path));
    if (drive.size() == 3 && drive[0] >= 'a' && drive[0] <= 'z') drive[0] = static_cast<char>(drive[0] - 'a' + 'A');
    if (needs.empty() || needs[volume].root != drive) {
      for (volume = 0; volume < needs.size() && needs[volume].root != drive;) ++volume;
      platform::VolumeSpace space{~uint64_t{0}, 1};
      context.fs.GetVolumeSpace(drive, &space);
      // Clusters are a power of two bytes long.
      clusterMask = space.clusterBytes & (space.clusterBytes - 1) ? 0 : space.clusterBytes - 1;
      if (volume == needs.size()) {
        const uint64_t freeKb = space.freeBytes >> 10;
        needs.push_back(VolumeNeed{drive, 0, freeKb >> 32 ? ~0u : static_cast<uint32_t>(freeKb)});
      }
    }
    const uint32_t rounded = (bytes + clusterMask) & ~clusterMask;
    needs[volume].neededKb += (rounded >> 10) + ((rounded & 1023) != 0);
  };
  const package::Package& pkg = context.package;
  const int32_t count = ParseInt(pkg, package::kFileCount);
  // Uninstall.ini names every file below the installation folder.
  uint32_t listed = 512;
  for (int32_t i = 0; i < count; ++i) {
    const size_t first = static_cast<size_t>(i) * package::kFileEntryLines;
    const int32_t size = ParseInt(pkg.fileList[first + 1]);
    listed += static_cast<uint32_t>(installDir.size() + pkg.fileList[first].size() + 8);
    const std::string target = FileTarget(context, i, installDir);
    if (!target.empty()) add(target, size > 0 ? static_cast<uint32_t>(size) : 0);
  }
  ForEachOtherFile(context, installDir, [&](const std::string& path) { add(path, 1); });
  if (package::IsOn(pkg, package::kRegisterUninstall)) add(installDir, listed);
  return needs;
}

std::string SizeText(uint32_t kb) {
  static constexpr std::string_view kUnits[] = {" КБ", " МБ", " ГБ", " ТБ"};
  int unit = 0;
  uint32_t rest = 0;
  while (kb >= 1024 && unit < 3) {
    rest = kb & 1023;
    kb >>= 10;
    ++unit;
  }
  uint32_t tenths = (rest * 10 + 512) >> 10;
  if (tenths == 10) {
    ++kb;
    tenths = 0;
  }
  const char digit = static_cast<char>('0' + tenths);
  return text::Join({text::Decimal(kb), ",", std::string_view(&digit, 1), kUnits[unit]});
}

bool CheckRoom(InstallContext& context, const std::string& installDir) {
  // The message goes to the log, too.
  for (const VolumeNeed& need : RoomNeeded(context, installDir)) {
    if (need.neededKb > need.freeKb) {
      context.ui.ShowMessage(text::Join({"Недостаточно места на диске ", need.root, "\r\nТребуется: ",
                                         SizeText(need.neededKb), ", свободно: ", SizeText(need.freeKb),
                                         "\r\n\r\nОсвободите место на диске или выберите другую директорию "
                                         "для установки."}),
                             kNoRoomCaption, kMessageWarningOk);
      return false;
    }
  }
  return true;
}

Journal PlanInstallation(InstallContext& context, const std::string& installDir, const std::string& id,
                         std::string* filesExisted) {
  const package::Package& pkg = context.package;
  Journal journal(id);
  Planner planner(context, &journal);

  planner.Folders(installDir);
  const int32_t count = ParseInt(pkg, package::kFileCount);
  filesExisted->clear();
  for (int32_t i = 0; i < count; ++i) {
    const std::string target = FileTarget(context, i, installDir);
    filesExisted->push_back(!target.empty() && planner.File(target) ? '1' : '0');
  }

  if (package::IsOn(pkg, package::kWriteRegistry)) {
    const int32_t values = ParseInt(pkg, package::kRegistryCount);
    for (int32_t i = 0; i < values; ++i) {
      const size_t first = static_cast<size_t>(i) * package::kRegistryEntryLines;
      planner.Value(RootKeyOfCode(ParseInt(pkg.registryList[first])), std::string(pkg.registryList[first + 1]),
                    std::string(pkg.registryList[first + 2]));
    }
  }
  if (package::IsOn(pkg, package::kRegisterUninstall)) {
    planner.KeyValues(RootKey::kLocalMachine, text::Join({kUninstallKeyPrefix, pkg.Line(package::kUninstallName)}));
  }
  // Links and the uninstall files come after the registry: the run writes
  // them after it.
  ForEachOtherFile(context, installDir, [&](const std::string& path) { planner.File(path); });
  return journal;
}

std::string NewRunId(InstallContext& context) {
  const platform::LocalTime now = context.system.Now();
  uint32_t mixed = ((((uint32_t{now.day} * 24u + now.hour) * 60u + now.minute) * 60u + now.second) * 1000u +
                    now.millisecond) ^ (context.system.Milliseconds() << 9);
  std::string id(8, '0');
  for (char& digit : id) {
    digit = "0123456789abcdef"[mixed >> 28];
    mixed <<= 4;
  }
  return id;
}

bool MoveAside(InstallContext& context, const std::string& path, bool copy) {
  if (context.runId.empty()) return true;
  const std::string aside = AsidePath(context.runId, path);
  uint32_t attributes = 0;
  if (context.fs.GetAttributes(aside, &attributes) || !context.fs.GetAttributes(path, &attributes)) return true;
  for (uint32_t waited = 0;;) {
    // Creating a file over a read-only, hidden or system one fails; so does
    // replacing it.
    platform::MoveResult moved = platform::MoveResult::kFailed;
    if (copy) {
      if (context.fs.CopyFileTo(path, aside, true)) moved = platform::MoveResult::kMoved;
    } else if (!(attributes & kProtectedAttributes)) {
      moved = context.fs.RenameFile(path, aside);
    }
    if (moved == platform::MoveResult::kFailed) {
      FailRun(context, path);
      return false;
    }
    if (moved != platform::MoveResult::kInUse) return true;
    context.log.Line({"File in use by another program: ", path});
    if (!ShowsMessageBoxes(context.options)) {
      // Nobody can close the other program: it gets a few seconds.
      if (waited >= kInUseWaitMilliseconds) return false;
      context.system.Sleep(kInUseRetryMilliseconds);
      waited += kInUseRetryMilliseconds;
    } else if (context.ui.ShowMessage(text::Join({"Файл используется другой программой: ", path,
                                                  "\r\n\r\nЗакройте эту программу и нажмите «Повтор» "
                                                  "или нажмите «Отмена», чтобы отменить установку."}),
                                      "Файл используется"sv, kMessageRetryCancel) != kAnswerRetry) {
      return false;
    }
  }
}

}  // namespace engine
