#include "Main/wizard/Pages.h"

#include "Main/engine/InstallRun.h"
#include "Main/engine/Shortcuts.h"
#include "Main/wizard/Wizard.h"
#include "extraction/package/PackageFont.h"
#include "extraction/package/PackageFormat.h"
#include "extraction/package/PathMacros.h"
#include "platform/Text.h"

namespace setup {

using namespace std::string_view_literals;

namespace {

using package::IsOn;
using package::ParseInt;

constexpr const char* kCrLf = "\r\n";
constexpr const char* kIndent = "    ";

const package::Package& PackageOf(Wizard& w) { return w.state.package; }

// Starts the pre-install program (lines 40 to 42). FolderEdit is still
// empty, so %PROGDR% takes its fallback.
void StartPreInstallProgram(Wizard& w, const package::Package& pkg) {
  if (!IsOn(pkg, package::kRunPreInstall)) return;
  const platform::Services& s = w.services;
  const std::string path = package::ExpandPathMacros(pkg.Line(package::kPreInstallProgram), s.fs, s.registry,
                                                     w.folderEdit->Text(), pkg.Line(package::kProgramName));
  engine::StartCommand(s.fs, s.system, w.state.log, path, pkg.Line(package::kPreInstallParameters));
}

// Moving a box up into a free place checks it, so that the location that
// took the place is offered ticked, but only when the location's folder is
// known: a ticked box for a location without a folder would make a link at
// the root of the current drive, and the user could not untick it.
void MoveUpAndCheck(ui::Control& box, int top) {
  box.SetTop(top);
  if (box.Enabled()) box.SetChecked(true);
}

// Shows the boxes of the locations that the shortcut entries name, takes
// the unavailable locations away and closes the gaps of the boxes not shown.
void PrepareShortcutBoxes(Wizard& w, const package::Package& pkg) {
  const int count = ParseInt(pkg, package::kShortcutCount);
  for (int i = 0; i < count && static_cast<size_t>(i) * package::kShortcutEntryLines < pkg.shortcutList.size(); ++i) {
    const auto* place =
        engine::FindShortcutLocation(pkg.shortcutList[static_cast<size_t>(i) * package::kShortcutEntryLines]);
    if (place) w.CheckBox(place->box)->Show();
  }

  // A location whose folder the system does not name cannot take a link.
  for (const engine::ShortcutLocation& place : engine::kShortcutLocations) {
    if (place.folder(w.services.registry).empty()) {
      w.CheckBox(place.box)->SetChecked(false);
      w.CheckBox(place.box)->SetEnabled(false);
    }
  }

  if (!w.programsCheck->Visible()) {
    w.groupLabel->Hide();
    w.groupEdit->Hide();
    w.extraShortcutsLabel->SetTop(w.groupLabel->Top());
    w.shortcutBox->SetTop(w.groupEdit->Top());
    w.desktopCheck->SetTop(w.programsCheck->Top());
  }
  if (!w.desktopCheck->Visible()) MoveUpAndCheck(*w.startMenuCheck, w.desktopCheck->Top());
  if (!w.startMenuCheck->Visible()) MoveUpAndCheck(*w.taskbarCheck, w.startMenuCheck->Top());
}

// Draws one of the two pictures, when it loaded, at the offsets and with the
// transparency that its header lines give.
void PaintImage(Wizard& w, ui::Canvas& canvas, const ui::Bitmap* image, int leftLine, int topLine,
                int transparentLine) {
  if (!image) return;
  const package::Package& pkg = PackageOf(w);
  canvas.DrawBitmap(*image, ParseInt(pkg, leftLine), ParseInt(pkg, topLine),
                    IsOn(pkg, transparentLine));
}

void PaintLeftImage(Wizard& w, ui::Canvas& canvas) {
  PaintImage(w, canvas, w.leftImage.get(), package::kLeftImageLeft,
             package::kLeftImageTop, package::kLeftImageTransparent);
}

}  // namespace

namespace {

// The page texts that are the program name between two fixed parts, each
// part a single literal, in the order they are set.
struct NamedText {
  ui::Control* Wizard::*control;
  std::string_view before;
  std::string_view after;
};

constexpr NamedText kNamedTexts[] = {
    {&Wizard::welcomeTitle, "Добро пожаловать в программу установки ", ""},
    {&Wizard::welcomeText, "Устанавливается программа \"",
     "\" на Ваш компьютер.\r\n\r\n\r\n"
     "Мы настоятельно рекомендуем, чтобы Вы закрыли все\r\n"
     "другие приложения прежде, чем продолжить инсталляцию.\r\n"
     "Это поможет избежать конфликтов в течение процесса инсталляции.\r\n\r\n"
     "Нажмите кнопку \"Далее\" для продолжения, или \"Отмена\"\r\n"
     "для выхода."},
    {&Wizard::folderText, "Выберите директорию, куда будет инсталированна программа \"",
     "\" и нажмите \"Далее\"."},
    {&Wizard::installText, "Подождите, пока программа установит ", " на Ваш компьютер..."},
};

}  // namespace

std::string FinishPageText(const std::string& name, bool startMenuSentence) {
  return text::Join({"Установка программы \"", name, "\" успешно завершена.",
                     startMenuSentence ? " Приложение можно запустить через ярлык в стартовом меню."sv : ""sv,
                     " Для выхода из программы установки нажмите \"Готово\"."});
}

void PrepareWizard(Wizard& w) {
  const platform::Services& s = w.services;
  package::Package& pkg = w.state.package;
  // A copy: the header changes below.
  const std::string name(pkg.Line(package::kProgramName));

  StartPreInstallProgram(w, pkg);
  w.window->SetText(pkg.Line(package::kWizardCaption));
  for (const NamedText& named : kNamedTexts) (w.*named.control)->SetText(text::Join({named.before, name, named.after}));
  w.licenseText->SetText(pkg.plainLicenseText);
  w.licenseText->SetFont(package::FontOfGroup(pkg, package::kLicenseFontSize));
  w.licenseText->SetTextColour(package::ColourOfGroup(pkg, package::kLicenseFontSize));

  // The command line's folder and group stand in for the package's.
  const engine::Options& options = w.state.options;
  const std::string folder = package::ExpandPathMacros(
      options.folder.empty() ? pkg.Line(package::kDefaultFolder) : std::string_view(options.folder), s.fs, s.registry,
      w.folderEdit->Text(), name);
  pkg.header.Set(package::kDefaultFolder, folder);
  w.folderEdit->SetText(folder);
  w.groupEdit->SetText(options.group.empty() ? pkg.Line(package::kProgramGroup) : std::string_view(options.group));
  w.companyLabel->SetText(text::Join({pkg.Line(package::kCompanyName), " "}));

  if (IsOn(pkg, package::kCreateShortcuts)) PrepareShortcutBoxes(w, pkg);
  if (options.noIcons) {
    for (ui::Control* box : {w.programsCheck, w.startMenuCheck, w.desktopCheck, w.taskbarCheck}) {
      box->SetChecked(false);
    }
  }

  w.finishText->SetText(FinishPageText(name, w.programsCheck->Visible() && w.programsCheck->Checked()));
  // Unattended, nobody is there to see the program or the read-me.
  if (!engine::Unattended(options)) {
    if (IsOn(pkg, package::kOfferRunProgram)) w.runProgramCheck->Show();
    if (IsOn(pkg, package::kOfferReadme)) w.viewReadmeCheck->Show();
  }

  w.progressPanel->SetBrushColour(ui::Colour::Rgb(0, 0, 128));
  w.installState = engine::InstallState{};
  w.pageIndex = 0;
}

void ComposeSummary(Wizard& w) {
  const package::Package& pkg = PackageOf(w);
  std::string text;
  // A heading on a line of its own, and a value indented under it.
  const auto heading = [&text](const char* title) { text.append(title).append(kCrLf); };
  const auto value = [&text](const std::string& shown, const char* end) {
    text.append(kIndent).append(shown).append(end);
  };
  heading("Директория установки:");
  value(w.folderEdit->Text(), "\r\n\r\n");
  if (IsOn(pkg, package::kCreateShortcuts)) {
    if (w.programsCheck->Checked()) {
      heading("Программная группа:");
      value(w.groupEdit->Text(), "\r\n\r\n");
    }
    heading("Ярлыки программы:");
    for (ui::Control* box : {w.programsCheck, w.startMenuCheck, w.desktopCheck, w.taskbarCheck}) {
      // The last line has no line end.
      if (box->Checked() && box->Visible()) value(box->Text(), box == w.taskbarCheck ? "" : kCrLf);
    }
  }
  w.summaryText->SetText(text);
}

void PaintBannerImage(Wizard& w, ui::Canvas& canvas) {
  PaintImage(w, canvas, w.topImage.get(), package::kTopImageLeft,
             package::kTopImageTop, package::kTopImageTransparent);
}

void PaintWelcomeImage(Wizard& w, ui::Canvas& canvas) { PaintLeftImage(w, canvas); }
void PaintFinishImage(Wizard& w, ui::Canvas& canvas) { PaintLeftImage(w, canvas); }

}  // namespace setup
