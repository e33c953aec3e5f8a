/*
 * Turns a parsed uninstall record into an ordered list of steps; it is handed no file or registry
 * interface, so building a plan removes nothing. BuildRemovalPlan passes each listed path and key
 * through the canonical form first, and entries that fail go to the refused list while the rest of
 * the plan is still built. As files, shortcuts and the data path are taken in, the folders around
 * them are gathered as candidates and become steps only at the very end. AllowedDataPath serves
 * both the window, which offers the data, and the plan, which removes it, so the two cannot
 * disagree.
 */
#include "Uninstall/RemovalPlan.h"

#include <algorithm>

#include "Uninstall/Paths.h"
#include "extraction/package/PackageFormat.h"
#include "extraction/package/PathRule.h"

namespace uninstall {
namespace {

constexpr const char* kRefusedPath = "путь недопустим, удалять по нему небезопасно";
constexpr const char* kOutsideFolder = "файл вне папки установки, программа установки его не создавала";
constexpr const char* kRefusedKey = "раздел реестра недопустим";

// Goes by the name alone and folds only A to Z, so "Tool.LNK" counts as a shortcut; the file
// itself is not opened.
bool EndsWithLinkExtension(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return end == ".lnk";
}

// Each path once (letter case aside), the first of each, in their order.
// Sorting, not a set, and std::sort with the index as the tie-break rather
// than std::stable_sort: the uninstaller links no C++ library code (no
// trees, no std::nothrow).
std::vector<std::string> EachPathOnce(const std::vector<std::string>& paths) {
  // keys[i] belongs to paths[i] throughout, which lets the sort move indexes while the paths stay
  // where they are.
  std::vector<std::string> keys;
  for (const std::string& path : paths) keys.push_back(PathKey(path));
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&keys](size_t a, size_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
  std::vector<bool> first(keys.size(), false);
  // Equal keys are neighbours after the sort, with the lowest index in front. Keys b, a, b give
  // the order 1, 0, 2, so index 2 is marked as a repeat and the paths at 0 and 1 are returned in
  // that order.
  for (size_t i = 0; i < order.size(); ++i) first[order[i]] = i == 0 || keys[order[i]] != keys[order[i - 1]];
  std::vector<std::string> once;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (first[i]) once.push_back(paths[i]);
  }
  return once;
}

void AddSteps(StepKind kind, const std::vector<std::string>& paths, RemovalPlan* plan) {
  for (const std::string& path : paths) {
    Step step;
    step.kind = kind;
    step.path = path;
    plan->steps.push_back(step);
  }
}

// Adds `folder` and the folders above it down to `last` (included) to the
// candidates.
void AddFolderChain(std::string folder, const std::string& last, std::vector<std::string>* folders) {
  // A folder that is neither `last` nor below it adds nothing, so callers need no check of their
  // own. From C:\App\bin\x up to C:\App, three folders are added.
  while (!folder.empty() && (SamePath(folder, last) || IsBelow(folder, last))) {
    folders->push_back(folder);
    if (SamePath(folder, last)) return;
    folder = FolderOf(folder);
  }
}

}  // namespace

std::string AllowedDataPath(const PlanInput& input) {
  const UninstallInfo& info = *input.info;
  std::string path, windows;
  if (info.dataPath.empty() || !CanonicalFullPath(info.dataPath, &path)) return std::string();
  if (IsSystemFolderOrAbove(path, input.systemFolders)) return std::string();
  if (CanonicalFullPath(input.windowsFolder, &windows) && (SamePath(path, windows) || IsBelow(path, windows))) {
    return std::string();
  }
  // Only the installation folder and what lies above it are refused; a data path inside the
  // installation folder passes, and BuildRemovalPlan counts on that further down.
  if (SamePath(path, info.installDir) || IsBelow(info.installDir, path)) return std::string();
  return path;
}

RemovalPlan BuildRemovalPlan(const PlanInput& input) {
  const UninstallInfo& info = *input.info;
  const std::string& installDir = info.installDir;
  RemovalPlan plan;
  for (const std::string& folder : input.systemFolders) {
    std::string canonical;
    if (CanonicalFullPath(folder, &canonical)) plan.systemFolders.push_back(canonical);
  }
  // The installation folder is a candidate from the start, so it gets a folder step even when no
  // file is listed.
  std::vector<std::string> folders = {installDir};
  std::string uninstaller;
  if (!CanonicalFullPath(input.uninstaller, &uninstaller)) {
    uninstaller = platform::PathIn(installDir, "\\Uninstall.exe");
  }
  const std::string records[] = {platform::PathIn(installDir, "\\Uninstall.ini"),
                                 platform::PathIn(installDir, "\\Uninstall.bmp")};

  std::string program, arguments;
  package::SplitProgram(info.preUninstallProgram, &program, &arguments);
  Step preUninstall;
  // The program is checked as a relative path before it is joined to the installation folder, and
  // the joined path is checked again. When either check fails the step is dropped without an entry
  // in the refused list.
  if (package::CheckRelativePath(program) == package::PathFault::kNone &&
      CanonicalFullPath(installDir + "\\" + program, &preUninstall.path)) {
    preUninstall.kind = StepKind::kPreUninstallProgram;
    preUninstall.arguments = arguments;
    plan.steps.push_back(preUninstall);
  }

  std::vector<std::string> files;
  for (const std::string& listed : info.files) {
    std::string path;
    if (!CanonicalFullPath(listed, &path)) {
      plan.refused.push_back({listed, kRefusedPath});
      continue;
    }
    if (IsBelow(path, installDir)) {
      AddFolderChain(FolderOf(path), installDir, &folders);
    } else if (EndsWithLinkExtension(path)) {
      // A shortcut: its folder goes too when it is a program group, that is
      // below a program folder of the Start menu.
      for (const std::string& programs : input.programsFolders) {
        std::string programsFolder;
        if (!CanonicalFullPath(programs, &programsFolder) || !IsBelow(path, programsFolder)) continue;
        const std::string group = FolderOf(path);
        if (IsBelow(group, programsFolder)) {
          // With a program folder P and the shortcut P\Vendor\App\x.lnk, the group is P\Vendor\App
          // and the climb stops at P\Vendor. Both become candidates, but P itself does not.
          std::string top = group;
          while (IsBelow(FolderOf(top), programsFolder)) top = FolderOf(top);
          AddFolderChain(group, top, &folders);
        }
      }
    } else {
      plan.refused.push_back({listed, kOutsideFolder});
      continue;
    }
    files.push_back(path);
  }
  // Each file once; the uninstaller and its records have steps of their own.
  std::vector<std::string> listed = {uninstaller, records[0], records[1]};
  // The three own files stand in front so that a [Files] entry naming one of them counts as the
  // repeat and drops out. Cutting off the first three results afterwards relies on these three
  // differing from one another.
  listed.insert(listed.end(), files.begin(), files.end());
  std::vector<std::string> once = EachPathOnce(listed);
  once.erase(once.begin(), once.begin() + 3);
  AddSteps(StepKind::kFile, once, &plan);

  if (input.removeData) {
    const std::string data = AllowedDataPath(input);
    if (!data.empty()) AddSteps(StepKind::kDataPath, {data}, &plan);
    // Folders above the data are candidates only inside the installation folder; elsewhere they
    // are left alone.
    if (!data.empty() && IsBelow(data, installDir)) AddFolderChain(FolderOf(data), installDir, &folders);
  }

  for (const RegistryValueEntry& value : info.registryValues) {
    Step step;
    if (!CanonicalKey(value.key, &step.key)) {
      plan.refused.push_back({value.key + "\\" + value.name, kRefusedKey});
      continue;
    }
    step.kind = StepKind::kRegistryValue;
    step.root = value.root;
    step.name = value.name;
    step.keepDepth = 1;
    plan.steps.push_back(step);
  }

  {
    Step step;
    step.kind = StepKind::kUninstallEntry;
    step.root = platform::RootKey::kLocalMachine;
    std::string name;
    if (CanonicalKey(info.uninstallKey, &name)) {
      step.key = std::string(package::kUninstallKeyPrefix) + name;
      // The entry's own key lies at depth six or more and may go, while the Uninstall key shared
      // by other programs stays.
      step.keepDepth = 5;
      plan.steps.push_back(step);
    } else {
      plan.refused.push_back({std::string(package::kUninstallKeyPrefix) + info.uninstallKey, kRefusedKey});
    }
  }
  AddSteps(StepKind::kRecordFile, {records[0], records[1]}, &plan);
  // Reaching this step makes the running session report its result to the original process and
  // wait for it to end, so file, registry and record steps must come earlier to count in that
  // result. Folder steps come later, because the uninstaller's folder cannot be empty while its
  // file is there.
  AddSteps(StepKind::kUninstaller, {uninstaller}, &plan);
  AddFolderChain(FolderOf(uninstaller), installDir, &folders);

  // Each folder once, deepest first, so that a folder is looked at after
  // everything in it.
  std::vector<std::string> unique = EachPathOnce(folders);
  std::sort(unique.begin(), unique.end(), [](const std::string& a, const std::string& b) {
    // A deeper path sorts first, so C:\App\bin is tried before C:\App. The path key settles equal
    // depths, which gives the same order on every run.
    if (Depth(a) != Depth(b)) return Depth(a) > Depth(b);
    return PathKey(a) < PathKey(b);
  });
  AddSteps(StepKind::kFolder, unique, &plan);
  return plan;
}

}  // namespace uninstall
