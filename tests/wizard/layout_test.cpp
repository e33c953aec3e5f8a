// The wizard window as CreateWizardWindow builds it: every control at its
// place, with its parent, text, state, font and colours, in tab order.
#include "tests/wizard/WizardFixture.h"

namespace wizard_test {
namespace {

using ui::ControlKind;
using ui::HeadlessControl;
using Member = ui::Control* setup::Wizard::*;

// One expected control. Control and parent are pointers to members, so the table needs no wizard
// to exist and the tests resolve them later with w.*row.control.
struct LayoutRow {
  const char* name;
  Member control;
  Member parent;  // nullptr: the window
  ControlKind kind;
  int left, top;
  int width, height;  // 0 x 0: sizes itself to its text
  bool visible;
  bool enabled;
  const char* text;
};

// The order of the rows is itself tested, so a new control needs its row at the position where it
// is created. Coordinates are relative to the parent. The visible column is the control's own
// flag: BannerTitle is true although the BannerPanel around it starts hidden.
const LayoutRow kLayout[] = {
    {"CompanyLabel", &setup::Wizard::companyLabel, nullptr, ControlKind::kLabel, 8, 305, 0, 0, false, false, "Company Name "},
    {"BannerPanel", &setup::Wizard::bannerPanel, nullptr, ControlKind::kPanel, 0, 0, 489, 49, false, true, ""},
    {"BannerTitle", &setup::Wizard::bannerTitle, &setup::Wizard::bannerPanel, ControlKind::kLabel, 61, 7, 0, 0, true, true, "Comment 1"},
    {"BannerSubtitle", &setup::Wizard::bannerSubtitle, &setup::Wizard::bannerPanel, ControlKind::kLabel, 61, 25, 0, 0, true, true, "Comment 2"},
    {"BannerImage", &setup::Wizard::bannerImage, &setup::Wizard::bannerPanel, ControlKind::kImage, 0, 0, 60, 48, true, true, ""},
    {"BannerLine", &setup::Wizard::bannerLine, nullptr, ControlKind::kPanel, 0, 49, 489, 1, false, true, ""},
    {"NextButton", &setup::Wizard::nextButton, nullptr, ControlKind::kButton, 400, 326, 81, 24, true, true, "Далее ->"},
    {"CancelButton", &setup::Wizard::cancelButton, nullptr, ControlKind::kButton, 8, 326, 81, 24, true, true, "Отмена"},
    {"BackButton", &setup::Wizard::backButton, nullptr, ControlKind::kButton, 312, 326, 81, 24, true, false, "<- Назад"},
    {"BottomLine", &setup::Wizard::bottomLine, nullptr, ControlKind::kPanel, 0, 312, 489, 2, true, true, ""},
    {"WelcomePage", &setup::Wizard::welcomePage, nullptr, ControlKind::kPanel, 0, 0, 489, 312, true, true, ""},
    {"WelcomeTitle", &setup::Wizard::welcomeTitle, &setup::Wizard::welcomePage, ControlKind::kTextArea, 152, 8, 326, 73, true, true, ""},
    {"WelcomeImage", &setup::Wizard::welcomeImage, &setup::Wizard::welcomePage, ControlKind::kImage, 0, 0, 146, 314, true, true, ""},
    {"WelcomeText", &setup::Wizard::welcomeText, &setup::Wizard::welcomePage, ControlKind::kTextArea, 152, 88, 326, 215, true, true, ""},
    {"FinishPage", &setup::Wizard::finishPage, nullptr, ControlKind::kPanel, 0, 0, 489, 312, false, true, ""},
    {"RunProgramCheck", &setup::Wizard::runProgramCheck, &setup::Wizard::finishPage, ControlKind::kButton, 152, 136, 0, 0, false, true, "Запустить установленное приложение"},
    {"ViewReadmeCheck", &setup::Wizard::viewReadmeCheck, &setup::Wizard::finishPage, ControlKind::kButton, 152, 160, 0, 0, false, true, "Посмотреть Readme"},
    {"FinishImage", &setup::Wizard::finishImage, &setup::Wizard::finishPage, ControlKind::kImage, 0, 0, 146, 314, true, true, ""},
    {"FinishText", &setup::Wizard::finishText, &setup::Wizard::finishPage, ControlKind::kTextArea, 152, 24, 321, 97, true, true, ""},
    {"LicensePage", &setup::Wizard::licensePage, nullptr, ControlKind::kPanel, 0, 50, 492, 262, false, true, ""},
    {"LicenseText", &setup::Wizard::licenseText, &setup::Wizard::licensePage, ControlKind::kTextArea, 16, 10, 456, 192, true, true, "\r\n"},
    {"AcceptRadio", &setup::Wizard::acceptRadio, &setup::Wizard::licensePage, ControlKind::kButton, 16, 210, 0, 0, true, true, "Принимаю"},
    {"DeclineRadio", &setup::Wizard::declineRadio, &setup::Wizard::licensePage, ControlKind::kButton, 16, 230, 0, 0, true, true, "Не принимаю"},
    {"ShortcutsPage", &setup::Wizard::shortcutsPage, nullptr, ControlKind::kPanel, 0, 48, 492, 264, false, true, ""},
    {"GroupLabel", &setup::Wizard::groupLabel, &setup::Wizard::shortcutsPage, ControlKind::kLabel, 16, 22, 0, 0, true, true, "Программная группа:"},
    {"ExtraShortcutsLabel", &setup::Wizard::extraShortcutsLabel, &setup::Wizard::shortcutsPage, ControlKind::kLabel, 16, 92, 0, 0, true, true, "Дополнительные ярлыки:"},
    {"GroupEdit", &setup::Wizard::groupEdit, &setup::Wizard::shortcutsPage, ControlKind::kEdit, 16, 40, 457, 22, true, true, ""},
    {"ShortcutBox", &setup::Wizard::shortcutBox, &setup::Wizard::shortcutsPage, ControlKind::kPanel, 12, 108, 129, 105, true, true, ""},
    {"TaskbarCheck", &setup::Wizard::taskbarCheck, &setup::Wizard::shortcutBox, ControlKind::kButton, 8, 80, 0, 0, false, true, "Панель задач"},
    {"DesktopCheck", &setup::Wizard::desktopCheck, &setup::Wizard::shortcutBox, ControlKind::kButton, 8, 32, 0, 0, false, true, "Рабочий стол"},
    {"ProgramsCheck", &setup::Wizard::programsCheck, &setup::Wizard::shortcutBox, ControlKind::kButton, 8, 8, 0, 0, false, true, "Пуск->Программы"},
    {"StartMenuCheck", &setup::Wizard::startMenuCheck, &setup::Wizard::shortcutBox, ControlKind::kButton, 8, 56, 0, 0, false, true, "Пуск"},
    {"SummaryPage", &setup::Wizard::summaryPage, nullptr, ControlKind::kPanel, 0, 48, 492, 264, false, true, ""},
    {"SummaryHint2", &setup::Wizard::summaryHint2, &setup::Wizard::summaryPage, ControlKind::kLabel, 16, 32, 0, 0, true, true, "или заново ввести информацию для инсталляции."},
    {"SummaryHint1", &setup::Wizard::summaryHint1, &setup::Wizard::summaryPage, ControlKind::kLabel, 16, 16, 0, 0, true, true, "Нажмите кнопку \"Установить\" для начала инсталляции или \"Назад\", чтобы проверить"},
    {"SummaryText", &setup::Wizard::summaryText, &setup::Wizard::summaryPage, ControlKind::kTextArea, 16, 56, 456, 186, true, true, ""},
    {"InstallPage", &setup::Wizard::installPage, nullptr, ControlKind::kPanel, 0, 48, 492, 264, false, true, ""},
    {"StatusCaption", &setup::Wizard::statusCaption, &setup::Wizard::installPage, ControlKind::kLabel, 16, 210, 0, 0, true, true, "Статус:"},
    {"StatusLabel", &setup::Wizard::statusLabel, &setup::Wizard::installPage, ControlKind::kLabel, 64, 210, 408, 14, true, true, ""},
    {"ProgressPanel", &setup::Wizard::progressPanel, &setup::Wizard::installPage, ControlKind::kPanel, 16, 230, 458, 18, true, true, ""},
    {"InstallText", &setup::Wizard::installText, &setup::Wizard::installPage, ControlKind::kTextArea, 16, 16, 458, 185, true, true, ""},
    {"FolderPage", &setup::Wizard::folderPage, nullptr, ControlKind::kPanel, 0, 48, 489, 262, false, true, ""},
    {"FolderLabel", &setup::Wizard::folderLabel, &setup::Wizard::folderPage, ControlKind::kLabel, 16, 200, 0, 0, true, true, "Директория установки:"},
    {"FolderEdit", &setup::Wizard::folderEdit, &setup::Wizard::folderPage, ControlKind::kEdit, 16, 220, 457, 22, true, true, ""},
    {"BrowseButton", &setup::Wizard::browseButton, &setup::Wizard::folderPage, ControlKind::kButton, 392, 188, 81, 24, true, true, "Выбрать"},
    {"FolderText", &setup::Wizard::folderText, &setup::Wizard::folderPage, ControlKind::kTextArea, 16, 16, 457, 161, true, true, ""},
    // Ours, below the folder box: the room the program needs.
    {"RoomLabel", &setup::Wizard::roomLabel, &setup::Wizard::folderPage, ControlKind::kLabel, 16, 246, 0, 0, true, true, ""},
};

// Runs through the table twice over: first collecting the controls in the order they were made,
// then comparing position i with row i, so a control that is right in itself but created too early
// or too late still fails.
TEST_F(WizardTest, EveryControlAtItsPlaceInTabOrder) {
  setup::StartProgram(program);
  setup::Wizard& w = wizard();
  HeadlessControl* window = H(w.window);

  // Creation order is tab order: the wizard's controls follow the window in
  // the order of the table.
  std::vector<HeadlessControl*> created;
  // Controls created before the wizard's window, such as those of the background, are skipped.
  // Whatever follows the window counts as the wizard's, so a control missing from the table shows
  // up as a wrong count.
  bool inWizard = false;
  for (auto& control : app.controls) {
    if (control == window) {
      inWizard = true;
      continue;
    }
    if (inWizard) created.push_back(H(control));
  }
  // Must be fatal: created[i] is indexed by table row below, and a shorter list would be read past
  // its end.
  ASSERT_EQ(created.size(), std::size(kLayout));

  for (size_t i = 0; i < std::size(kLayout); ++i) {
    const LayoutRow& row = kLayout[i];
    SCOPED_TRACE(row.name);
    HeadlessControl* c = H(w.*row.control);
    EXPECT_EQ(created[i], c);
    // A null parent pointer in the row stands for the window itself and must not be applied to w.
    EXPECT_EQ(c->parent, row.parent ? H(w.*row.parent) : window);
    EXPECT_EQ(c->kind, row.kind);
    EXPECT_EQ(c->left, row.left);
    EXPECT_EQ(c->top, row.top);
    // Width 0 marks a control that fits itself to its text. Its size depends on the font, so the
    // table cannot give a number and just the autoSize flag is checked.
    if (row.width == 0) {
      EXPECT_TRUE(c->autoSize);
    } else {
      EXPECT_FALSE(c->autoSize);
      EXPECT_EQ(c->width, row.width);
      EXPECT_EQ(c->height, row.height);
    }
    EXPECT_EQ(c->visible, row.visible);
    EXPECT_EQ(c->enabled, row.enabled);
    EXPECT_EQ(c->text, row.text);
  }
}

TEST_F(WizardTest, WindowSettings) {
  setup::StartProgram(program);
  HeadlessControl* window = H(wizard().window);
  EXPECT_EQ(window->text, "SetupForm");
  EXPECT_FALSE(window->visible);
  EXPECT_EQ(window->frame, ui::WindowFrame::kDialog);  // no minimise or maximise box
  EXPECT_STREQ(window->icon, "MAINICON");
  EXPECT_TRUE(window->fixedSize);
  // The client area is what the table's coordinates refer to. The button row ends at 326 + 24 =
  // 350, inside the 359, and the banner and bottom lines are as wide as the 489.
  EXPECT_EQ(window->ClientWidth(), 489);
  EXPECT_EQ(window->ClientHeight(), 359);
  // Centred by the outer size, frame included, not by the client size. Both sides use the same
  // integer division, so an odd remainder does not matter.
  EXPECT_EQ(window->left, (app.screenWidth - window->width) / 2);
  EXPECT_EQ(window->top, (app.screenHeight - window->height) / 2);
  // These two settings make Enter act as Next and Escape as Cancel; the navigation tests press
  // those keys and depend on them.
  EXPECT_EQ(window->defaultButton, H(wizard().nextButton));
  EXPECT_EQ(window->cancelButton, H(wizard().cancelButton));
}

TEST_F(WizardTest, FontsColoursAndKinds) {
  setup::StartProgram(program);
  setup::Wizard& w = wizard();
  const ui::Font standard;  // "MS Sans Serif", height 8, DEFAULT_CHARSET
  EXPECT_EQ(standard.face, "MS Sans Serif");
  EXPECT_EQ(standard.height, 8);
  EXPECT_EQ(standard.charset, 1);
  // A sample from the window, the banner and several pages, to show that controls without a font
  // of their own get the default one.
  for (ui::Control* c : {w.nextButton, w.companyLabel, w.bannerSubtitle, w.welcomeText, w.licenseText,
                         w.folderEdit, w.summaryText, w.statusLabel})
    EXPECT_EQ(H(c)->font, standard);
  // Compares the whole font rather than just the flag, so the title must differ from the standard
  // font in nothing but its weight.
  ui::Font bold = standard;
  bold.bold = true;
  EXPECT_EQ(H(w.bannerTitle)->font, bold);
  EXPECT_TRUE(H(w.bannerTitle)->transparent);
  EXPECT_EQ(H(w.welcomeTitle)->font.face, "Arial");
  EXPECT_EQ(H(w.welcomeTitle)->font.height, 22);

  const ui::Colour white = ui::Colour::Rgb(255, 255, 255);
  EXPECT_EQ(H(w.bannerPanel)->background, white);
  EXPECT_EQ(H(w.bannerSubtitle)->background, white);  // created on the white banner
  EXPECT_EQ(H(w.bannerLine)->background, ui::Colour::Rgb(0, 128, 0));
  // Compared as a system colour, not as the RGB value it currently has: a page with a fixed grey
  // would fail even if it looked the same.
  EXPECT_EQ(H(w.welcomePage)->background, ui::Colour::System(ui::kColourButtonFace));
  EXPECT_EQ(H(w.licenseText)->background, ui::Colour::System(ui::kColourWindow));
  EXPECT_EQ(H(w.summaryText)->background, ui::Colour::System(ui::kColourButtonFace));

  EXPECT_EQ(H(w.bannerPanel)->edge, ui::Edge::kSunken);
  EXPECT_EQ(H(w.bottomLine)->edge, ui::Edge::kSunken);
  EXPECT_EQ(H(w.progressPanel)->edge, ui::Edge::kSunken);
  // The licence wraps its lines and scrolls down, whereas the summary leaves long lines whole and
  // therefore scrolls both ways.
  EXPECT_EQ(H(w.licenseText)->scrolling, ui::Scrolling::kVerticalWrapped);
  EXPECT_EQ(H(w.summaryText)->scrolling, ui::Scrolling::kBothUnwrapped);
  EXPECT_EQ(H(w.welcomeText)->scrolling, ui::Scrolling::kNone);
  EXPECT_EQ(H(w.acceptRadio)->buttonKind, ui::ButtonKind::kRadio);
  EXPECT_EQ(H(w.programsCheck)->buttonKind, ui::ButtonKind::kCheck);

  // Initial states: Decline selected, Programs and Desktop checked, the
  // finish boxes checked.
  EXPECT_FALSE(w.acceptRadio->Checked());
  EXPECT_TRUE(w.declineRadio->Checked());
  // These boxes carry their state while hidden; the table has all four shortcut boxes and both
  // finish boxes invisible at this point.
  EXPECT_TRUE(w.programsCheck->Checked());
  EXPECT_TRUE(w.desktopCheck->Checked());
  EXPECT_FALSE(w.startMenuCheck->Checked());
  EXPECT_FALSE(w.taskbarCheck->Checked());
  EXPECT_TRUE(w.runProgramCheck->Checked());
  EXPECT_TRUE(w.viewReadmeCheck->Checked());
}


// At 125%, 150% and 200% the wizard keeps the table's 96-DPI numbers, and
// the layer places every control at the table's edges scaled: controls that
// meet in the table meet on the screen, without a gap or an overlap.
class WizardScaleTest : public WizardTest, public ::testing::WithParamInterface<int> {};

// Checks two sets of numbers side by side. Left, top, width, height and the client size stay in
// 96-DPI units whatever the display, while ScaledPlace and ScaledClientSize give real pixels.
TEST_P(WizardScaleTest, TheTableScaledByItsEdges) {
  const int dpi = GetParam();
  // Set before StartProgram, so that the windows are created at this DPI.
  app.dpi = dpi;
  setup::StartProgram(program);
  setup::Wizard& w = wizard();
  const auto scaled = [dpi](int value) { return ui::ScaleToDpi(value, dpi); };
  HeadlessControl* window = H(w.window);
  EXPECT_EQ(window->Dpi(), dpi);
  EXPECT_EQ(window->ClientWidth(), 489);
  EXPECT_EQ(window->ClientHeight(), 359);
  // Halves round up: at 144 DPI, 489 x 1.5 = 733.5 gives 734 and 359 x 1.5 = 538.5 gives 539.
  EXPECT_EQ(window->ScaledClientSize().width, scaled(489));
  EXPECT_EQ(window->ScaledClientSize().height, scaled(359));

  for (const LayoutRow& row : kLayout) {
    SCOPED_TRACE(row.name);
    HeadlessControl* c = H(w.*row.control);
    EXPECT_EQ(c->left, row.left);
    EXPECT_EQ(c->top, row.top);
    const ui::PixelRect place = c->ScaledPlace();
    EXPECT_EQ(place.left, scaled(row.left));
    EXPECT_EQ(place.top, scaled(row.top));
    if (row.width != 0) {
      EXPECT_EQ(c->width, row.width);
      // The far edge is scaled, and the pixel width and height follow by subtraction. At 120 DPI
      // LicensePage runs from 50 (62.5, so 63) to 312 (390) and is 327 high. Scaling its height of
      // 262 directly would give 328 and push it one pixel over BottomLine, which starts at 390.
      EXPECT_EQ(place.left + place.width, scaled(row.left + row.width));
      EXPECT_EQ(place.top + place.height, scaled(row.top + row.height));
    }
  }

  // Every pair of neighbours in one parent.
  int meetings = 0;
  // Goes through ordered pairs, so a is the left or upper one and each meeting is counted once.
  // BannerPanel ending at 49 where BannerLine starts is one; BannerLine ending at 50 where
  // LicensePage starts is another.
  for (const LayoutRow& a : kLayout) {
    for (const LayoutRow& b : kLayout) {
      HeadlessControl* first = H(w.*a.control);
      HeadlessControl* second = H(w.*b.control);
      // Controls with different parents have different origins, so their numbers cannot be
      // compared, and a control that sizes itself has no far edge in the table.
      if (first == second || first->parent != second->parent || a.width == 0 || b.width == 0) continue;
      const ui::PixelRect p = first->ScaledPlace(), q = second->ScaledPlace();
      // Equal coordinates are enough here, even if the two do not face each other: the same table
      // number must land on the same pixel wherever it is used.
      if (a.left + a.width == b.left) {
        ++meetings;
        EXPECT_EQ(p.left + p.width, q.left) << a.name << " | " << b.name;
      }
      if (a.top + a.height == b.top) {
        ++meetings;
        EXPECT_EQ(p.top + p.height, q.top) << a.name << " / " << b.name;
      }
    }
  }
  // Keeps the loops from passing without having compared anything, for instance after a change to
  // the table that leaves no neighbours.
  EXPECT_GE(meetings, 5);

  // The default font, whose height field is 8, is drawn 13 pixels high at 96 DPI, while Arial's 22
  // is taken as pixels directly. At 144 DPI that makes 13 x 1.5 = 19.5, so 20, and 33.
  EXPECT_EQ(H(w.nextButton)->ScaledFontHeight(H(w.nextButton)->font), ui::ScaleToDpi(13, dpi));
  EXPECT_EQ(H(w.welcomeTitle)->ScaledFontHeight(H(w.welcomeTitle)->font), ui::ScaleToDpi(22, dpi));
}

// 96 is the unscaled case, where pixels must equal the table's numbers; the others are 125%, 150%
// and 200%.
INSTANTIATE_TEST_SUITE_P(Dpi, WizardScaleTest, ::testing::Values(96, 120, 144, 192));

// Worked out by hand at 150%: x 1.5, halves rounded up.
TEST_F(WizardTest, At150PercentTheButtonsAreWhereTheyShouldBe) {
  app.dpi = 144;
  setup::StartProgram(program);
  setup::Wizard& w = wizard();
  // Left 400 gives 600 and top 326 gives 489. The right edge 481 gives 721.5, so 722, and the
  // width is 722 - 600 = 122; the bottom 350 gives 525, and the height is 525 - 489 = 36.
  EXPECT_EQ(H(w.nextButton)->ScaledPlace(), (ui::PixelRect{600, 489, 122, 36}));
  EXPECT_EQ(H(w.backButton)->ScaledPlace(), (ui::PixelRect{468, 489, 122, 36}));
  EXPECT_EQ(H(w.cancelButton)->ScaledPlace(), (ui::PixelRect{12, 489, 122, 36}));
  // Relative to FolderPage, not to the window: 392 gives 588 and 188 gives 282, with the right
  // edge 473 at 709.5, so 710.
  EXPECT_EQ(H(w.browseButton)->ScaledPlace(), (ui::PixelRect{588, 282, 122, 36}));
  EXPECT_EQ(H(w.bottomLine)->ScaledPlace(), (ui::PixelRect{0, 468, 734, 3}));
  // Top 49 gives 73.5, so 74, and bottom 50 gives 75, which leaves a height of 1. Scaling the
  // height alone would give 1.5, so 2, and the line would cover the first row of the licence page
  // at 75.
  EXPECT_EQ(H(w.bannerLine)->ScaledPlace(), (ui::PixelRect{0, 74, 734, 1}));
  // The bottom edge 49 rounds to the same 74 at which BannerLine begins, so no gap opens between
  // them.
  EXPECT_EQ(H(w.bannerPanel)->ScaledPlace(), (ui::PixelRect{0, 0, 734, 74}));
}

}  // namespace
}  // namespace wizard_test
