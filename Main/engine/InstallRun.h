#pragma once
// The installation run and the finish actions.
#include <cstdint>
#include <string>
#include <string_view>

#include "Main/engine/Log.h"
#include "platform/File.h"
#include "platform/System.h"

namespace engine {

struct InstallContext;

constexpr uint32_t kPauseMilliseconds = 150;
constexpr uint32_t kRestartFlags = 2;        // EWX_REBOOT
constexpr uint32_t kForcedRestartFlags = 6;  // EWX_REBOOT | EWX_FORCE

// Called by the wizard once it shows the install page. Checks the room on
// every volume it writes to (too little: says so and ends with exit code 4,
// nothing changed), plans the run and writes its journal; then runs the
// file step, then (each when its header flag is "1") the registry step (49),
// the shortcut step (53) and the uninstall registration (56), each behind
// its status text and followed by a pause; deletes the seven temporary
// files and what waited aside, and the journal; shows "Готово" and calls
// NextPage. When a step fails (it has shown its message), every change of
// the run is undone from the journal, the temporary files are deleted and
// the program ends with exit code 4; when the user asks to leave while it
// runs, the same, with exit code 2.
void RunInstallation(InstallContext& context);

// The run cannot go on at `path`: "Невозможно создать файл: <path>", then
// "Продолжение инсталляции невозможно!" and that the changes will be undone,
// with the error icon (only logged where no box may show).
void FailRun(InstallContext& context, const std::string& path);

// NextButton "Готово" on the finish page: hides the windows, starts the
// installed program and the read-me when their boxes are visible and
// checked, runs the post-install command (line 43/44/45), asks about a
// restart (line 63/64; never unattended or with /NORESTART, only logged),
// and posts the wizard's close request.
void RunFinishActions(InstallContext& context);

// "Started: <command>" or "Could not start: <command>".
void LogStart(LogSink& log, const std::string& command, bool started);

// Starts a program of the package (the pre- and post-install command): a
// path that names a file or folder is opened by the shell with the
// parameters, anything else is started as a command line (path, one blank,
// parameters). Logs the start and its result.
bool StartCommand(platform::FileSystem& fs, platform::System& system, LogSink& log, const std::string& path,
                  std::string_view parameters);

// On the NT family enables the shutdown privilege first (each step only when
// the one before it succeeded); then always asks the system to restart with
// `flags`. True when the restart was accepted.
bool RestartComputer(platform::System& system, uint32_t flags);

}  // namespace engine
