/*
 * Carries out an uninstallation one step at a time: CarryOut sends a step to the routine for its
 * kind, and StepLabel words the status text for it. CarryOut returns nothing; the outcome gathers
 * in the RemovalReport passed along, as a count of removed items, problems with their reasons,
 * kept folders and the paths marked for the restart. Folder steps read those marks, so the files
 * in a folder and the folders inside it must have had their steps before the folder's own.
 */
#include "Uninstall/Removal.h"

#include <algorithm>

#include "Uninstall/Paths.h"
#include "extraction/package/PackageFormat.h"
#include "platform/Text.h"

namespace uninstall {
namespace {

using platform::RemoveResult;

constexpr const char* kInUseAtRestart = "файл занят другой программой, он будет удален при перезагрузке компьютера";
constexpr const char* kFolderAtRestart = "папка будет удалена при перезагрузке компьютера";
constexpr const char* kInUse = "файл занят другой программой";
constexpr const char* kDenied = "нет доступа";
constexpr const char* kFailed = "удалить не удалось";
constexpr const char* kRegistryDenied = "нет доступа к реестру";
constexpr const char* kKeyNotEmpty = "в разделе есть вложенные разделы";
constexpr const char* kFolderNotListed = "содержимое папки не удалось прочитать";
constexpr const char* kFolderKept = "в папке остались файлы, которые удалить не удалось";
constexpr uint32_t kNormalAttributes = 0x80;  // FILE_ATTRIBUTE_NORMAL
// The top data folder has depth 0, so a folder 64 levels below it is still entered and one at 65
// is reported and left.
constexpr int kDeepestDataFolder = 64;
constexpr size_t kLongestStatusPath = 60;  // characters that the status line shows

// Counts code points, not bytes: a Cyrillic letter takes two bytes in UTF-8, so a byte count would
// cut Russian paths far too early.
size_t Characters(const std::string& text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) text::NextCodePoint(text, &at);
  return count;
}

// A long path keeps its drive and its last names: "C:\...\Programs\Tool".
std::string Shortened(const std::string& path) {
  if (Characters(path) <= kLongestStatusPath) return path;
  const size_t root = path.find('\\');
  std::string tail = path.substr(path.rfind('\\'));
  // Whole names join the tail from the end while the drive, the four characters of "\..." and the
  // tail fit the limit: 60 - 2 - 4 leaves 54 for the tail after "C:". The first name after the
  // drive never joins, or the dots would stand for nothing. The last name is kept however long it
  // is, so the result can exceed the limit.
  for (size_t at = path.rfind('\\'); at != std::string::npos && at > root;) {
    const size_t before = path.rfind('\\', at - 1);
    if (before == std::string::npos || before <= root ||
        Characters(path.substr(before, at - before) + tail) + root + 4 > kLongestStatusPath) {
      break;
    }
    tail = path.substr(before, at - before) + tail;
    at = before;
  }
  return path.substr(0, root) + "\\..." + tail;
}

const char* RootName(platform::RootKey root) { return package::NameOfRootKey(root).longName; }

// The third value, true, sets this entry apart from the problems pushed without it. The path is
// stored as its PathKey, so that IsMarkedForRestart finds it in any letter case. A marked item
// does not count as removed.
void MarkForRestart(const std::string& path, const char* reason, RemovalReport* report) {
  report->problems.push_back({path, reason, true});
  report->markedForRestart.push_back(PathKey(path));
}

bool IsMarkedForRestart(const std::string& path, const RemovalReport& report) {
  const std::vector<std::string>& marked = report.markedForRestart;
  return std::find(marked.begin(), marked.end(), PathKey(path)) != marked.end();
}

// A file: removed; a read-only file after its attributes are cleared; a
// file in use (or one that still refuses) marked for removal at the restart.
void RemoveFile(const std::string& path, RemovalServices& services, RemovalReport* report) {
  RemoveResult result = services.files.TryRemoveFile(path);
  // If the attributes cannot be set, the first result stands; after a second try the switch judges
  // the newer one, which may differ in kind.
  if (result == RemoveResult::kDenied && services.fs.SetAttributes(path, kNormalAttributes)) {
    result = services.files.TryRemoveFile(path);
  }
  switch (result) {
    case RemoveResult::kRemoved:
      ++report->removed;
      return;
    // Already gone is as good as removed, but it is not counted.
    case RemoveResult::kMissing:
      return;
    case RemoveResult::kInUse:
    case RemoveResult::kDenied:
      if (services.files.RemoveAtRestart(path)) {
        MarkForRestart(path, kInUseAtRestart, report);
      } else {
        report->problems.push_back({path, result == RemoveResult::kInUse ? kInUse : kDenied});
      }
      return;
    case RemoveResult::kFailed:
      report->problems.push_back({path, kFailed});
      return;
  }
}

// An empty folder: removed, or marked for the restart when it is in use.
// A folder that still holds only what is marked for the restart is marked
// too; otherwise it stays. True when the folder is gone or marked.
bool RemoveFolderIfEmpty(const std::string& folder, RemovalServices& services, RemovalReport* report) {
  std::vector<platform::FolderEntry> entries;
  if (!services.files.ListFolder(folder, &entries)) return false;
  for (const platform::FolderEntry& entry : entries) {
    // One entry without a mark is enough to keep the folder, even if others in it go at the
    // restart.
    if (!IsMarkedForRestart(folder + "\\" + entry.name, *report)) return false;
  }
  if (entries.empty() && services.fs.RemoveEmptyFolder(folder)) {
    ++report->removed;
    return true;
  }
  // Reached by an empty folder that would not go and by one with nothing but marked entries. The
  // folder's own mark then lets its parent pass the test above, so a whole chain can go at the
  // restart.
  if (services.files.RemoveAtRestart(folder)) {
    MarkForRestart(folder, kFolderAtRestart, report);
    return true;
  }
  return false;
}

// The data folder with everything in it. Links are removed themselves and
// never entered; a folder deeper than any sensible data folder is left.
void RemoveTree(const std::string& folder, int depth, RemovalServices& services, RemovalReport* report) {
  std::vector<platform::FolderEntry> entries;
  if (depth > kDeepestDataFolder || !services.files.ListFolder(folder, &entries)) {
    report->problems.push_back({folder, kFolderNotListed});
    return;
  }
  for (const platform::FolderEntry& entry : entries) {
    const std::string path = folder + "\\" + entry.name;
    // Entering a linked folder would delete files that lie outside the data folder.
    if (entry.folder && !entry.link) {
      RemoveTree(path, depth + 1, services, report);
    } else if (entry.folder) {
      if (services.fs.RemoveEmptyFolder(path)) {
        ++report->removed;
      } else {
        report->problems.push_back({path, kFailed});
      }
    } else {
      RemoveFile(path, services, report);
    }
  }
  // The contents have been dealt with by now. An item that stays keeps its folder, which in turn
  // keeps the one above, so each level up to the top reports itself.
  if (!RemoveFolderIfEmpty(folder, services, report)) report->problems.push_back({folder, kFolderKept});
}

// Deletes `key` and then its parents while they are empty, never a key of
// `keepDepth` names or fewer.
void RemoveEmptyKeys(platform::RootKey root, std::string key, size_t keepDepth, RemovalServices& services) {
  // With `keepDepth` 1, "Software\Vendor\Tool" loses Tool (3 names), then Vendor (2), and stops at
  // Software (1). The first key that is not empty or cannot be deleted ends the climb. `keepDepth`
  // must be at least 1: that guarantees a backslash for the cut in the loop.
  while (static_cast<size_t>(std::count(key.begin(), key.end(), '\\')) + 1 > keepDepth &&
         services.registry.KeyIsEmpty(root, key) && services.registry.DeleteKey(root, key) == RemoveResult::kRemoved) {
    key.resize(key.rfind('\\'));
  }
}

// Deletes one value, then its key and the parents while they are empty.
void RemoveRegistryValue(const Step& step, RemovalServices& services, RemovalReport* report) {
  const RemoveResult result = services.registry.DeleteValue(step.root, step.key, step.name);
  const std::string item = std::string(RootName(step.root)) + "\\" + step.key + "\\" + step.name;
  if (result == RemoveResult::kRemoved) {
    ++report->removed;
  } else if (result != RemoveResult::kMissing) {
    report->problems.push_back({item, result == RemoveResult::kDenied ? kRegistryDenied : kFailed});
    return;
  }
  RemoveEmptyKeys(step.root, step.key, step.keepDepth, services);
}

void RemoveUninstallEntry(const Step& step, RemovalServices& services, RemovalReport* report) {
  const RemoveResult result = services.registry.DeleteKey(step.root, step.key);
  if (result == RemoveResult::kRemoved) {
    ++report->removed;
  } else if (result != RemoveResult::kMissing) {
    const char* reason = result == RemoveResult::kDenied ? kRegistryDenied
                         : result == RemoveResult::kFailed ? kKeyNotEmpty
                                                            : kFailed;
    report->problems.push_back({std::string(RootName(step.root)) + "\\" + step.key, reason});
    return;
  }
  // Starts at the parent, since the entry's own key is gone by now.
  RemoveEmptyKeys(step.root, step.key.substr(0, step.key.rfind('\\')), step.keepDepth, services);
}

// Nothing here reaches the report: a program that is missing or does not start is passed over, and
// the removal goes on.
void RunPreUninstallProgram(const Step& step, RemovalServices& services) {
  if (!services.fs.FileExists(step.path)) return;
  std::unique_ptr<platform::Process> process =
      services.processes.Start(step.path, step.arguments, FolderOf(step.path));
  if (!process) return;
  constexpr uint32_t kSlice = 100;
  // Waits in short slices so that `idle` gets its turn between them. Only the slices are counted,
  // so time spent in `idle` comes on top. When the limit is reached the method returns without
  // ending the program.
  for (uint32_t waited = 0; waited < kPreUninstallWaitMilliseconds; waited += kSlice) {
    if (process->WaitForEnd(kSlice)) return;
    if (services.idle) services.idle();
  }
}

}  // namespace

void CarryOut(const Step& step, const RemovalPlan& plan, RemovalServices& services, RemovalReport* report) {
  switch (step.kind) {
    case StepKind::kPreUninstallProgram:
      RunPreUninstallProgram(step, services);
      return;
    case StepKind::kFile:
    case StepKind::kRecordFile:
    case StepKind::kUninstaller:
      RemoveFile(step.path, services, report);
      return;
    case StepKind::kDataPath:
      if (services.fs.FolderExists(step.path)) {
        RemoveTree(step.path, 0, services, report);
      } else {
        RemoveFile(step.path, services, report);
      }
      return;
    case StepKind::kRegistryValue:
      RemoveRegistryValue(step, services, report);
      return;
    case StepKind::kUninstallEntry:
      RemoveUninstallEntry(step, services, report);
      return;
    case StepKind::kFolder:
      // A protected or missing folder is passed over in silence: it is neither a problem nor
      // listed as kept.
      if (IsSystemFolderOrAbove(step.path, plan.systemFolders) || !services.fs.FolderExists(step.path)) return;
      if (!RemoveFolderIfEmpty(step.path, services, report)) {
        // Only the top of a kept chain is told: its folders below are kept
        // for the same reason.
        std::vector<std::string>& kept = report->keptFolders;
        // If "C:\App\bin" was kept and now "C:\App" is too, only "C:\App" remains in the list.
        // This works only when the inner folder's step comes first.
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&step](const std::string& folder) { return IsBelow(folder, step.path); }),
                   kept.end());
        kept.push_back(step.path);
      }
      return;
  }
}

std::string StepLabel(const Step& step, const std::string& installDir) {
  // Below "C:\App" the file "C:\App\bin\a.dll" shows as "bin\a.dll"; the 1 skips the separator, so
  // `installDir` must have no trailing backslash.
  const std::string path =
      Shortened(IsBelow(step.path, installDir) ? step.path.substr(installDir.size() + 1) : step.path);
  switch (step.kind) {
    case StepKind::kPreUninstallProgram:
      return "Подготовка к удалению: " + path;
    case StepKind::kDataPath:
      return "Удаление данных: " + path;
    case StepKind::kRegistryValue:
      return "Удаление из реестра: " + std::string(RootName(step.root)) + "\\" + step.key +
             (step.name.empty() ? "" : "\\" + step.name);
    case StepKind::kUninstallEntry:
      // Shows the last name of the key. Without a backslash, npos + 1 wraps to 0 and the whole key
      // is shown.
      return "Удаление из списка программ: " + step.key.substr(step.key.rfind('\\') + 1);
    case StepKind::kFolder:
      // Uses the full path, not the one relative to `installDir`.
      return "Удаление папки: " + Shortened(step.path);
    default:
      return "Удаление: " + path;
  }
}

}  // namespace uninstall
