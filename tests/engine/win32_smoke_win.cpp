// The engine over the real Win32 platform halves, for a run under Wine
// (tests/engine/win32_smoke.sh): a two-file stored archive, one registry
// value, one desktop link and the uninstall registration, all with Cyrillic
// names. The script checks the results from outside; this program writes
// what it read back through the registry into smoke_result.txt (UTF-8).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Main/engine/Engine.h"
#include "extraction/package/PackageFormat.h"
#include "platform/File_win.h"
#include "platform/Registry_win.h"
#include "platform/ShellLink_win.h"
#include "platform/System_win.h"

namespace {

// Answers the engine's questions without a window and notes its calls in log, in the order they
// come; main puts that text at the head of the result file. Each box counts as checked, so no
// shortcut is held back by one, and each counts as hidden.
class ConsoleUi : public engine::InstallUi {
 public:
  std::string FolderText() override { return folder; }
  void SetFolderText(const std::string& text) override { folder = text; }
  std::string GroupText() override { return "Группа"; }
  bool IsChecked(engine::InstallCheck) override { return true; }
  bool IsVisible(engine::InstallCheck) override { return false; }
  void SetStatusText(std::string_view text) override { log += "status " + std::string(text) + "\n"; }
  void DrawProgress(int width) override { log += "draw " + std::to_string(width) + "\n"; }
  void ProcessMessages() override {}
  void NextPage() override { log += "next page\n"; }
  void HideBackground() override {}
  void HideWizard() override {}
  void PostWizardClose() override {}
  // Returns at once with 0, which is no button's id, so an unattended run does not wait for a
  // click.
  int ShowMessage(std::string_view text, std::string_view, uint32_t) override {
    log += "message " + std::string(text) + "\n";
    return 0;
  }
  // Only noted: control comes back to the engine, and main can still write its results.
  void EndProgram(int exitCode) override { log += "end " + std::to_string(exitCode) + "\n"; }

  std::string folder = "C:\\Program Files\\Инструмент";
  std::string log;
};

// Replaces an earlier file of that name. The file is closed when the pointer goes out of scope, so
// it can be read right after the call; a failed open writes nothing.
void WriteAll(platform::FileSystem& fs, const std::string& path, const std::string& bytes) {
  std::unique_ptr<platform::File> file = fs.Open(path, platform::OpenMode::kCreateAlways);
  if (file) file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

int main() {
  // Must come before RunInstallation, since shell links are COM objects.
  platform::InitializeCom();
  platform::FileSystem& fs = platform::Win32FileSystem();
  platform::Registry& registry = platform::Win32Registry();

  // The desktop folder the shortcut step looks up.
  if (auto key = registry.CreateKey(platform::RootKey::kCurrentUser,
                                    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")) {
    const std::string desktop = "C:\\Рабочий стол";
    key->SetValue("Desktop", platform::ValueType::kString, desktop.data(), static_cast<uint32_t>(desktop.size()));
  }

  package::Package pkg;
  pkg.tempDir = platform::WithTrailingBackslash(fs.TempPath());
  // The lines have to exist before set can replace them by index.
  pkg.header.AppendEmpty(package::kHeaderLineCount);
  const auto set = [&pkg](int line, const char* text) { pkg.header.Set(static_cast<size_t>(line), text); };
  set(package::kProgramName, "Инструмент");
  set(package::kWriteRegistry, "1");
  set(package::kRegistryCount, "2");
  set(package::kCreateShortcuts, "1");
  set(package::kShortcutCount, "1");
  set(package::kUninstallName, "Инструмент 1.0");
  set(package::kRegisterUninstall, "1");
  set(package::kFileCount, "2");
  set(package::kArchivePacking, "0");
  set(package::kTopImageFile, "TOLQ\\top.bmp");
  set(package::kLeftImageFile, "TOLQ\\left.bmp");
  // Five lines an entry: root, key, value name, data and type. Ten lines make the two entries that
  // kRegistryCount announces. Root "1" is the current user, where the value is read back below.
  for (const char* line : {"1", "Software\\Тест", "Путь", "%PROGDR%", "String", "1", "Software\\Тест", "Число",
                           "-1", "DWORD"}) {
    pkg.registryList.Append(line);
  }
  // Location, name, target, working folder, arguments and description. The working folder is left
  // empty.
  for (const char* line : {"Рабочий стол", "Инструмент", "bin\\tool.exe", "", "--flag", "Описание"}) {
    pkg.shortcutList.Append(line);
  }
  for (const char* line : {"Привет.txt", "5", "32", "", "", "bin\\tool.exe", "3", "33", "", ""}) {
    pkg.fileList.Append(line);
  }
  fs.CreateFolders(pkg.tempDir + "TOLQ");
  pkg.dataOffset = 4;
  // dataOffset skips the 4 bytes of HEAD. The two stored files follow end to end, "hello" with 5
  // bytes and "MZ!" with 3, matching the sizes in the file list.
  WriteAll(fs, pkg.tempDir + package::kPackageCopyFile, "HEADhelloMZ!");
  WriteAll(fs, pkg.tempDir + "TOLQ\\top.bmp", "BM");

  // The log under its default name in C:\; a second one takes the next number.
  platform::System& system = platform::Win32System();
  engine::SetupLog log;
  engine::SetupLog second;
  log.Open(fs, system, "", "C:\\");
  second.Open(fs, system, "", "C:\\");
  engine::Options options;

  ConsoleUi ui;
  engine::InstallState state;
  // The lines for the post-install command are set after this and must still reach
  // RunFinishActions, so the context has to refer to pkg and not hold a copy. The same goes for
  // state, whose link list is read at the end.
  engine::InstallContext context{pkg, fs, registry, platform::Win32ShellLinks(), system, ui, state, log, options};
  engine::RunInstallation(context);

  // The post-install command: no file of that name, so it is started as a
  // command line (CreateProcessW in place of WinExec).
  set(package::kRunPostInstall, "1");
  set(package::kPostInstallCommand, "cmd.exe");
  set(package::kPostInstallParameters, "/c echo started> C:\\exec_marker.txt");
  engine::RunFinishActions(context);
  // The command runs in a process of its own, so its file may appear late. The wait ends after 100
  // rounds of 100 ms, about ten seconds, and the result then says "no".
  for (int i = 0; i < 100 && !fs.FileExists("C:\\exec_marker.txt"); ++i) Sleep(100);

  std::string result = ui.log;
  result += "registry " + registry.ReadString(platform::RootKey::kCurrentUser, "Software\\Тест", "Путь") + "\n";
  result += "program files " + package::GetProgramFilesDir(registry) + "\n";
  result += "system " + package::GetSystemDir(registry, fs) + "\n";
  for (const std::string& link : state.createdLinkList) result += "link " + link + "\n";
  result += std::string("command started ") + (fs.FileExists("C:\\exec_marker.txt") ? "yes" : "no") + "\n";
  // The answers are swapped on purpose: a package copy that still exists means the temp files were
  // not removed.
  result += std::string("temp removed ") + (fs.FileExists(pkg.tempDir + package::kPackageCopyFile) ? "no" : "yes") + "\n";
  result += "log " + log.path + "\nsecond log " + second.path + "\n";
  const bool locked = system.TakeSetupLock();
  // "held" needs both calls to succeed, the second from the process that already has the lock. If
  // the first fails, the second is not made.
  result += std::string("setup lock ") + (locked && system.TakeSetupLock() ? "held" : "not held") + "\n";
  log.End(0);
  WriteAll(fs, "C:\\smoke_result.txt", result);
  platform::UninitializeCom();
  // The exit code is 0 whatever was found; only the result file tells how the run went.
  return 0;
}
