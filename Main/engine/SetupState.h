#pragma once
// What the windows share. Setup/ creates one SetupState and hands it to each
// window; a window learns from it what another window has done, never from
// that window's controls.
#include <cstdint>
#include <string>
#include <string_view>

#include "Main/engine/Log.h"
#include "extraction/package/Package.h"

namespace engine {

// Exit codes, with the meanings Inno Setup documents for its own, so that
// deployment scripts read them the same way.
constexpr int kExitCompleted = 0;          // the installation completed
constexpr int kExitPackageUnreadable = 1;  // the package cannot be read (or the command line is wrong)
constexpr int kExitUserLeft = 2;           // the user left before the installation completed
constexpr int kExitInstallFailed = 4;      // the file step failed

enum class UiMode : uint8_t {
  kInteractive,  // the wizard, page by page
  kSilent,       // the oval window, then only the install page, then the end
  kVerySilent,   // no window at all
};

// What the command line asks for. Empty texts were not given.
struct Options {
  UiMode mode = UiMode::kInteractive;
  bool suppressMessageBoxes = false;
  bool noIcons = false;
  bool noRestart = false;
  bool help = false;
  bool log = false;
  std::string folder;   // installation folder instead of header line 58 (macros allowed)
  std::string group;    // program group instead of header line 29
  std::string logFile;  // log file instead of the default name
};

inline bool Unattended(const Options& options) { return options.mode != UiMode::kInteractive; }

// Message boxes show in the wizard and in the silent mode; the very silent
// mode, and the silent one with /SUPPRESSMSGBOXES, answer them by default.
inline bool ShowsMessageBoxes(const Options& options) {
  return options.mode == UiMode::kInteractive ||
         (options.mode == UiMode::kSilent && !options.suppressMessageBoxes);
}

// The answer a box gives without the user: No to a question, OK to the rest.
constexpr uint32_t kYesNoButtons = 0x4;  // MB_YESNO
constexpr int kAnswerOk = 1;             // IDOK
constexpr int kAnswerNo = 7;             // IDNO
inline int DefaultAnswer(uint32_t style) { return (style & 0xF) == kYesNoButtons ? kAnswerNo : kAnswerOk; }

struct SetupState {
  // Read by the extraction, then only read: the installation run reads it
  // while window messages (a close among them) are handled, so it lives as
  // long as the program.
  package::Package package;
  // The installation has completed and the finish page is showing: leaving
  // now asks nothing, and the program ends with kExitCompleted.
  bool installationFinished = false;
  // The installation run is under way; the user has asked to leave while
  // it ran (it then undoes itself and ends the program).
  bool installing = false;
  bool leaveRequested = false;
  Options options;
  SetupLog log;

  // Every message box of the program passes here first: its caption and text
  // go to the log. True when the box is to be shown; false when it is only
  // logged and the caller takes DefaultAnswer(style).
  bool ReportMessage(std::string_view text, std::string_view caption);
};

}  // namespace engine
