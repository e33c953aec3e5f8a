#pragma once
// The shortcut step: shell links in the program group of the Start menu's
// Programs folder, the Start menu, the desktop and the quick-launch bar.
#include <string>
#include <string_view>

#include "Main/engine/InstallUi.h"
#include "platform/Registry.h"

namespace engine {

struct InstallContext;

// Where a shortcut entry's location word puts the link, and the check box
// that lets the user ask for it.
struct ShortcutLocation {
  const char* name;
  InstallCheck box;
  std::string (*folder)(platform::Registry& registry);
};
extern const ShortcutLocation kShortcutLocations[4];
// The location of a location word (compared exactly); null for any other word.
const ShortcutLocation* FindShortcutLocation(std::string_view name);

// Creates one link; true when it was saved. A link object that cannot be
// created skips the link without a message.
bool CreateShellLink(InstallContext& context, const std::string& target, const std::string& linkPath,
                     const std::string& description, const std::string& arguments,
                     const std::string& workingFolder);

// The link file that the shortcut entry starting at list line `first` makes:
// its location's folder (read afresh), the program group for the Programs
// location, its name and ".lnk"; empty text when its location word matches
// none or the location's check box is not checked.
std::string LinkPathOfEntry(InstallContext& context, size_t first);

// Makes FolderEdit end in a backslash (InstallDir); then, when header line
// 53 is "1", walks the shortcut section (count in line 54). An entry whose
// location ("Пуск->Программы", "Пуск", "Рабочий стол", "Панель задач",
// compared exactly) has its check box checked gets a link at that location's
// folder + name + ".lnk", pointing to InstallDir + target, the working folder
// defaulting to the target's folder. Only links that were saved are added to
// CreatedLinkList, so the uninstaller never deletes a file that this setup
// did not write. A link that the run's plan found in place is moved aside
// first; false when that fails (the run is then undone).
bool CreateShortcuts(InstallContext& context);

}  // namespace engine
