#include "extraction/Extraction.h"

#include <string>

#include "Main/engine/SetupState.h"
#include "extraction/package/PackageFormat.h"
#include "extraction/package/PackageReader.h"
#include "extraction/package/PathMacros.h"

namespace setup {

bool ExtractInto(package::Package& pkg, SetupProgram& init, const platform::Services& services,
                 const ExtractionSteps& steps) {
  // An empty temporary path stays empty (the extraction then fails) rather
  // than becoming "\", the root of the current drive.
  const std::string temp = services.fs.TempPath();
  pkg.tempDir = temp.empty() ? temp : platform::WithTrailingBackslash(temp);
  pkg.header.Clear();
  pkg.registryList.Clear();
  pkg.shortcutList.Clear();
  pkg.fileList.Clear();

  package::ExtractionHooks hooks;
  hooks.showStatus = [&init](const char* status) { ShowStatus(init, status); };
  // The wizard's folder box is filled only once the text is read, so
  // %PROGDR% takes its fallback here.
  hooks.expandFileLine = [&services, &pkg](const std::string& line) {
    return package::ExpandPathMacros(line, services.fs, services.registry, "", pkg.Line(package::kProgramName));
  };
  hooks.afterText = [&steps] {
    if (steps.textRead) steps.textRead();
    return true;
  };
  hooks.afterImages = [&steps] {
    if (steps.imagesUnpacked) steps.imagesUnpacked();
  };
  std::string error;
  return package::ExtractPackage(services.fs, services.fs.ModulePath(), hooks, &pkg, &error);
}

void RunExtraction(package::Package& pkg, SetupProgram& init, const platform::Services& services,
                   const ExtractionSteps& steps) {
  init.initTimer->SetEnabled(false);
  if (!ExtractInto(pkg, init, services, steps)) {
    init.app.ShowMessageBox(nullptr, kDamagedPackageMessage, kDamagedPackageCaption, ui::kMbOk | ui::kMbIconError);
    init.app.ExitProcess(engine::kExitPackageUnreadable);
    return;
  }
  if (steps.done) steps.done();
}

}  // namespace setup
