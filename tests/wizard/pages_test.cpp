// PrepareWizard, ComposeSummary and the paint handlers: what the package
// puts into the wizard.
#include "tests/wizard/WizardFixture.h"

namespace wizard_test {
namespace {

using ui::HeadlessControl;

// Start() composes these texts from the header lines. Only the program name is changed here, yet
// the window caption and the group box still say Tool, so neither of them is built from that line.
TEST_F(WizardTest, ComposedTextsWithTheProgramName) {
  // This has to come before Start(): the texts are composed there, so a name set later would come
  // after the controls are filled.
  SetLine(package::kProgramName, "Редактор");
  Start();
  setup::Wizard& w = wizard();
  EXPECT_EQ(w.window->Text(), "Tool Setup");
  EXPECT_EQ(w.welcomeTitle->Text(), "Добро пожаловать в программу установки Редактор");
  EXPECT_EQ(w.welcomeText->Text(),
            "Устанавливается программа \"Редактор\" на Ваш компьютер.\r\n\r\n\r\n"
            "Мы настоятельно рекомендуем, чтобы Вы закрыли все\r\n"
            "другие приложения прежде, чем продолжить инсталляцию.\r\n"
            "Это поможет избежать конфликтов в течение процесса инсталляции.\r\n\r\n"
            "Нажмите кнопку \"Далее\" для продолжения, или \"Отмена\"\r\nдля выхода.");
  EXPECT_EQ(w.folderText->Text(),
            "Выберите директорию, куда будет инсталированна программа \"Редактор\" и нажмите \"Далее\".");
  EXPECT_EQ(w.installText->Text(), "Подождите, пока программа установит Редактор на Ваш компьютер...");
  EXPECT_EQ(w.finishText->Text(),
            "Установка программы \"Редактор\" успешно завершена. Для выхода из программы установки "
            "нажмите \"Готово\".");
  // The trailing blank belongs to the expected text. The label is filled even though it is hidden,
  // so text and visibility are checked apart.
  EXPECT_EQ(w.companyLabel->Text(), "Acme ");
  EXPECT_FALSE(w.companyLabel->Visible());
  EXPECT_EQ(w.groupEdit->Text(), "Tool");
}

// An empty name is put between the fixed parts like any other: the quotes close around nothing and
// the title ends in the blank that stood before the name.
TEST_F(WizardTest, EmptyProgramNameLeavesEmptyQuotes) {
  SetLine(package::kProgramName, "");
  Start();
  EXPECT_EQ(wizard().welcomeTitle->Text(), "Добро пожаловать в программу установки ");
  // The prefix is measured on the literal itself because size() counts bytes, not letters; a
  // hand-counted number of Cyrillic letters could cut the text at the wrong place.
  EXPECT_EQ(wizard().welcomeText->Text().substr(0, std::string("Устанавливается программа \"\" на").size()),
            "Устанавливается программа \"\" на");
}

TEST_F(WizardTest, DefaultFolderIsExpandedIntoTheBoxAndTheHeader) {
  SetLine(package::kDefaultFolder, "%progfs%\\Редактор");
  Start();
  EXPECT_EQ(wizard().folderEdit->Text(), "C:\\Program Files\\Редактор");
  // The expanded folder is also written back into the header line, so whoever reads that line
  // after the start gets the path without the macro, the same as in the box.
  EXPECT_EQ(package().Line(package::kDefaultFolder), "C:\\Program Files\\Редактор");
}

// The wizard and the installation share the page index, the file counters and the list of created
// links. All of them must start from zero or empty, or progress and undo data would begin with
// wrong values.
TEST_F(WizardTest, StateSharedWithTheInstallationIsReset) {
  Start();
  setup::Wizard& w = wizard();
  EXPECT_EQ(H(w.progressPanel)->brush, ui::Colour::Rgb(0, 0, 128));
  EXPECT_EQ(w.pageIndex, 0);
  EXPECT_EQ(w.installState.filesDone, 0);
  EXPECT_EQ(w.installState.filesTotal, 0);
  EXPECT_TRUE(w.installState.createdLinkList.empty());
}

// The strings are header lines as the package holds them; the last three fields are what the font
// and the text colour must become.
struct LicenceFontCase {
  const char* description;
  const char* size;
  const char* colour;
  const char* charset;
  const char* bold;
  const char* italic;
  int height;
  ui::Colour expectedColour;
  int expectedCharset;
};

// googletest finds PrintTo through the namespace of the case type, so a failing case is reported
// by its description and not as a dump of its bytes. The other case types below do the same.
void PrintTo(const LicenceFontCase& c, std::ostream* out) { *out << c.description; }

// The heights fit size times 1.55 with halves going to the even number: 8 gives 12.4 and so 12, 10
// gives 15.5 and so 16, 30 gives 46.5 and so 46. Colours are decimal with red in the low byte: 255
// is red, 32768 is 0x8000, green 128. A charset keeps its low byte: 460 - 256 = 204.
const LicenceFontCase kLicenceFontCases[] = {
    {"size 8, system window-text colour", "8", "-16777208", "204", "0", "0", 12, ui::Colour::System(8), 204},
    {"size 10 rounds 15.5 to the even 16", "10", "255", "1", "1", "0", 16, ui::Colour::Rgb(255, 0, 0), 1},
    {"size 30 rounds 46.5 to the even 46, italic not bold", "30", "32768", "460", "0", "1", 46, ui::Colour::Rgb(0, 128, 0), 204},
    {"not a number: height 0 (the platform's default), black", "x", "", "", "1 ", "", 0, ui::Colour::Rgb(0, 0, 0), 0},
};

// WizardTest supplies the fake platform and the package, WithParamInterface supplies GetParam();
// TEST_P needs both in one fixture class.
class LicenceFontTest : public WizardTest, public ::testing::WithParamInterface<LicenceFontCase> {};

TEST_P(LicenceFontTest, FontFromLines32To39) {
  const LicenceFontCase& c = GetParam();
  raw.header[32] = c.size;
  raw.header[33] = "Courier New";
  raw.header[34] = c.colour;
  raw.header[35] = c.charset;
  raw.header[36] = c.bold;
  raw.header[37] = c.italic;
  // Underline is always on and strike-out always off here, so reading one of these two lines for
  // the other would fail in each case.
  raw.header[38] = "1";
  raw.header[39] = "0";
  Start();
  HeadlessControl* text = H(wizard().licenseText);
  EXPECT_EQ(text->font.height, c.height);
  EXPECT_EQ(text->font.face, "Courier New");
  EXPECT_EQ(text->font.charset, c.expectedCharset);
  // The expected flag repeats the rule of the header: only the exact text 1 switches a style on.
  // The last case has "1 " with a blank and must stay not bold.
  EXPECT_EQ(text->font.bold, std::string(c.bold) == "1");
  EXPECT_EQ(text->font.italic, std::string(c.italic) == "1");
  EXPECT_TRUE(text->font.underline);
  EXPECT_FALSE(text->font.strikeOut);
  EXPECT_EQ(text->textColour, c.expectedColour);
}

INSTANTIATE_TEST_SUITE_P(Pages, LicenceFontTest, ::testing::ValuesIn(kLicenceFontCases));

// The shortcut boxes: which are offered, and where they stand after closing up.
struct Box {
  // Place and check mark are compared for hidden boxes too, because the place of a hidden box
  // decides where the next one goes.
  bool visible;
  int top;
  bool checked;
};

struct ClosingUpCase {
  const char* description;
  // The order and the repeats are kept: each element becomes one shortcut entry of the package,
  // and an empty list means no entry at all.
  std::vector<const char*> locations;  // one shortcut entry per location
  Box programs, desktop, startMenu, taskbar;
  bool groupShown;
  int extraLabelTop, shortcutBoxTop;
  bool startMenuSentence;
};

void PrintTo(const ClosingUpCase& c, std::ostream* out) { *out << c.description; }

// The expected places follow one rule: a box takes the place of the box before it when that one is
// not offered, and a Start menu or Taskbar box that moves is also checked. With quick launch only,
// Desktop goes from 32 to 8, Start menu from 56 to 8, Taskbar from 80 to 8. With Desktop only,
// Start menu stays at 56 because Desktop is shown, and the hidden Taskbar moves to 56. The group
// follows Programs: without it the label goes from 92 to 22 and the shortcut box from 108 to 40.
const ClosingUpCase kClosingUpCases[] = {
    {"all four locations: nothing moves",
     {"Пуск->Программы", "Рабочий стол", "Пуск", "Панель задач"},
     {true, 8, true}, {true, 32, true}, {true, 56, false}, {true, 80, false}, true, 92, 108, true},
    {"no entries: all hidden, the group hidden, the label moved up",
     {},
     {false, 8, true}, {false, 8, true}, {false, 8, true}, {false, 8, true}, false, 22, 40, false},
    {"desktop only: Desktop at the top, checked",
     {"Рабочий стол"},
     {false, 8, true}, {true, 8, true}, {false, 56, false}, {false, 56, true}, false, 22, 40, false},
    {"Start menu only: moves to the top and is checked",
     {"Пуск"},
     {false, 8, true}, {false, 8, true}, {true, 8, true}, {false, 80, false}, false, 22, 40, false},
    {"quick launch only: moves to the top and is checked",
     {"Панель задач"},
     {false, 8, true}, {false, 8, true}, {false, 8, true}, {true, 8, true}, false, 22, 40, false},
    {"Programs, Desktop and quick launch: Taskbar takes the Start menu place",
     {"Пуск->Программы", "Рабочий стол", "Панель задач"},
     {true, 8, true}, {true, 32, true}, {false, 56, false}, {true, 56, true}, true, 92, 108, true},
    {"a location named twice, and one in other letters, which names nothing",
     {"Рабочий стол", "Рабочий стол", "рабочий стол"},
     {false, 8, true}, {true, 8, true}, {false, 56, false}, {false, 56, true}, false, 22, 40, false},
};

class ClosingUpTest : public WizardTest, public ::testing::WithParamInterface<ClosingUpCase> {};

TEST_P(ClosingUpTest, BoxesAndPlaces) {
  const ClosingUpCase& c = GetParam();
  // The boxes are offered and moved only when this line is 1; with 0 the layout stays as built,
  // which ShortcutPageOffNothingIsShownOrMoved checks.
  raw.header[package::kCreateShortcuts] = "1";
  for (const char* location : c.locations) AddShortcut(location);
  Start();
  setup::Wizard& w = wizard();
  // Each control is paired with its expected state, so that one loop checks all four and
  // SCOPED_TRACE names the box that failed.
  const std::pair<const char*, std::pair<ui::Control*, Box>> boxes[] = {
      {"Programs", {w.programsCheck, c.programs}},
      {"Desktop", {w.desktopCheck, c.desktop}},
      {"StartMenu", {w.startMenuCheck, c.startMenu}},
      {"Taskbar", {w.taskbarCheck, c.taskbar}}};
  for (const auto& [name, pair] : boxes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(pair.first->Visible(), pair.second.visible);
    EXPECT_EQ(pair.first->Top(), pair.second.top);
    EXPECT_EQ(pair.first->Checked(), pair.second.checked);
    // Hiding or moving a box must not disable it. Only a location without a folder does that, as
    // the two tests with removed registry values show.
    EXPECT_TRUE(pair.first->Enabled());
  }
  EXPECT_EQ(w.groupLabel->Visible(), c.groupShown);
  EXPECT_EQ(w.groupEdit->Visible(), c.groupShown);
  EXPECT_EQ(w.extraShortcutsLabel->Top(), c.extraLabelTop);
  EXPECT_EQ(w.shortcutBox->Top(), c.shortcutBoxTop);
  // find() is turned into a yes or no and compared with the flag, so both a missing sentence and
  // one that should not be there fail.
  EXPECT_EQ(w.finishText->Text().find("Приложение можно запустить через ярлык в стартовом меню.") !=
                std::string::npos,
            c.startMenuSentence);
}

INSTANTIATE_TEST_SUITE_P(Pages, ClosingUpTest, ::testing::ValuesIn(kClosingUpCases));

// The entry for the desktop would move its box from 32 to 8 if the page were on. Here the box
// stays hidden at 32 and the group label stays visible, so the closing up did not run.
TEST_F(WizardTest, ShortcutPageOffNothingIsShownOrMoved) {
  raw.header[package::kCreateShortcuts] = "0";
  AddShortcut("Рабочий стол");
  Start();
  setup::Wizard& w = wizard();
  EXPECT_FALSE(w.desktopCheck->Visible());
  EXPECT_TRUE(w.groupLabel->Visible());
  EXPECT_EQ(w.desktopCheck->Top(), 32);
}

TEST_F(WizardTest, LocationWithoutAFolderIsUncheckedAndDisabled) {
  raw.header[package::kCreateShortcuts] = "1";
  // The values must be gone before Start(), since the boxes are set up there. An offered box
  // without a folder stays visible, so the user sees the choice but cannot make it.
  registry.Remove(platform::RootKey::kCurrentUser, kShellFolders, "Desktop");
  registry.Remove(platform::RootKey::kCurrentUser, kShellFolders, "Programs");
  AddShortcut("Пуск->Программы");
  AddShortcut("Рабочий стол");
  Start();
  setup::Wizard& w = wizard();
  EXPECT_TRUE(w.programsCheck->Visible());
  EXPECT_FALSE(w.programsCheck->Checked());
  EXPECT_FALSE(w.programsCheck->Enabled());
  EXPECT_FALSE(w.desktopCheck->Checked());
  EXPECT_FALSE(w.desktopCheck->Enabled());
  // Without a Programs folder the finish text does not promise a Start-menu link.
  EXPECT_EQ(w.finishText->Text().find("стартовом меню"), std::string::npos);
}

// Two rules meet here: moving up would check the box, an unknown folder forbids it, and the second
// must win. The box goes to 32 and not to 8 because Programs is offered and the hidden Desktop box
// has not moved.
TEST_F(WizardTest, BoxMovedUpWithoutAFolderStaysUnchecked) {
  // Start menu offered but unknown, no desktop entry: the box moves into the
  // desktop place; checking it would make a link at the root of the drive.
  raw.header[package::kCreateShortcuts] = "1";
  registry.Remove(platform::RootKey::kCurrentUser, kShellFolders, "Start Menu");
  AddShortcut("Пуск->Программы");
  AddShortcut("Пуск");
  Start();
  setup::Wizard& w = wizard();
  EXPECT_EQ(w.startMenuCheck->Top(), 32);
  EXPECT_FALSE(w.startMenuCheck->Checked());
  EXPECT_FALSE(w.startMenuCheck->Enabled());
}

struct FinishBoxCase {
  const char* description;
  const char* line46;
  const char* line51;
  bool run, readme;
};

void PrintTo(const FinishBoxCase& c, std::ostream* out) { *out << c.description; }

// The third case shows that the text is compared exactly: "1 " counts as off, just like 0 and an
// empty line.
const FinishBoxCase kFinishBoxCases[] = {
    {"both offered", "1", "1", true, true},
    {"neither", "0", "", false, false},
    {"only the read-me; a 1 with a blank is off", "1 ", "1", false, true},
};

class FinishBoxTest : public WizardTest, public ::testing::WithParamInterface<FinishBoxCase> {};

TEST_P(FinishBoxTest, Offered) {
  raw.header[package::kOfferRunProgram] = GetParam().line46;
  raw.header[package::kOfferReadme] = GetParam().line51;
  Start();
  EXPECT_EQ(wizard().runProgramCheck->Visible(), GetParam().run);
  EXPECT_EQ(wizard().viewReadmeCheck->Visible(), GetParam().readme);
  // Both boxes are checked even when they are hidden, so the check mark alone does not tell
  // whether something was offered; code that acts on it has to look at the visibility as well.
  EXPECT_TRUE(wizard().runProgramCheck->Checked());
  EXPECT_TRUE(wizard().viewReadmeCheck->Checked());
}

INSTANTIATE_TEST_SUITE_P(Pages, FinishBoxTest, ::testing::ValuesIn(kFinishBoxCases));

struct PreInstallCase {
  const char* description;
  const char* line40;
  const char* line41;
  // A trailing backslash makes the test create a folder, any other name a file with some content.
  const char* existing;  // a file or folder made before the run ("" none)
  // The fake system writes down each start as text: "open" with the parameters after a bar, or
  // "exec" with the whole command line.
  std::vector<std::string> calls;
};

void PrintTo(const PreInstallCase& c, std::ostream* out) { *out << c.description; }

const PreInstallCase kPreInstallCases[] = {
    {"off: nothing starts", "0", "C:\\pre.exe", "C:\\pre.exe", {}},
    {"an existing document is opened with its parameters", "1", "C:\\readme.txt", "C:\\readme.txt",
     {"open C:\\readme.txt | -x"}},
    {"an existing folder is opened", "1", "%WINDIR%", "C:\\WINDOWS\\", {"open C:\\WINDOWS | -x"}},
    {"nothing by that name: a command line with one blank", "1", "notepad", "", {"exec notepad -x"}},
};

class PreInstallTest : public WizardTest, public ::testing::WithParamInterface<PreInstallCase> {};

TEST_P(PreInstallTest, Starts) {
  const PreInstallCase& c = GetParam();
  raw.header[package::kRunPreInstall] = c.line40;
  raw.header[package::kPreInstallProgram] = c.line41;
  raw.header[package::kPreInstallParameters] = "-x";
  const std::string existing = c.existing;
  // The test for empty comes first because back() on an empty string is undefined.
  if (!existing.empty()) {
    if (existing.back() == '\\') fs.CreateFolders(existing);
    else WriteFile(existing, "x");
  }
  Start();
  // The whole list is compared, so a second start or one of the other kind fails as well.
  EXPECT_EQ(system.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Pages, PreInstallTest, ::testing::ValuesIn(kPreInstallCases));

// ComposeSummary, called on entering the summary page.
struct SummaryCase {
  const char* description;
  const char* line53;
  std::vector<const char*> locations;
  // The box is cleared after Start(), as a user would do it, because the start itself checks it.
  bool uncheckPrograms;
  const char* expected;
};

void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.description; }

// A link is listed only when its box is both visible and checked. With all four offered, Start
// menu and Taskbar have not moved and so are unchecked, which leaves two links. With no entries
// the boxes are checked but hidden: the heading stands alone, while the group looks only at the
// check mark of Programs. The Taskbar line is the one written without a line end.
const SummaryCase kSummaryCases[] = {
    {"no shortcut page: the folder only", "0", {}, false,
     "Директория установки:\r\n    C:\\Program Files\\Tool\r\n\r\n"},
    {"all four: group, then the links, the last one without a line end", "1",
     {"Пуск->Программы", "Рабочий стол", "Пуск", "Панель задач"}, false,
     "Директория установки:\r\n    C:\\Program Files\\Tool\r\n\r\n"
     "Программная группа:\r\n    Tool\r\n\r\n"
     "Ярлыки программы:\r\n    Пуск->Программы\r\n    Рабочий стол\r\n"},
    {"no entries: the hidden Programs box is checked, so the group shows, no links", "1", {}, false,
     "Директория установки:\r\n    C:\\Program Files\\Tool\r\n\r\n"
     "Программная группа:\r\n    Tool\r\n\r\nЯрлыки программы:\r\n"},
    {"Programs unchecked by the user: no group", "1", {"Пуск->Программы", "Рабочий стол"}, true,
     "Директория установки:\r\n    C:\\Program Files\\Tool\r\n\r\n"
     "Ярлыки программы:\r\n    Рабочий стол\r\n"},
    {"quick launch moved up and checked: no line end after it", "1",
     {"Пуск->Программы", "Панель задач"}, false,
     "Директория установки:\r\n    C:\\Program Files\\Tool\r\n\r\n"
     "Программная группа:\r\n    Tool\r\n\r\n"
     "Ярлыки программы:\r\n    Пуск->Программы\r\n    Панель задач"},
};

class SummaryTest : public WizardTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, Composed) {
  const SummaryCase& c = GetParam();
  raw.header[package::kCreateShortcuts] = c.line53;
  for (const char* location : c.locations) AddShortcut(location);
  Start();
  if (c.uncheckPrograms) wizard().programsCheck->SetChecked(false);
  // The old text is overwritten in place with marks, so a summary that is added to the old text,
  // or not written at all, cannot pass.
  std::fill(H(wizard().summaryText)->text.begin(), H(wizard().summaryText)->text.end(), '#');
  // The call is made directly, without pressing Next, so the result depends only on the state of
  // the controls.
  setup::ComposeSummary(wizard());
  EXPECT_EQ(wizard().summaryText->Text(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pages, SummaryTest, ::testing::ValuesIn(kSummaryCases));

TEST_F(WizardTest, SummaryIsComposedAfreshOnEveryEntry) {
  Start();
  PressNext(2);  // folder, summary
  EXPECT_NE(wizard().summaryText->Text().find("C:\\Program Files\\Tool"), std::string::npos);
  // Back leads from the summary to the folder page because no shortcut page lies between them
  // here; one Next is then enough to enter the summary again.
  ASSERT_TRUE(app.Click(wizard().backButton));
  wizard().folderEdit->SetText("D:\\Apps");
  PressNext();
  // The full text is compared, so the first folder must be gone and not merely followed by the new
  // one.
  EXPECT_EQ(wizard().summaryText->Text(), "Директория установки:\r\n    D:\\Apps\r\n\r\n");
}

struct PaintCase {
  const char* description;
  int holder;  // 0 banner, 1 welcome, 2 finish
  const char* transparent;
  int x, y;
};

void PrintTo(const PaintCase& c, std::ostream* out) { *out << c.description; }

// The welcome and finish pages draw the same left image and so share its offset. The second banner
// case repeats the exact rule for flags: "1 " means opaque.
const PaintCase kPaintCases[] = {
    {"banner: top image at lines 81/80, transparent by line 71", 0, "1", 5, 3},
    {"banner: opaque when line 71 is not exactly 1", 0, "1 ", 5, 3},
    {"welcome: left image at lines 83/82, by line 77", 1, "1", -4, 7},
    {"finish: left image, opaque", 2, "0", -4, 7},
};

class PaintTest : public WizardTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(PaintTest, DrawsTheBitmapAtItsOffset) {
  const PaintCase& c = GetParam();
  // All four offsets differ, so a swap of left and top or of the two images shows up. The negative
  // one checks that the sign survives reading: the bitmap then begins outside its holder.
  raw.header[package::kTopImageLeft] = "5";
  raw.header[package::kTopImageTop] = "3";
  raw.header[package::kLeftImageLeft] = "-4";
  raw.header[package::kLeftImageTop] = "7";
  raw.header[package::kTopImageTransparent] = c.transparent;
  raw.header[package::kLeftImageTransparent] = c.transparent;
  Start();
  setup::Wizard& w = wizard();
  ui::Control* holder = c.holder == 0 ? w.bannerImage : c.holder == 1 ? w.welcomeImage : w.finishImage;
  // The addresses are compared later, so the handler must draw the bitmap that the wizard owns and
  // not a copy.
  const ui::Bitmap* bitmap = c.holder == 0 ? wizard().topImage.get() : wizard().leftImage.get();
  // Put the holder on screen: the banner and the finish page are hidden at first.
  if (c.holder == 0) w.bannerPanel->Show();
  if (c.holder == 2) w.finishPage->Show();
  ASSERT_TRUE(app.Paint(holder));
  // ASSERT stops the test here if nothing was drawn, since the next line takes the first element.
  ASSERT_EQ(H(holder)->draws.size(), 1u);
  const ui::DrawCall& draw = H(holder)->draws[0];
  EXPECT_EQ(draw.bitmap, bitmap);
  EXPECT_EQ(draw.x, c.x);
  EXPECT_EQ(draw.y, c.y);
  EXPECT_EQ(draw.transparent, std::string(c.transparent) == "1");
}

INSTANTIATE_TEST_SUITE_P(Pages, PaintTest, ::testing::ValuesIn(kPaintCases));

// The timer is not ticked, so the extraction never runs and the wizard has no bitmaps yet. A paint
// request that comes this early must be handled without drawing.
TEST_F(WizardTest, NothingIsDrawnBeforeTheBitmapsAreLoaded) {
  setup::StartProgram(program);
  app.Start();
  // The window has to be shown by hand, because the hand-over that normally shows it comes only
  // after the extraction.
  wizard().window->Show();
  ASSERT_TRUE(app.Paint(wizard().welcomeImage));
  EXPECT_TRUE(H(wizard().welcomeImage)->draws.empty());
}

}  // namespace
}  // namespace wizard_test
