#include "Uninstall/UninstallProgram.h"

#include <utility>

#include "Uninstall/Paths.h"
#include "Uninstall/Removal.h"
#include "Uninstall/RemovalPlan.h"
#include "Uninstall/UninstallIni.h"
#include "Uninstall/UninstallWindow.h"

namespace uninstall {
namespace {

constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr uint32_t kWaitSlice = 100;
// MB_SETFOREGROUND: the message has no owner window to bring it up.
constexpr uint32_t kMbSetForeground = 0x00010000;

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string IniBeside(const std::string& program) {
  return platform::PathIn(platform::FolderPart(program), "Uninstall.ini");
}
std::string FolderOfProgram(const std::string& program) {
  return platform::WithoutTrailingBackslash(platform::FolderPart(program));
}

// The Start menu's program folders, read where the setup program reads the
// folder of its program group.
std::vector<std::string> ProgramsFolders(platform::Registry& registry) {
  std::vector<std::string> folders;
  const std::string mine = registry.ReadString(platform::RootKey::kCurrentUser, kShellFolders, "Programs");
  const std::string common = registry.ReadString(platform::RootKey::kLocalMachine, kShellFolders, "Common Programs");
  for (const std::string& folder : {mine, common}) {
    if (!folder.empty()) folders.push_back(folder);
  }
  return folders;
}

// Uninstall.ini beside the uninstaller, read and checked against the record
// the setup program left in the uninstall key.
IniState ReadCheckedIni(Services& services, const std::string& iniPath, UninstallInfo* info) {
  const IniState state = ReadUninstallIni(services.fs, iniPath, info);
  return state == IniState::kRead ? CheckUninstallRecord(services.registry, iniPath, *info) : state;
}

int ExitCodeOf(const RemovalReport& report) { return report.Complete() ? kExitRemoved : kExitIncomplete; }

int TellNothingToRemove(Services& services, const Options& options, IniState state, const std::string& folder) {
  if (!options.verySilent && services.newApplication) {
    std::unique_ptr<ui::Application> app = services.newApplication(kMessageCaption);
    app->ShowMessageBox(nullptr, NothingToRemoveText(state, folder), kMessageCaption,
                        ui::kMbOk | ui::kMbIconInformation | kMbSetForeground);
  }
  return kExitNothingToRemove;
}

// One removal: the installation described by the Uninstall.ini beside
// `uninstaller`, removed by the copy (or, when there is none, in place).
class Session {
 public:
  Session(Services& services, const Options& options, std::string uninstaller, bool copy)
      : s_(services), options_(options), uninstaller_(std::move(uninstaller)), copy_(copy) {}

  int Run() {
    // Taken at once: the original is known to run until it hears from us.
    if (copy_ && options_.originalProcess != 0) original_ = s_.processes.FindProcess(options_.originalProcess);
    const IniState state = ReadCheckedIni(s_, IniBeside(uninstaller_), &info_);
    if (state != IniState::kRead) {
      Report(kExitNothingToRemove);
      return TellNothingToRemove(s_, options_, state, FolderOfProgram(uninstaller_));
    }
    input_.info = &info_;
    input_.uninstaller = uninstaller_;
    input_.systemFolders = s_.files.SystemFolders();
    input_.programsFolders = ProgramsFolders(s_.registry);
    input_.windowsFolder = s_.fs.WindowsDir();
    if (info_.programName.empty()) info_.programName = info_.uninstallKey;

    if (options_.verySilent || !s_.newApplication) {
      exitCode_ = RemoveAll(false);
      return Finish();
    }
    app_ = s_.newApplication(WindowCaption(info_.programName));
    std::string dataPath;
    // The data is offered when the package asks and there is some.
    if (!options_.silent && info_.askAboutData) dataPath = AllowedDataPath(input_);
    if (!dataPath.empty() && !s_.fs.FolderExists(dataPath) && !s_.fs.FileExists(dataPath)) dataPath.clear();
    BannerPicture picture{platform::PathIn(info_.installDir, "\\Uninstall.bmp"), info_.imageTransparent, info_.imageTop,
                          info_.imageLeft};
    window_ = CreateUninstallWindow(*app_, info_.programName, dataPath, picture);
    UninstallWindow& w = *window_;
    w.window->OnClose([this] { return !working_; });
    w.yesButton->OnClick([this] { Work(); });
    w.noButton->OnClick([this] { window_->window->PostClose(); });
    w.doneButton->OnClick([this] { window_->window->PostClose(); });
    if (options_.silent) {
      ShowProgressPage(w);
      ui::Timer* start = app_->NewTimer(*w.window, 50);
      start->OnTick([this, start] {
        start->SetEnabled(false);
        Work();
      });
      start->SetEnabled(true);
    }
    app_->SetExitCode(kExitDeclined);
    app_->Run();
    if (!done_) {
      Report(kExitDeclined);
      return kExitDeclined;
    }
    return Finish();
  }

 private:
  void Work() {
    if (working_ || done_) return;
    working_ = true;
    const bool removeData = window_->dataCheck->Visible() && window_->dataCheck->Checked();
    ShowProgressPage(*window_);
    Idle();
    exitCode_ = RemoveAll(removeData);
    working_ = false;
    done_ = true;
    app_->SetExitCode(exitCode_);
    if (options_.silent) {
      window_->window->PostClose();
    } else {
      ShowFinishPage(*window_, info_.programName, report_, info_.closingText);
    }
  }

  int RemoveAll(bool removeData) {
    input_.removeData = removeData;
    const RemovalPlan plan = BuildRemovalPlan(input_);
    report_.problems = plan.refused;
    RemovalServices services{s_.fs, s_.files, s_.registryRemoval, s_.processes, [this] { Idle(); }};
    const int total = static_cast<int>(plan.steps.size());
    for (int i = 0; i < total; ++i) {
      const Step& step = plan.steps[static_cast<size_t>(i)];
      if (step.kind == StepKind::kUninstaller) {
        // What the installation put on the computer is gone: the original
        // may end now, so that its file can go too.
        Report(ExitCodeOf(report_));
        WaitForOriginal();
      }
      if (window_) {
        ShowProgress(*window_, i, total, StepLabel(step, info_.installDir));
        Idle();
      }
      CarryOut(step, plan, services, &report_);
    }
    if (window_) ShowProgress(*window_, total, total, "");
    return ExitCodeOf(report_);
  }

  // The copy's own file, and the folder the original made for it, go at the
  // next restart once it has removed something; otherwise the original
  // removes them.
  int Finish() {
    if (copy_) {
      const std::string self = s_.fs.ModulePath();
      s_.files.RemoveAtRestart(self);
      if (platform::NamePart(FolderOfProgram(self)).rfind(platform::kPrivateFolderPrefix, 0) == 0) {
        s_.files.RemoveAtRestart(FolderOfProgram(self));
      }
    }
    return exitCode_;
  }

  void Report(int code) {
    if (reported_ || !copy_ || options_.reportChannel.empty()) return;
    reported_ = true;
    s_.processes.SendReport(options_.reportChannel, code);
  }

  void WaitForOriginal() {
    if (!original_) return;
    for (uint32_t waited = 0; waited < kOriginalEndWaitMilliseconds; waited += kWaitSlice) {
      if (original_->WaitForEnd(kWaitSlice)) break;
      Idle();
    }
    original_.reset();
  }

  void Idle() {
    if (app_) app_->ProcessMessages();
  }

  Services& s_;
  Options options_;
  std::string uninstaller_;
  bool copy_;
  UninstallInfo info_;
  PlanInput input_;
  RemovalReport report_;
  std::unique_ptr<platform::Process> original_;
  std::unique_ptr<ui::Application> app_;
  std::unique_ptr<UninstallWindow> window_;
  bool reported_ = false;
  bool working_ = false;
  bool done_ = false;
  int exitCode_ = kExitRemoved;
};

void RemoveCopy(platform::FileSystem& fs, const std::string& copy) {
  fs.RemoveFile(copy);
  fs.RemoveEmptyFolder(FolderOfProgram(copy));
}

// The original's part: hands the work to a copy in the temporary folder and
// returns the copy's report.
int RunOriginal(Services& services, const Options& options) {
  platform::FileSystem& fs = services.fs;
  const std::string self = fs.ModulePath();
  UninstallInfo info;
  const IniState state = ReadCheckedIni(services, IniBeside(self), &info);
  if (state != IniState::kRead) return TellNothingToRemove(services, options, state, FolderOfProgram(self));
  // No temporary folder is no folder at all: never the current one. The
  // copy goes into a new folder of its own that nobody could prepare
  // beforehand (a planted DLL, a link in place of the file), and is started
  // from there.
  const std::string temp = fs.TempPath();
  const std::string folder = temp.empty() ? std::string() : platform::NewPrivateFolder(fs, platform::WithTrailingBackslash(temp));
  const std::string copy = folder.empty() ? std::string() : folder + platform::NamePart(self);
  if (!copy.empty() && fs.CopyFileTo(self, copy, true)) {
    std::string arguments;
    if (options.verySilent) arguments += "/VERYSILENT ";
    if (options.silent) arguments += "/SILENT ";
    arguments += "/FROM=\"" + self + "\" /PID=" + std::to_string(services.processes.ProcessId()) + " /REPORT=";
    std::unique_ptr<platform::Process> process;
    int32_t code = kExitIncomplete;
    const bool reported =
        services.processes.StartAndAwaitReport(copy, arguments, platform::FolderPart(copy), &process, &code);
    if (process) {
      if (!reported || code == kExitNothingToRemove || code == kExitDeclined) {
        process->WaitForEnd(kOriginalEndWaitMilliseconds);
        RemoveCopy(fs, copy);
      }
      return reported ? code : kExitIncomplete;
    }
  }
  if (!copy.empty()) RemoveCopy(fs, copy);
  Session inPlace(services, options, self, false);
  return inPlace.Run();
}

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  for (const std::string& argument : arguments) {
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) continue;
    const size_t equals = argument.find('=');
    const std::string name = Upper(argument.substr(1, equals == std::string::npos ? std::string::npos : equals - 1));
    std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (name == "SILENT") {
      options.silent = true;
    } else if (name == "VERYSILENT") {
      options.verySilent = true;
    } else if (name == "FROM") {
      options.original = value;
    } else if (name == "PID") {
      uint32_t number = 0;
      for (const char c : value) {
        if (c < '0' || c > '9') {
          number = 0;
          break;
        }
        number = number * 10 + static_cast<uint32_t>(c - '0');
      }
      options.originalProcess = number;
    } else if (name == "REPORT") {
      options.reportChannel = value;
    }
  }
  return options;
}

int RunUninstaller(Services& services, const Options& options) {
  if (options.original.empty()) return RunOriginal(services, options);
  Session copy(services, options, options.original, true);
  return copy.Run();
}

}  // namespace uninstall
