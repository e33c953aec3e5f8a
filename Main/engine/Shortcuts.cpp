/*
 * Makes the shell links that the package lists, for the locations the user has ticked.
 * CreateShortcuts walks the entries, LinkPathOfEntry gives the link file or empty text for an
 * entry to skip, and an existing link is moved aside before the new one is saved. Saved links
 * collect in createdLinkList, which the uninstall registration reads later, so this step has to
 * run before it.
 */
#include "Main/engine/Shortcuts.h"

#include <utility>

#include "Main/engine/Engine.h"
#include "extraction/package/PackageFormat.h"
#include "platform/Text.h"

namespace engine {

using namespace std::string_view_literals;

bool CreateShellLink(InstallContext& context, const std::string& target, const std::string& linkPath,
                     const std::string& description, const std::string& arguments,
                     const std::string& workingFolder) {
  return context.links.CreateLink(target, linkPath, description, arguments, workingFolder);
}

// Shared with the wizard, which shows and disables its check boxes from the same table. The folder
// is a function, so it is looked up at the time of use.
const ShortcutLocation kShortcutLocations[4] = {
    {package::kProgramsLocation, InstallCheck::kPrograms, package::GetProgramsDir},
    {package::kStartMenuLocation, InstallCheck::kStartMenu, package::GetStartMenuDir},
    {package::kDesktopLocation, InstallCheck::kDesktop, package::GetDesktopDir},
    {package::kTaskbarLocation, InstallCheck::kTaskbar, package::GetQuickLaunchDir},
};

const ShortcutLocation* FindShortcutLocation(std::string_view name) {
  for (const ShortcutLocation& known : kShortcutLocations) {
    if (name == known.name) return &known;
  }
  return nullptr;
}

std::string LinkPathOfEntry(InstallContext& context, size_t first) {
  const package::Package& pkg = context.package;
  const ShortcutLocation* place = FindShortcutLocation(pkg.shortcutList[first]);
  if (!place || !context.ui.IsChecked(place->box)) return {};
  // Only the Programs location gets the group level: folder "C:\P", group "G" and name "App" give
  // "C:\P\G\App.lnk", while a desktop folder "C:\D" gives "C:\D\App.lnk".
  const bool inGroup = place->box == InstallCheck::kPrograms;
  return text::Join({place->folder(context.registry), "\\", inGroup ? context.ui.GroupText() : "",
                     inGroup ? "\\"sv : ""sv, pkg.shortcutList[first + 1], ".lnk"});
}

bool CreateShortcuts(InstallContext& context) {
  const package::Package& pkg = context.package;
  const std::string installDir = InstallFolder(context);
  if (!package::IsOn(pkg, package::kCreateShortcuts)) return true;

  const int32_t count = package::ParseInt(pkg, package::kShortcutCount);
  for (int32_t i = 0; i < count; ++i) {
    const size_t first = static_cast<size_t>(i) * package::kShortcutEntryLines;
    const std::string target = text::Join({installDir, pkg.shortcutList[first + 2]});
    std::string workingFolder(pkg.shortcutList[first + 3]);
    // With target "C:\App\bin\a.exe" the default is "C:\App\bin".
    if (workingFolder.empty()) workingFolder = platform::WithoutTrailingBackslash(platform::FolderPart(target));

    std::string linkPath = LinkPathOfEntry(context, first);
    if (linkPath.empty()) continue;
    const std::string linkFolder = platform::FolderPart(linkPath);
    if (!context.fs.FolderExists(linkFolder)) context.fs.CreateFolders(linkFolder);
    // Has to precede the saving of the new link, which goes to the same path. A failure here ends
    // the step, unlike a link that cannot be made, which is only logged.
    if (!MoveAside(context, linkPath)) return false;
    if (CreateShellLink(context, target, linkPath, std::string(pkg.shortcutList[first + 5]),
                        std::string(pkg.shortcutList[first + 4]), workingFolder)) {
      context.log.Line({"Link: ", linkPath, " -> ", target});
      // The path is moved from here, so the log line above must use it first.
      context.state.createdLinkList.push_back(std::move(linkPath));
    } else {
      context.log.Line({"Link not made: ", linkPath});
    }
  }
  return true;
}

}  // namespace engine
