#pragma once
// The uninstaller as a whole: its command line, the hand-over to a copy of
// itself in the temporary folder, and the removal with or without a window.
//
// Removing itself: a program cannot delete its own file while it runs. So
// the uninstaller that Windows starts (the original, in the installation
// folder) copies itself into the temporary folder, starts the copy with
// /FROM=<its own path> /PID=<its process number> /REPORT=<channel> and waits.
// The copy does the work. After the installation's own files, registry
// values and records are gone it reports the exit code through the channel;
// the original exits with it, the copy waits for its end, removes the
// original's file and the emptied folders, and marks its own file for
// removal at the next restart. When the user says no, or there is nothing
// to remove, the copy reports that and ends, and the original removes the
// copy. Where no copy can be made or started, the original works in place
// and marks its own file and folder for removal at the next restart.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/Ui.h"

namespace uninstall {

// Exit codes, with the meanings Inno Setup gives its uninstaller's.
constexpr int kExitRemoved = 0;          // everything removed
constexpr int kExitNothingToRemove = 1;  // no or unreadable Uninstall.ini
constexpr int kExitDeclined = 2;         // the user said no
constexpr int kExitIncomplete = 4;       // something could not be removed (or only at the restart)

// How long the copy waits for the original to end before it goes on.
inline constexpr uint32_t kOriginalEndWaitMilliseconds = 30 * 1000;

struct Options {
  bool silent = false;      // /SILENT: the progress only, no question
  bool verySilent = false;  // /VERYSILENT: no window at all
  // The copy's part, given by the original.
  std::string original;     // /FROM=: the original's file
  uint32_t originalProcess = 0;  // /PID=
  std::string reportChannel;     // /REPORT=
};

// Options are matched without regard to letter case; unknown ones are
// passed over. A value may be quoted: /FROM="C:\Program Files\X\Uninstall.exe".
Options ParseCommandLine(const std::vector<std::string>& arguments);

struct Services {
  platform::FileSystem& fs;
  platform::FileRemoval& files;
  platform::Registry& registry;
  platform::RegistryRemoval& registryRemoval;
  platform::Processes& processes;
  // Makes the application object, its taskbar button captioned `title`,
  // when a window or a message box is due (never with /VERYSILENT).
  std::function<std::unique_ptr<ui::Application>(const std::string& title)> newApplication;
};

// The whole run; returns the exit code.
int RunUninstaller(Services& services, const Options& options);

}  // namespace uninstall
