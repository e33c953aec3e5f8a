/*
 * Builds the setup wizard window from a table of controls and walks its pages forward and back.
 * CreateWizardWindow makes the controls and binds the click handlers. From then on pageIndex is
 * the position, and PageAt turns it into a page for the package's variant, so licence and shortcut
 * pages drop out without gaps. NextPage and PreviousPage move the index and swap the panels. The
 * install page hands the engine a context that refers back to the wizard, and the engine reads
 * choices, reports progress and turns pages through the InstallUi methods. An unattended run skips
 * to the install page and uses the same steps from there.
 */
#include "Main/wizard/Wizard.h"

#include "Main/engine/Engine.h"
#include "Main/wizard/Pages.h"
#include "extraction/package/PackageFormat.h"
#include "platform/Text.h"

namespace setup {
namespace {

using namespace std::string_view_literals;

using ui::ButtonArgs;
using ui::ButtonKind;
using ui::Colour;
using ui::Control;
using ui::EditArgs;
using ui::ImageArgs;
using ui::LabelArgs;
using ui::PanelArgs;
using ui::TextAreaArgs;
using package::kDesktopLocation;
using package::kProgramsLocation;
using package::kStartMenuLocation;
using package::kTaskbarLocation;

// ---- The layout: one row per control, in creation order (= tab order).

enum class Made : uint8_t {
  kPanel,
  kSunkenPanel,  // a panel with a one-pixel sunken frame
  kLabel,
  kTextArea,
  kEdit,
  kPushButton,
  kCheckBox,
  kRadioButton,
  kImage,
};

// The few controls that do not take over their parent's look.
enum class Look : uint8_t {
  kPlain,
  kBannerPanel,   // white
  kBannerLine,    // green
  kBannerTitle,   // bold letters over the banner
  kWelcomeTitle,  // large Arial
  kLicenseText,   // scrolls, window colour
  kSummaryText,   // scrolls both ways, not wrapped
};

// Bits combined in ControlRow::state: kHidden | kChecked is 5, a box created out of sight but
// already checked. MakeControl reads only kHidden for panels, kHidden and kDisabled for labels,
// and all three for buttons; text areas, edits and images ignore the state.
constexpr uint8_t kHidden = 1;
constexpr uint8_t kDisabled = 2;
constexpr uint8_t kChecked = 4;

using Member = Control* Wizard::*;

// One control to create. A row's parent must stand in an earlier row, because CreateWizardWindow
// dereferences the parent's member while it walks the table and that member is null until its own
// row has run.
struct ControlRow {
  Member control;
  Member parent;  // nullptr: the window
  // Must be zero-terminated, since MakeControl measures it. Passing kNextCaption.data() works
  // because that view covers a whole string literal; a view of part of a string would run on.
  // Panels, edits and images do not use it.
  const char* text;
  int16_t left, top;
  int16_t width, height;  // labels and check boxes: 0 x 0 sizes them to their text
  Made made;
  uint8_t state;  // kHidden, kDisabled, kChecked
  Look look;
};

// Rows 2 to 47 of the layout. Shortcut boxes: created Taskbar, Desktop,
// Programs, Start menu; standing on screen as Programs, Desktop, Start menu,
// Taskbar. The licence choice is made before the click handlers are attached.
const ControlRow kLayout[] = {
    {&Wizard::companyLabel, nullptr, "Company Name ", 8, 305, 0, 0, Made::kLabel, kHidden | kDisabled, Look::kPlain},
    {&Wizard::bannerPanel, nullptr, "", 0, 0, 489, 49, Made::kSunkenPanel, kHidden, Look::kBannerPanel},
    {&Wizard::bannerTitle, &Wizard::bannerPanel, "Comment 1", 61, 7, 0, 0, Made::kLabel, 0, Look::kBannerTitle},
    {&Wizard::bannerSubtitle, &Wizard::bannerPanel, "Comment 2", 61, 25, 0, 0, Made::kLabel, 0, Look::kPlain},
    {&Wizard::bannerImage, &Wizard::bannerPanel, "", 0, 0, 60, 48, Made::kImage, 0, Look::kPlain},
    {&Wizard::bannerLine, nullptr, "", 0, 49, 489, 1, Made::kPanel, kHidden, Look::kBannerLine},
    {&Wizard::nextButton, nullptr, kNextCaption.data(), 400, 326, 81, 24, Made::kPushButton, 0, Look::kPlain},
    {&Wizard::cancelButton, nullptr, "Отмена", 8, 326, 81, 24, Made::kPushButton, 0, Look::kPlain},
    {&Wizard::backButton, nullptr, "<- Назад", 312, 326, 81, 24, Made::kPushButton, kDisabled, Look::kPlain},
    {&Wizard::bottomLine, nullptr, "", 0, 312, 489, 2, Made::kSunkenPanel, 0, Look::kPlain},

    {&Wizard::welcomePage, nullptr, "", 0, 0, 489, 312, Made::kPanel, 0, Look::kPlain},
    {&Wizard::welcomeTitle, &Wizard::welcomePage, "", 152, 8, 326, 73, Made::kTextArea, 0, Look::kWelcomeTitle},
    {&Wizard::welcomeImage, &Wizard::welcomePage, "", 0, 0, 146, 314, Made::kImage, 0, Look::kPlain},
    {&Wizard::welcomeText, &Wizard::welcomePage, "", 152, 88, 326, 215, Made::kTextArea, 0, Look::kPlain},

    {&Wizard::finishPage, nullptr, "", 0, 0, 489, 312, Made::kPanel, kHidden, Look::kPlain},
    {&Wizard::runProgramCheck, &Wizard::finishPage, "Запустить установленное приложение", 152, 136, 0, 0,
     Made::kCheckBox, kHidden | kChecked, Look::kPlain},
    {&Wizard::viewReadmeCheck, &Wizard::finishPage, "Посмотреть Readme", 152, 160, 0, 0, Made::kCheckBox,
     kHidden | kChecked, Look::kPlain},
    {&Wizard::finishImage, &Wizard::finishPage, "", 0, 0, 146, 314, Made::kImage, 0, Look::kPlain},
    {&Wizard::finishText, &Wizard::finishPage, "", 152, 24, 321, 97, Made::kTextArea, 0, Look::kPlain},

    {&Wizard::licensePage, nullptr, "", 0, 50, 492, 262, Made::kPanel, kHidden, Look::kPlain},
    {&Wizard::licenseText, &Wizard::licensePage, "\r\n", 16, 10, 456, 192, Made::kTextArea, 0, Look::kLicenseText},
    {&Wizard::acceptRadio, &Wizard::licensePage, "Принимаю", 16, 210, 0, 0, Made::kRadioButton, 0, Look::kPlain},
    {&Wizard::declineRadio, &Wizard::licensePage, "Не принимаю", 16, 230, 0, 0, Made::kRadioButton, kChecked,
     Look::kPlain},

    {&Wizard::shortcutsPage, nullptr, "", 0, 48, 492, 264, Made::kPanel, kHidden, Look::kPlain},
    {&Wizard::groupLabel, &Wizard::shortcutsPage, "Программная группа:", 16, 22, 0, 0, Made::kLabel, 0, Look::kPlain},
    {&Wizard::extraShortcutsLabel, &Wizard::shortcutsPage, "Дополнительные ярлыки:", 16, 92, 0, 0, Made::kLabel, 0,
     Look::kPlain},
    {&Wizard::groupEdit, &Wizard::shortcutsPage, "", 16, 40, 457, 22, Made::kEdit, 0, Look::kPlain},
    {&Wizard::shortcutBox, &Wizard::shortcutsPage, "", 12, 108, 129, 105, Made::kPanel, 0, Look::kPlain},
    {&Wizard::taskbarCheck, &Wizard::shortcutBox, kTaskbarLocation, 8, 80, 0, 0, Made::kCheckBox, kHidden,
     Look::kPlain},
    {&Wizard::desktopCheck, &Wizard::shortcutBox, kDesktopLocation, 8, 32, 0, 0, Made::kCheckBox, kHidden | kChecked,
     Look::kPlain},
    {&Wizard::programsCheck, &Wizard::shortcutBox, kProgramsLocation, 8, 8, 0, 0, Made::kCheckBox, kHidden | kChecked,
     Look::kPlain},
    {&Wizard::startMenuCheck, &Wizard::shortcutBox, kStartMenuLocation, 8, 56, 0, 0, Made::kCheckBox, kHidden,
     Look::kPlain},

    {&Wizard::summaryPage, nullptr, "", 0, 48, 492, 264, Made::kPanel, kHidden, Look::kPlain},
    {&Wizard::summaryHint2, &Wizard::summaryPage, "или заново ввести информацию для инсталляции.", 16, 32, 0, 0,
     Made::kLabel, 0, Look::kPlain},
    {&Wizard::summaryHint1, &Wizard::summaryPage,
     "Нажмите кнопку \"Установить\" для начала инсталляции или \"Назад\", чтобы проверить", 16, 16, 0, 0, Made::kLabel,
     0, Look::kPlain},
    {&Wizard::summaryText, &Wizard::summaryPage, "", 16, 56, 456, 186, Made::kTextArea, 0, Look::kSummaryText},

    {&Wizard::installPage, nullptr, "", 0, 48, 492, 264, Made::kPanel, kHidden, Look::kPlain},
    {&Wizard::statusCaption, &Wizard::installPage, "Статус:", 16, 210, 0, 0, Made::kLabel, 0, Look::kPlain},
    {&Wizard::statusLabel, &Wizard::installPage, "", 64, 210, 408, 14, Made::kLabel, 0, Look::kPlain},
    {&Wizard::progressPanel, &Wizard::installPage, "", 16, 230, 458, 18, Made::kSunkenPanel, 0, Look::kPlain},
    {&Wizard::installText, &Wizard::installPage, "", 16, 16, 458, 185, Made::kTextArea, 0, Look::kPlain},

    {&Wizard::folderPage, nullptr, "", 0, 48, 489, 262, Made::kPanel, kHidden, Look::kPlain},
    {&Wizard::folderLabel, &Wizard::folderPage, "Директория установки:", 16, 200, 0, 0, Made::kLabel, 0, Look::kPlain},
    {&Wizard::folderEdit, &Wizard::folderPage, "", 16, 220, 457, 22, Made::kEdit, 0, Look::kPlain},
    {&Wizard::browseButton, &Wizard::folderPage, "Выбрать", 392, 188, 81, 24, Made::kPushButton, 0, Look::kPlain},
    {&Wizard::folderText, &Wizard::folderPage, "", 16, 16, 457, 161, Made::kTextArea, 0, Look::kPlain},
    // Below the folder box, where the page has room: the space the program needs.
    {&Wizard::roomLabel, &Wizard::folderPage, "", 16, 246, 0, 0, Made::kLabel, 0, Look::kPlain},
};

// The arguments of a control with the row's place and size filled in.
template <class Args>
Args Placed(const ControlRow& row) {
  // Fields other than the four set here keep the defaults of Args, so MakeControl only has to name
  // what differs for its kind.
  Args args;
  args.left = row.left;
  args.top = row.top;
  args.width = row.width;
  args.height = row.height;
  return args;
}

// Creates the control for one row and returns it for the caller to store in the wizard's member.
// Only the looks tested under a kind have an effect there: kLicenseText on a label, for instance,
// would change nothing.
Control* MakeControl(ui::Application& app, Control& parent, const ControlRow& row) {
  const bool visible = !(row.state & kHidden);
  const std::string_view text = row.text;  // measured once for the three kinds that show it
  switch (row.made) {
    case Made::kPanel:
    case Made::kSunkenPanel: {
      auto args = Placed<PanelArgs>(row);
      args.edge = row.made == Made::kSunkenPanel ? ui::Edge::kSunken : ui::Edge::kNone;
      args.visible = visible;
      if (row.look == Look::kBannerPanel) args.background = Colour::Rgb(255, 255, 255);
      if (row.look == Look::kBannerLine) args.background = Colour::Rgb(0, 128, 0);
      return app.NewPanel(parent, args);
    }
    case Made::kLabel: {
      auto args = Placed<LabelArgs>(row);
      args.text = text;
      args.visible = visible;
      args.enabled = !(row.state & kDisabled);
      if (row.look == Look::kBannerTitle) {
        // Lets the white of the banner panel show behind the letters.
        args.transparent = true;
        // The font is optional, and creating it replaces the parent's font for this control. Only
        // the weight is set; the other font fields keep their defaults.
        args.font.emplace().bold = true;
      }
      return app.NewLabel(parent, args);
    }
    case Made::kTextArea: {
      auto args = Placed<TextAreaArgs>(row);
      args.text = text;
      if (row.look == Look::kWelcomeTitle) {
        ui::Font& title = args.font.emplace();
        title.face = "Arial";
        title.height = 22;
      }
      if (row.look == Look::kLicenseText) {
        args.scrolling = ui::Scrolling::kVerticalWrapped;
        args.background = Colour::System(ui::kColourWindow);
      }
      if (row.look == Look::kSummaryText) args.scrolling = ui::Scrolling::kBothUnwrapped;
      return app.NewTextArea(parent, args);
    }
    case Made::kEdit:
      return app.NewEdit(parent, Placed<EditArgs>(row));
    case Made::kPushButton:
    case Made::kCheckBox:
    case Made::kRadioButton: {
      auto args = Placed<ButtonArgs>(row);
      args.kind = row.made == Made::kPushButton ? ButtonKind::kPush
                  : row.made == Made::kCheckBox ? ButtonKind::kCheck
                                                : ButtonKind::kRadio;
      args.text = text;
      args.visible = visible;
      args.enabled = !(row.state & kDisabled);
      args.checked = (row.state & kChecked) != 0;
      return app.NewButton(parent, args);
    }
    case Made::kImage:
      return app.NewImage(parent, Placed<ImageArgs>(row));
  }
  // Reached only by a value outside the enumeration. With no default case in the switch, compilers
  // can warn when a new kind is added and not handled here.
  return nullptr;
}

// ---- Page steps.

struct Banner {
  const char* title;
  const char* subtitle;
};

// Title and subtitle for the pages that stand under the banner. The pointers are to string
// literals, so the result stays valid; pages without a banner get empty strings rather than null,
// which SetBanner can pass straight on.
Banner BannerOf(Page page) {
  switch (page) {
    case Page::kLicense:
      return {"Прочитайте лицензионное соглашение.",
              "Для продолжения установки необходимо принять его условия."};
    case Page::kFolder:
      return {"Выберите директорию для инсталляции.",
              "Установить данную программу в выбранную директорию?"};
    case Page::kShortcuts:
      return {"Выберите программную группу и дополнительные ярлыки.",
              "Куда установить ярлыки программы?"};
    case Page::kSummary:
      return {"Все готово для начала инсталляции.", ""};
    case Page::kInstall:
      return {"Идет процесс установки. Пожалуйста ждите...", ""};
    default:
      return {"", ""};
  }
}

void SetBanner(Wizard& w, Page page) {
  const Banner banner = BannerOf(page);
  w.bannerTitle->SetText(banner.title);
  w.bannerSubtitle->SetText(banner.subtitle);
}

// Null for kNone and kFinishActions, which have no panel. ShowPanel does not test for that, so
// callers first make sure that the page is one with a panel.
Control* PagePanel(Wizard& w, Page page) {
  switch (page) {
    case Page::kWelcome: return w.welcomePage;
    case Page::kLicense: return w.licensePage;
    case Page::kFolder: return w.folderPage;
    case Page::kShortcuts: return w.shortcutsPage;
    case Page::kSummary: return w.summaryPage;
    case Page::kInstall: return w.installPage;
    case Page::kFinish: return w.finishPage;
    default: return nullptr;
  }
}

// The page panels overlap in the same area of the window, so making one visible is not enough; it
// must also be raised above its siblings.
void ShowPanel(Control* panel) {
  panel->Show();
  panel->BringToFront();
}

// The welcome page gives way to the pages under the banner.
void LeaveWelcomePage(Wizard& w) {
  w.welcomePage->Hide();
  w.bannerPanel->Show();
  w.bannerLine->Show();
  w.companyLabel->Show();
  w.bottomLine->SetLeft(10);
}

// The two package switches that decide the length of the page sequence. Every PageAt call that
// interprets the same pageIndex has to use the same pair, or the index would mean another page.
struct Variant {
  bool license;
  bool shortcuts;
};

Variant VariantOf(Wizard& w) {
  const package::Package& pkg = w.state.package;
  return {package::IsOn(pkg, package::kHasLicense),
          package::IsOn(pkg, package::kCreateShortcuts)};
}

// Out of line: inlined, each of its three callers would fill the nine
// references itself.
[[gnu::noinline]] engine::InstallContext ContextOf(Wizard& w) {
  // The context is made of references to the wizard, its services and the shared state, so it is
  // built on the stack for each engine call and must not outlive the wizard. The wizard itself
  // goes in as the engine's user interface.
  const platform::Services& s = w.services;
  return engine::InstallContext{w.state.package, s.fs, s.registry, s.links, s.system, w,
                                w.installState, w.state.log, w.state.options};
}

}  // namespace

// Builds the sequence afresh and indexes it. Index 2 is the folder page with a licence, the
// shortcuts page with shortcuts only, and the summary with neither.
Page PageAt(int index, bool hasLicense, bool hasShortcuts) {
  // Room for exactly the longest sequence: six fixed pages and two optional ones. A further page
  // needs a larger array.
  Page sequence[8];
  int count = 0;
  sequence[count++] = Page::kWelcome;
  if (hasLicense) sequence[count++] = Page::kLicense;
  sequence[count++] = Page::kFolder;
  if (hasShortcuts) sequence[count++] = Page::kShortcuts;
  sequence[count++] = Page::kSummary;
  sequence[count++] = Page::kInstall;
  sequence[count++] = Page::kFinish;
  sequence[count++] = Page::kFinishActions;
  // Compared with count, not with the array size, because a shorter sequence leaves the last
  // entries unset. With neither option count is 6, so index 6 gives kNone.
  return index >= 0 && index < count ? sequence[index] : Page::kNone;
}

// ---- engine::InstallUi

std::string Wizard::FolderText() { return folderEdit->Text(); }
void Wizard::SetFolderText(const std::string& text) { folderEdit->SetText(text); }
std::string Wizard::GroupText() { return groupEdit->Text(); }

// Maps the engine's name for a box to the control. The return after the switch serves values
// outside the enumeration, so callers can use the result without a null test.
Control* Wizard::CheckBox(engine::InstallCheck box) {
  switch (box) {
    case engine::InstallCheck::kPrograms: return programsCheck;
    case engine::InstallCheck::kStartMenu: return startMenuCheck;
    case engine::InstallCheck::kDesktop: return desktopCheck;
    case engine::InstallCheck::kTaskbar: return taskbarCheck;
    case engine::InstallCheck::kRunProgram: return runProgramCheck;
    case engine::InstallCheck::kViewReadme: return viewReadmeCheck;
  }
  return programsCheck;
}

// The layout creates all six boxes hidden and four of them checked, so a checked box has not
// necessarily been offered to the user; IsVisible answers that part.
bool Wizard::IsChecked(engine::InstallCheck box) { return CheckBox(box)->Checked(); }
bool Wizard::IsVisible(engine::InstallCheck box) { return CheckBox(box)->Visible(); }
void Wizard::SetStatusText(std::string_view text) { statusLabel->SetText(text); }
// The height of 16 is the panel's 18 less one pixel of frame above and below. By the same
// reckoning the 458 wide panel is full at a width of 456.
void Wizard::DrawProgress(int width) { progressPanel->DrawRectangle(0, 0, width, 16); }
void Wizard::ProcessMessages() { app.ProcessMessages(); }
bool Wizard::LeaveRequested() { return state.leaveRequested; }
// The qualification is needed: inside the class the plain name finds this member, which takes no
// argument, and hides the free function.
void Wizard::NextPage() { setup::NextPage(*this); }
void Wizard::HideBackground() {
  if (onHideBackground) onHideBackground();
}
void Wizard::HideWizard() { window->Hide(); }
void Wizard::PostWizardClose() { window->PostClose(); }
int Wizard::ShowMessage(std::string_view text, std::string_view caption, uint32_t style) {
  // When ReportMessage returns false no box is opened, and the caller gets the default answer for
  // the style as if a button had been pressed. This keeps an installation from waiting on a
  // question.
  if (!state.ReportMessage(text, caption)) return engine::DefaultAnswer(style);
  return app.ShowMessageBox(window, text, caption, style);
}
void Wizard::EndProgram(int exitCode) {
  // The log is ended first because nothing after ExitProcess can be relied on to run.
  state.log.End(exitCode);
  app.ExitProcess(exitCode);
}

// ---- CreateWizardWindow

std::unique_ptr<Wizard> CreateWizardWindow(ui::Application& app, const platform::Services& services,
                                           engine::SetupState& state) {
  auto wizard = std::make_unique<Wizard>(app, services, state);
  // The handlers capture this raw pointer. It stays right when the unique_ptr is handed to the
  // caller, since the wizard itself does not move on the heap, but the wizard has to live as long
  // as its controls can raise events.
  Wizard* self = wizard.get();
  Wizard& w = *wizard;

  ui::WindowArgs windowArgs;
  windowArgs.caption = "SetupForm"sv;
  windowArgs.left = 205;
  windowArgs.top = 111;
  windowArgs.clientWidth = 489;
  windowArgs.clientHeight = 359;
  windowArgs.frame = ui::WindowFrame::kDialog;
  windowArgs.visible = false;
  windowArgs.iconResource = "MAINICON";
  w.window = app.NewWindow(windowArgs);
  ui::Window& win = *w.window;

  // The order of the table matters twice: it becomes the tab order, and it makes each parent exist
  // before its children. Rows without a parent go directly into the window.
  for (const ControlRow& row : kLayout) {
    Control& parent = row.parent ? *(w.*row.parent) : win;
    w.*row.control = MakeControl(app, parent, row);
  }

  // Handlers, in the order the window attaches them.
  w.bannerImage->OnPaint([self](ui::Canvas& canvas) { PaintBannerImage(*self, canvas); });
  // Both radio buttons share one handler, which reads the state of the accept button instead of
  // being told which one was clicked.
  w.acceptRadio->OnClick([self] { LicenseChoiceChanged(*self); });
  w.finishImage->OnPaint([self](ui::Canvas& canvas) { PaintFinishImage(*self, canvas); });
  w.browseButton->OnClick([self] { BrowseFolder(*self); });
  w.welcomeImage->OnPaint([self](ui::Canvas& canvas) { PaintWelcomeImage(*self, canvas); });
  w.declineRadio->OnClick([self] { LicenseChoiceChanged(*self); });
  w.nextButton->OnClick([self] { NextPage(*self); });
  win.SetDefaultButton(w.nextButton);
  w.backButton->OnClick([self] { PreviousPage(*self); });
  w.cancelButton->OnClick([self] { CancelWizard(*self); });
  win.SetCancelButton(w.cancelButton);

  win.CentreOnScreen();
  win.SetFixedSize();
  return wizard;
}

// ---- The page machine

void NextPage(Wizard& w) {
  const Variant variant = VariantOf(w);
  // Leaving the folder page, and starting the installation, need room for
  // the program on the chosen folder's volume (and those of its explicit
  // targets): without it the wizard stays where it is.
  const Page leaving = PageAt(w.pageIndex, variant.license, variant.shortcuts);
  // Tested before the index moves, so a refusal leaves index, panels and buttons as they were and
  // the user can choose another folder and press again.
  if ((leaving == Page::kFolder || leaving == Page::kSummary) && !RoomIsEnough(w)) return;
  ++w.pageIndex;
  const Page page = PageAt(w.pageIndex, variant.license, variant.shortcuts);
  // Done ahead of the branch below because the folder page can be reached through either path:
  // index 1 without a licence, index 2 with one. The label thus has its text before the panel
  // appears.
  if (page == Page::kFolder) ShowRoomNeeded(w);
  // The first step away from the welcome page, the only one that has to bring up the banner. The
  // back button stays disabled here, as the welcome page is not returned to.
  if (w.pageIndex == 1 && (page == Page::kLicense || page == Page::kFolder)) {
    LeaveWelcomePage(w);
    ShowPanel(PagePanel(w, page));
    // The layout presets the declining choice, so the way forward is closed until
    // LicenseChoiceChanged sees the other one. Coming back to this page later leaves the button
    // enabled, matching the acceptance already given.
    if (page == Page::kLicense) w.nextButton->SetEnabled(false);
    SetBanner(w, page);
    return;
  }
  switch (page) {
    case Page::kFolder:  // from the licence page
      w.licensePage->Hide();
      ShowPanel(w.folderPage);
      w.backButton->SetEnabled(true);
      SetBanner(w, Page::kFolder);
      break;
    case Page::kShortcuts:  // from the folder page
      w.folderPage->Hide();
      ShowPanel(w.shortcutsPage);
      SetBanner(w, Page::kShortcuts);
      // Without a licence the folder page was index 1, where going back is disabled, so this is
      // the first page with somewhere to go back to. With a licence the folder page has already
      // enabled the button.
      if (!variant.license) w.backButton->SetEnabled(true);
      break;
    case Page::kSummary:
      (variant.shortcuts ? w.shortcutsPage : w.folderPage)->Hide();
      ShowPanel(w.summaryPage);
      // The same rule for the shortest sequence, welcome, folder, summary: here the summary is the
      // first page that can be left backwards.
      if (!variant.license && !variant.shortcuts) w.backButton->SetEnabled(true);
      ShowSummaryPage(w);
      break;
    // The whole installation runs inside this call, and so inside the click that started it.
    case Page::kInstall:
      ShowInstallPage(w);
      break;
    case Page::kFinish:
      ShowFinishPage(w);
      break;
    case Page::kFinishActions: {
      // The press on the finish page. That page has no panel of its own to follow it, so the
      // finish page stays as it is while the actions run.
      engine::InstallContext context = ContextOf(w);
      engine::RunFinishActions(context);
      break;
    }
    default:
      break;
  }
}

// Composed again on each arrival, so changes made after going back appear in the text. The next
// button takes the install caption here, and PreviousPage restores it when the summary is left.
void ShowSummaryPage(Wizard& w) {
  ComposeSummary(w);
  SetBanner(w, Page::kSummary);
  w.nextButton->SetText(kInstallCaption);
}

// All changes to the window come before RunInstallation, which holds this call until it returns.
// Back and next are hidden so that the page cannot be turned by hand meanwhile; cancel stays, and
// the engine can poll LeaveRequested.
void ShowInstallPage(Wizard& w) {
  w.summaryPage->Hide();
  ShowPanel(w.installPage);
  w.nextButton->Hide();
  w.backButton->Hide();
  SetBanner(w, Page::kInstall);
  engine::InstallContext context = ContextOf(w);
  // Marks the shared state as installing for exactly the duration of the engine call.
  w.state.installing = true;
  engine::RunInstallation(context);
  w.state.installing = false;
}

// Moves the index directly instead of through NextPage, so no page in between is shown or
// composed. Leaving it on the install page matters: the engine's next NextPage call must arrive at
// the finish page. With licence and shortcuts the index goes from 0 to 5.
void StartUnattendedInstall(Wizard& w) {
  const Variant variant = VariantOf(w);
  while (PageAt(w.pageIndex, variant.license, variant.shortcuts) != Page::kInstall) ++w.pageIndex;
  LeaveWelcomePage(w);
  // Has to precede ShowInstallPage, which does not return until the engine is done. The welcome
  // page is already hidden by then, so it does not flash up.
  if (w.state.options.mode == engine::UiMode::kSilent) w.window->ShowInFront();
  ShowInstallPage(w);
}

void ShowFinishPage(Wizard& w) {
  // The installation has completed: from here on the program ends with 0,
  // and leaving asks nothing.
  w.app.SetExitCode(engine::kExitCompleted);
  // Set ahead of the unattended branch, so the finish actions already run with the installation
  // marked as finished in both modes.
  w.state.installationFinished = true;
  if (engine::Unattended(w.state.options)) {
    // Nobody is there to press "Готово": the finish actions follow at once.
    engine::InstallContext context = ContextOf(w);
    engine::RunFinishActions(context);
    return;
  }
  // Reverses LeaveWelcomePage: the finish page fills the area above the bottom line as the welcome
  // page did, so banner, company label and line offset go. The next button returns with a new
  // caption, while back stays hidden.
  w.installPage->Hide();
  ShowPanel(w.finishPage);
  w.companyLabel->Hide();
  w.bottomLine->SetLeft(0);
  w.bannerPanel->Hide();
  w.bannerLine->Hide();
  w.nextButton->Show();
  w.nextButton->SetText(kFinishCaption);
  w.cancelButton->Hide();
}

// Steps back among the licence, folder, shortcuts and summary pages. From the summary at index 4
// of the full sequence it goes to 3: the summary panel is hidden, the shortcuts panel raised, and
// the next button gets its usual caption again.
void PreviousPage(Wizard& w) {
  --w.pageIndex;
  const Variant variant = VariantOf(w);
  const Page page = PageAt(w.pageIndex, variant.license, variant.shortcuts);
  // The page left is the one after the new index.
  const Page left = PageAt(w.pageIndex + 1, variant.license, variant.shortcuts);
  const bool known = (page == Page::kLicense || page == Page::kFolder || page == Page::kShortcuts) &&
                     (left == Page::kFolder || left == Page::kShortcuts || left == Page::kSummary);
  if (!known) return;
  PagePanel(w, left)->Hide();
  ShowPanel(PagePanel(w, page));
  SetBanner(w, page);
  // Index 1 is the first page after the welcome page, whichever it is. Disabling the button there
  // keeps a press from taking the index to 0, for which no step back exists.
  if (w.pageIndex == 1) w.backButton->SetEnabled(false);
  if (left == Page::kSummary) w.nextButton->SetText(kNextCaption);
}

// Adds up the need of all volumes: 1500 KB on one and 500 KB on another show as the text for 2000
// KB. Which of them lacks room is not told here; that is left to RoomIsEnough.
void ShowRoomNeeded(Wizard& w) {
  engine::InstallContext context = ContextOf(w);
  uint32_t needed = 0;
  for (const engine::VolumeNeed& need :
       engine::RoomNeeded(context, platform::WithTrailingBackslash(w.folderEdit->Text()))) {
    needed += need.neededKb;
  }
  w.roomLabel->SetText(text::Join({"Требуется на диске: ", engine::SizeText(needed)}));
}

bool RoomIsEnough(Wizard& w) {
  engine::InstallContext context = ContextOf(w);
  // Reads the edit box at the moment of the call, so a folder typed by hand counts as well as a
  // browsed one. The backslash is added because the box may hold the folder with or without it.
  return engine::CheckRoom(context, platform::WithTrailingBackslash(w.folderEdit->Text()));
}

void LicenseChoiceChanged(Wizard& w) { w.nextButton->SetEnabled(w.acceptRadio->Checked()); }

// The dialog opens at the folder now in the box, passed without its trailing backslash. If it is
// cancelled the box keeps its text.
void BrowseFolder(Wizard& w) {
  ui::FolderBrowserArgs args;
  args.title = kFolderDialogTitle;
  args.owner = w.window;
  args.initialFolder = platform::WithoutTrailingBackslash(w.folderEdit->Text());
  std::string chosen;
  if (w.app.BrowseForFolder(args, &chosen)) w.folderEdit->SetText(chosen);
}

// Only posts the close; whether to ask first or to end is decided where the window's closing is
// handled.
void CancelWizard(Wizard& w) { w.window->PostClose(); }

// Needs the image files unpacked and pkg.tempDir set beforehand. The folder and the name are
// joined with nothing between them, so the separator has to be part of one of the two.
void LoadWizardImages(Wizard& w) {
  const package::Package& pkg = w.state.package;
  static constexpr struct {
    std::unique_ptr<ui::Bitmap> Wizard::*image;
    int line;
    int width, height;  // when the file is not a bitmap
  } kImages[] = {{&Wizard::topImage, package::kTopImageFile, kTopImageWidth, kTopImageHeight},
                 {&Wizard::leftImage, package::kLeftImageFile, kLeftImageWidth, kLeftImageHeight}};
  for (const auto& [image, line, width, height] : kImages) {
    w.*image = w.app.LoadBitmapFile(text::Join({pkg.tempDir, pkg.Line(line)}), width, height);
  }
}

}  // namespace setup
