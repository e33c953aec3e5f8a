#include "Main/wizard/Wizard.h"

#include "Main/engine/Engine.h"
#include "Main/wizard/Pages.h"
#include "extraction/package/PackageFormat.h"

namespace setup {
namespace {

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

// ---- Small builders over the creation arguments.

Control* Panel(ui::Application& app, Control& parent, int left, int top, int width, int height,
               ui::Edge edge, bool visible) {
  PanelArgs args;
  args.left = left;
  args.top = top;
  args.width = width;
  args.height = height;
  args.edge = edge;
  args.visible = visible;
  return app.NewPanel(parent, args);
}

Control* Label(ui::Application& app, Control& parent, const char* text, int left, int top) {
  LabelArgs args;
  args.text = text;
  args.left = left;
  args.top = top;
  return app.NewLabel(parent, args);
}

Control* TextArea(ui::Application& app, Control& parent, int left, int top, int width, int height) {
  TextAreaArgs args;
  args.left = left;
  args.top = top;
  args.width = width;
  args.height = height;
  return app.NewTextArea(parent, args);
}

Control* PushButton(ui::Application& app, Control& parent, const char* text, int left, int top,
                    bool enabled = true) {
  ButtonArgs args;
  args.kind = ButtonKind::kPush;
  args.text = text;
  args.left = left;
  args.top = top;
  args.width = 81;
  args.height = 24;
  args.enabled = enabled;
  return app.NewButton(parent, args);
}

Control* Choice(ui::Application& app, Control& parent, ButtonKind kind, const char* text, int left,
                int top, bool visible, bool checked) {
  ButtonArgs args;
  args.kind = kind;
  args.text = text;
  args.left = left;
  args.top = top;
  args.visible = visible;
  args.checked = checked;
  return app.NewButton(parent, args);
}

Control* Edit(ui::Application& app, Control& parent, int left, int top) {
  EditArgs args;
  args.left = left;
  args.top = top;
  args.width = 457;
  args.height = 22;
  return app.NewEdit(parent, args);
}

Control* Image(ui::Application& app, Control& parent, int width, int height) {
  ImageArgs args;
  args.width = width;
  args.height = height;
  return app.NewImage(parent, args);
}

// ---- Page steps.

struct Banner {
  const char* title;
  const char* subtitle;
};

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

void ShowPanel(Control* panel) {
  panel->Show();
  panel->BringToFront();
}

struct Variant {
  bool license;
  bool shortcuts;
};

Variant VariantOf(Wizard& w) {
  const package::Package& pkg = w.state.package;
  return {package::IsOn(pkg.Line(package::kHasLicense)),
          package::IsOn(pkg.Line(package::kCreateShortcuts))};
}

engine::InstallContext ContextOf(Wizard& w) {
  const platform::Services& s = w.services;
  return engine::InstallContext{w.state.package, s.fs, s.registry, s.links, s.system, w,
                                w.installState, w.state.log, w.state.options};
}

}  // namespace

Page PageAt(int index, bool hasLicense, bool hasShortcuts) {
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
  return index >= 0 && index < count ? sequence[index] : Page::kNone;
}

// ---- engine::InstallUi

std::string Wizard::FolderText() { return folderEdit->Text(); }
void Wizard::SetFolderText(const std::string& text) { folderEdit->SetText(text); }
std::string Wizard::GroupText() { return groupEdit->Text(); }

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

bool Wizard::IsChecked(engine::InstallCheck box) { return CheckBox(box)->Checked(); }
bool Wizard::IsVisible(engine::InstallCheck box) { return CheckBox(box)->Visible(); }
void Wizard::SetStatusText(const std::string& text) { statusLabel->SetText(text); }
void Wizard::DrawProgress(int width) { progressPanel->DrawRectangle(0, 0, width, 16); }
void Wizard::ProcessMessages() { app.ProcessMessages(); }
void Wizard::NextPage() { setup::NextPage(*this); }
void Wizard::HideBackground() {
  if (onHideBackground) onHideBackground();
}
void Wizard::HideWizard() { window->Hide(); }
void Wizard::PostWizardClose() { window->PostClose(); }
int Wizard::ShowMessage(const std::string& text, const std::string& caption, uint32_t style) {
  if (!state.ReportMessage(text, caption)) return engine::DefaultAnswer(style);
  return app.ShowMessageBox(window, text, caption, style);
}
void Wizard::EndProgram(int exitCode) {
  state.log.End(exitCode);
  app.ExitProcess(exitCode);
}

// ---- CreateWizardWindow

std::unique_ptr<Wizard> CreateWizardWindow(ui::Application& app, const platform::Services& services,
                                           engine::SetupState& state) {
  auto wizard = std::make_unique<Wizard>(app, services, state);
  Wizard* self = wizard.get();
  Wizard& w = *wizard;

  ui::WindowArgs windowArgs;
  windowArgs.caption = "SetupForm";
  windowArgs.left = 205;
  windowArgs.top = 111;
  windowArgs.clientWidth = 489;
  windowArgs.clientHeight = 359;
  windowArgs.frame = ui::WindowFrame::kDialog;
  windowArgs.visible = false;
  windowArgs.iconResource = "MAINICON";
  w.window = app.NewWindow(windowArgs);
  ui::Window& win = *w.window;

  // Rows 2 to 47 of the layout, in creation order, which is the tab order.
  {
    LabelArgs args;
    args.text = "Company Name ";
    args.left = 8;
    args.top = 305;
    args.visible = false;
    args.enabled = false;
    w.companyLabel = app.NewLabel(win, args);
  }
  {
    PanelArgs args;
    args.width = 489;
    args.height = 49;
    args.edge = ui::Edge::kSunken;
    args.visible = false;
    args.background = Colour::Rgb(255, 255, 255);
    w.bannerPanel = app.NewPanel(win, args);
  }
  {
    LabelArgs args;
    args.text = "Comment 1";
    args.left = 61;
    args.top = 7;
    args.transparent = true;
    ui::Font bold;
    bold.bold = true;
    args.font = bold;
    w.bannerTitle = app.NewLabel(*w.bannerPanel, args);
  }
  w.bannerSubtitle = Label(app, *w.bannerPanel, "Comment 2", 61, 25);
  w.bannerImage = Image(app, *w.bannerPanel, 60, 48);
  {
    PanelArgs args;
    args.top = 49;
    args.width = 489;
    args.height = 1;
    args.visible = false;
    args.background = Colour::Rgb(0, 128, 0);
    w.bannerLine = app.NewPanel(win, args);
  }
  w.nextButton = PushButton(app, win, kNextCaption, 400, 326);
  w.cancelButton = PushButton(app, win, "Отмена", 8, 326);
  w.backButton = PushButton(app, win, "<- Назад", 312, 326, false);
  w.bottomLine = Panel(app, win, 0, 312, 489, 2, ui::Edge::kSunken, true);

  w.welcomePage = Panel(app, win, 0, 0, 489, 312, ui::Edge::kNone, true);
  {
    TextAreaArgs args;
    args.left = 152;
    args.top = 8;
    args.width = 326;
    args.height = 73;
    ui::Font title;
    title.face = "Arial";
    title.height = 22;
    args.font = title;
    w.welcomeTitle = app.NewTextArea(*w.welcomePage, args);
  }
  w.welcomeImage = Image(app, *w.welcomePage, 146, 314);
  w.welcomeText = TextArea(app, *w.welcomePage, 152, 88, 326, 215);

  w.finishPage = Panel(app, win, 0, 0, 489, 312, ui::Edge::kNone, false);
  w.runProgramCheck = Choice(app, *w.finishPage, ButtonKind::kCheck,
                             "Запустить установленное приложение", 152, 136, false, true);
  w.viewReadmeCheck =
      Choice(app, *w.finishPage, ButtonKind::kCheck, "Посмотреть Readme", 152, 160, false, true);
  w.finishImage = Image(app, *w.finishPage, 146, 314);
  w.finishText = TextArea(app, *w.finishPage, 152, 24, 321, 97);

  w.licensePage = Panel(app, win, 0, 50, 492, 262, ui::Edge::kNone, false);
  {
    TextAreaArgs args;
    args.text = "\r\n";
    args.left = 16;
    args.top = 10;
    args.width = 456;
    args.height = 192;
    args.scrolling = ui::Scrolling::kVerticalWrapped;
    args.background = Colour::System(ui::kColourWindow);
    w.licenseText = app.NewTextArea(*w.licensePage, args);
  }
  // The selection is made before the click handlers are attached.
  w.acceptRadio = Choice(app, *w.licensePage, ButtonKind::kRadio, "Принимаю", 16, 210, true, false);
  w.declineRadio = Choice(app, *w.licensePage, ButtonKind::kRadio, "Не принимаю", 16, 230, true, true);

  w.shortcutsPage = Panel(app, win, 0, 48, 492, 264, ui::Edge::kNone, false);
  w.groupLabel = Label(app, *w.shortcutsPage, "Программная группа:", 16, 22);
  w.extraShortcutsLabel = Label(app, *w.shortcutsPage, "Дополнительные ярлыки:", 16, 92);
  w.groupEdit = Edit(app, *w.shortcutsPage, 16, 40);
  w.shortcutBox = Panel(app, *w.shortcutsPage, 12, 108, 129, 105, ui::Edge::kNone, true);
  // Created Taskbar, Desktop, Programs, Start menu; standing on screen as
  // Programs, Desktop, Start menu, Taskbar.
  w.taskbarCheck = Choice(app, *w.shortcutBox, ButtonKind::kCheck, kTaskbarLocation, 8, 80, false, false);
  w.desktopCheck = Choice(app, *w.shortcutBox, ButtonKind::kCheck, kDesktopLocation, 8, 32, false, true);
  w.programsCheck = Choice(app, *w.shortcutBox, ButtonKind::kCheck, kProgramsLocation, 8, 8, false, true);
  w.startMenuCheck =
      Choice(app, *w.shortcutBox, ButtonKind::kCheck, kStartMenuLocation, 8, 56, false, false);

  w.summaryPage = Panel(app, win, 0, 48, 492, 264, ui::Edge::kNone, false);
  w.summaryHint2 = Label(app, *w.summaryPage, "или заново ввести информацию для инсталляции.", 16, 32);
  w.summaryHint1 = Label(app, *w.summaryPage,
                         "Нажмите кнопку \"Установить\" для начала инсталляции или \"Назад\", чтобы проверить",
                         16, 16);
  {
    TextAreaArgs args;
    args.left = 16;
    args.top = 56;
    args.width = 456;
    args.height = 186;
    args.scrolling = ui::Scrolling::kBothUnwrapped;
    w.summaryText = app.NewTextArea(*w.summaryPage, args);
  }

  w.installPage = Panel(app, win, 0, 48, 492, 264, ui::Edge::kNone, false);
  w.statusCaption = Label(app, *w.installPage, "Статус:", 16, 210);
  {
    LabelArgs args;
    args.left = 64;
    args.top = 210;
    args.width = 408;
    args.height = 14;
    w.statusLabel = app.NewLabel(*w.installPage, args);
  }
  w.progressPanel = Panel(app, *w.installPage, 16, 230, 458, 18, ui::Edge::kSunken, true);
  w.installText = TextArea(app, *w.installPage, 16, 16, 458, 185);

  w.folderPage = Panel(app, win, 0, 48, 489, 262, ui::Edge::kNone, false);
  w.folderLabel = Label(app, *w.folderPage, "Директория установки:", 16, 200);
  w.folderEdit = Edit(app, *w.folderPage, 16, 220);
  w.browseButton = PushButton(app, *w.folderPage, "Выбрать", 392, 188);
  w.folderText = TextArea(app, *w.folderPage, 16, 16, 457, 161);

  // Handlers, in the order the window attaches them.
  w.bannerImage->OnPaint([self](ui::Canvas& canvas) { PaintBannerImage(*self, canvas); });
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
  ++w.pageIndex;
  const Variant variant = VariantOf(w);
  const Page page = PageAt(w.pageIndex, variant.license, variant.shortcuts);
  if (w.pageIndex == 1 && (page == Page::kLicense || page == Page::kFolder)) {
    w.welcomePage->Hide();
    ShowPanel(PagePanel(w, page));
    w.bannerPanel->Show();
    w.bannerLine->Show();
    if (page == Page::kLicense) w.nextButton->SetEnabled(false);
    SetBanner(w, page);
    w.companyLabel->Show();
    w.bottomLine->SetLeft(10);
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
      if (!variant.license) w.backButton->SetEnabled(true);
      break;
    case Page::kSummary:
      (variant.shortcuts ? w.shortcutsPage : w.folderPage)->Hide();
      ShowPanel(w.summaryPage);
      if (!variant.license && !variant.shortcuts) w.backButton->SetEnabled(true);
      ShowSummaryPage(w);
      break;
    case Page::kInstall:
      ShowInstallPage(w);
      break;
    case Page::kFinish:
      ShowFinishPage(w);
      break;
    case Page::kFinishActions: {
      engine::InstallContext context = ContextOf(w);
      engine::RunFinishActions(context);
      break;
    }
    default:
      break;
  }
}

void ShowSummaryPage(Wizard& w) {
  ComposeSummary(w);
  SetBanner(w, Page::kSummary);
  w.nextButton->SetText(kInstallCaption);
}

void ShowInstallPage(Wizard& w) {
  w.summaryPage->Hide();
  ShowPanel(w.installPage);
  w.nextButton->Hide();
  w.backButton->Hide();
  SetBanner(w, Page::kInstall);
  engine::InstallContext context = ContextOf(w);
  engine::RunInstallation(context);
}

void StartUnattendedInstall(Wizard& w) {
  const Variant variant = VariantOf(w);
  while (PageAt(w.pageIndex, variant.license, variant.shortcuts) != Page::kInstall) ++w.pageIndex;
  w.welcomePage->Hide();
  w.bannerPanel->Show();
  w.bannerLine->Show();
  w.companyLabel->Show();
  w.bottomLine->SetLeft(10);
  if (w.state.options.mode == engine::UiMode::kSilent) w.window->ShowInFront();
  ShowInstallPage(w);
}

void ShowFinishPage(Wizard& w) {
  // The installation has completed: from here on the program ends with 0,
  // and leaving asks nothing.
  w.app.SetExitCode(engine::kExitCompleted);
  w.state.installationFinished = true;
  if (engine::Unattended(w.state.options)) {
    // Nobody is there to press "Готово": the finish actions follow at once.
    engine::InstallContext context = ContextOf(w);
    engine::RunFinishActions(context);
    return;
  }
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
  if (w.pageIndex == 1) w.backButton->SetEnabled(false);
  if (left == Page::kSummary) w.nextButton->SetText(kNextCaption);
}

void LicenseChoiceChanged(Wizard& w) { w.nextButton->SetEnabled(w.acceptRadio->Checked()); }

void BrowseFolder(Wizard& w) {
  ui::FolderBrowserArgs args;
  args.title = kFolderDialogTitle;
  args.owner = w.window;
  args.initialFolder = platform::WithoutTrailingBackslash(w.folderEdit->Text());
  std::string chosen;
  if (w.app.BrowseForFolder(args, &chosen)) w.folderEdit->SetText(chosen);
}

void CancelWizard(Wizard& w) { w.window->PostClose(); }

void LoadWizardImages(Wizard& w) {
  const package::Package& pkg = w.state.package;
  w.topImage = w.app.LoadBitmapFile(pkg.tempDir + pkg.Line(package::kTopImageFile), kTopImageWidth, kTopImageHeight);
  w.leftImage =
      w.app.LoadBitmapFile(pkg.tempDir + pkg.Line(package::kLeftImageFile), kLeftImageWidth, kLeftImageHeight);
}

}  // namespace setup
