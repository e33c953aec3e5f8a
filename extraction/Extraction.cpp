#include "extraction/Extraction.h"

#include <string>

#include "extraction/package/PackageFormat.h"
#include "extraction/package/PackageReader.h"
#include "extraction/package/PathMacros.h"
#include "platform/Text.h"

namespace setup {

bool ExtractInto(package::Package& pkg, SetupProgram& init, const platform::Services& services,
                 const ExtractionSteps& steps, std::string* error) {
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
    return package::ExpandPathMacros(line, services.fs, services.registry, {}, pkg.Line(package::kProgramName));
  };
  hooks.afterText = [&steps] {
    if (steps.textRead) steps.textRead();
    return true;
  };
  hooks.afterImages = [&steps] {
    if (steps.imagesUnpacked) steps.imagesUnpacked();
  };
  return package::ExtractPackage(services.fs, services.fs.ModulePath(), hooks, &pkg, error);
}

void RunExtraction(engine::SetupState& state, SetupProgram& init, const platform::Services& services,
                   const ExtractionSteps& steps) {
  init.initTimer->SetEnabled(false);
  std::string error;
  if (!ExtractInto(state.package, init, services, steps, &error)) {
    state.log.Line({"The package cannot be read: ", error});
    if (state.ReportMessage(kDamagedPackageMessage, kDamagedPackageCaption)) {
      init.app.ShowMessageBox(nullptr, kDamagedPackageMessage, kDamagedPackageCaption, ui::kMbOk | ui::kMbIconError);
    }
    state.log.End(engine::kExitPackageUnreadable);
    init.app.ExitProcess(engine::kExitPackageUnreadable);
    return;
  }
  // The trailer gives the length as a signed 32-bit number.
  state.log.Line({"Package: ", text::Decimal(static_cast<int>(state.package.bodySize)),
                  " bytes, archive check passed"});
  if (steps.done) steps.done();
}

}  // namespace setup
