#include "extraction/Extraction.h"

#include <string>

#include "Main/Pages.h"
#include "Main/PathMacros.h"
#include "Main/Wizard.h"
#include "Setup/Program.h"
#include "extraction/InitWindow.h"
#include "extraction/PackageFormat.h"
#include "extraction/PackageReader.h"

namespace setup {

bool ExtractIntoProgram(Program& program) {
  SetupProgram& init = *program.setupProgram;
  package::Package& pkg = init.package;
  // An empty temporary path stays empty (the extraction then fails) rather
  // than becoming "\\", the root of the current drive.
  const std::string temp = program.fs.TempPath();
  pkg.tempDir = temp.empty() ? temp : platform::WithTrailingBackslash(temp);
  pkg.header.Clear();
  pkg.registryList.Clear();
  pkg.shortcutList.Clear();
  pkg.fileList.Clear();

  package::ExtractionHooks hooks;
  hooks.showStatus = [&program](const char* status) { ShowStatus(program, status); };
  // FolderEdit is still empty here, so %PROGDR% takes its fallback.
  hooks.expandFileLine = [&program, &pkg](const std::string& line) {
    return engine::ExpandPathMacros(line, program.fs, program.registry,
                                    program.wizard->folderEdit->Text(),
                                    pkg.Line(package::kProgramName));
  };
  hooks.afterText = [&program] {
    PrepareWizard(*program.wizard);
    return true;
  };
  hooks.afterImages = [&program, &init, &pkg] {
    init.topImage = program.app.LoadBitmapFile(pkg.tempDir + pkg.Line(package::kTopImageFile),
                                               kTopImageWidth, kTopImageHeight);
    init.leftImage = program.app.LoadBitmapFile(pkg.tempDir + pkg.Line(package::kLeftImageFile),
                                                kLeftImageWidth, kLeftImageHeight);
  };
  std::string error;
  return package::ExtractPackage(program.fs, program.fs.ModulePath(), hooks, &pkg, &error);
}

void RunExtraction(Program& program) {
  program.setupProgram->initTimer->SetEnabled(false);
  if (!ExtractIntoProgram(program)) {
    program.app.ShowMessageBox(nullptr, kDamagedPackageMessage, kDamagedPackageCaption,
                               ui::kMbOk | ui::kMbIconError);
    program.app.ExitProcess(kExitPackageUnreadable);
    return;
  }
  HandOver(program);
}

}  // namespace setup
