#include "Main/engine/InstallRun.h"

#include <string>

#include "Main/engine/Engine.h"
#include "extraction/package/PackageFormat.h"

namespace engine {
namespace {

using package::IsOn;

void Pause(InstallContext& context) { context.system.Sleep(kPauseMilliseconds); }

}  // namespace

void RunInstallation(InstallContext& context) {
  const package::Package& pkg = context.package;
  InstallUi& ui = context.ui;

  // Let the install page paint before the work starts.
  ui.ProcessMessages();
  Pause(context);
  ui.ProcessMessages();

  if (!InstallFiles(context)) return;

  if (IsOn(pkg.Line(package::kWriteRegistry))) {
    ui.SetStatusText("Добавление данных в реестр...");
    WriteRegistryEntries(context);
    Pause(context);
  }
  if (IsOn(pkg.Line(package::kCreateShortcuts))) {
    ui.SetStatusText("Создание ярлыков...");
    CreateShortcuts(context);
    Pause(context);
  }
  if (IsOn(pkg.Line(package::kRegisterUninstall))) {
    ui.SetStatusText("Информация для удаления...");
    RegisterUninstall(context);
    Pause(context);
  }

  ui.SetStatusText("Удаление *.tmp");
  const std::string temporaryFiles[] = {
      package::kPackageCopyFile,       package::kPackedArchiveFile,    package::kArchiveFile,
      package::kTopBlockFile,          package::kLeftBlockFile,        pkg.Line(package::kTopImageFile),
      pkg.Line(package::kLeftImageFile),
  };
  for (const std::string& name : temporaryFiles) context.fs.RemoveFile(pkg.tempDir + name);

  ui.SetStatusText("Готово");
  Pause(context);
  ui.NextPage();
}

void RunFinishActions(InstallContext& context) {
  const package::Package& pkg = context.package;
  InstallUi& ui = context.ui;
  platform::System& system = context.system;

  ui.ProcessMessages();
  ui.HideBackground();
  ui.HideWizard();

  // Lines 47 and 52 are appended to InstallDir as they stand.
  const std::string installDir = ui.FolderText();
  if (ui.IsVisible(InstallCheck::kRunProgram) && ui.IsChecked(InstallCheck::kRunProgram)) {
    system.ShellOpen(installDir + pkg.Line(package::kProgramFile), "");
  }
  if (ui.IsVisible(InstallCheck::kViewReadme) && ui.IsChecked(InstallCheck::kViewReadme)) {
    system.ShellOpen(installDir + pkg.Line(package::kReadmeFile), "");
  }

  if (IsOn(pkg.Line(package::kRunPostInstall))) {
    const std::string command = ExpandPathMacros(context, pkg.Line(package::kPostInstallCommand));
    const std::string parameters = pkg.Line(package::kPostInstallParameters);
    if (context.fs.FileExists(command) || context.fs.FolderExists(command)) {
      system.ShellOpen(command, parameters);
    } else {
      system.Execute(command + " " + parameters);
    }
  }

  if (IsOn(pkg.Line(package::kAskRestart))) {
    const int answer = ui.ShowMessage("Необходимо перезагрузить компьютер. Сделать это сейчас?",
                                      "Установка " + pkg.Line(package::kProgramName), kMessageRestartQuestion);
    if (answer == kAnswerYes) {
      RestartComputer(system, IsOn(pkg.Line(package::kRestartWithoutForce)) ? kRestartFlags : kForcedRestartFlags);
    }
  }

  ui.PostWizardClose();
}

bool RestartComputer(platform::System& system, uint32_t flags) {
  if (system.IsNtPlatform() && system.OpenProcessToken() && system.LookupShutdownPrivilege()) {
    system.EnableShutdownPrivilege();
  }
  return system.EndSession(flags);
}

}  // namespace engine
