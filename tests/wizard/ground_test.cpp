// The background window: as built, configured from the header, its
// gradient, its labels, its mouse handlers and its close question.
#include "tests/wizard/WizardFixture.h"

namespace wizard_test {
namespace {

using ui::HeadlessControl;

// Checks the state StartProgram leaves before a test has put values in the header. LabelTest
// relies on two of these starting values: the text "Label1" and Label2's height of 16, which a
// label keeps when its show line is "0".
TEST_F(WizardTest, BackgroundAsBuilt) {
  setup::StartProgram(program);
  setup::Ground& g = ground();
  HeadlessControl* window = H(g.window);
  EXPECT_EQ(window->text, "Ground");
  EXPECT_EQ(window->frame, ui::WindowFrame::kPopup);
  EXPECT_FALSE(window->visible);
  EXPECT_TRUE(window->closeCommandRemoved);
  HeadlessControl* panel = H(g.backgroundPanel);
  EXPECT_TRUE(panel->fillParent);
  EXPECT_EQ(panel->edge, ui::Edge::kThin);
  // Colours are packed with blue in the high byte and red in the low one, so 0xFF0000 is pure blue
  // and 0x800000 is navy, while Rgb(255, 0, 0) further down is red.
  EXPECT_EQ(app.Resolve(panel->gradientFirst), 0xFF0000u);
  EXPECT_EQ(app.Resolve(panel->gradientSecond), 0x800000u);
  EXPECT_TRUE(panel->vertical);
  HeadlessControl* label1 = H(g.label1);
  EXPECT_EQ(label1->text, "Label1");
  EXPECT_EQ(label1->parent, panel);
  EXPECT_EQ((std::pair<int, int>{label1->left, label1->top}), (std::pair<int, int>{8, 8}));
  EXPECT_EQ(label1->textColour, ui::Colour::Rgb(255, 0, 0));
  EXPECT_EQ(label1->font.face, "Arial");
  EXPECT_EQ(label1->font.height, 24);
  EXPECT_TRUE(label1->transparent);
  HeadlessControl* label2 = H(g.label2);
  EXPECT_EQ((std::pair<int, int>{label2->left, label2->top}), (std::pair<int, int>{8, 264}));
  EXPECT_EQ(label2->font.height, 16);
  EXPECT_TRUE(label2->transparent);
}

// The string fields are header lines exactly as the package would hold them; first and second are
// the expected colours at the two ends of the gradient, and vertical is the expected direction.
struct ColourCase {
  const char* description;
  const char* line2;
  const char* line3;
  const char* line4;
  const char* line5;
  const char* line48;
  uint32_t first, second;
  bool vertical;
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.description; }

const ColourCase kColourCases[] = {
    {"one colour: navy everywhere, whatever 4, 5 and 48 say", "0", "8388608", "255", "65280", "1",
     0x800000, 0x800000, true},
    {"gradient left to right, light blue to navy", "1", "0", "16233540", "8388608", "0", 16233540, 8388608, false},
    {"the same top to bottom", "1", "0", "16233540", "8388608", "1", 16233540, 8388608, true},
    {"any text but 0 is a gradient; a system colour", "x", "0", "-16777208", "0", "1 ", 0x000000, 0, false},
};

class ColourTest : public WizardTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourTest, GradientStrips) {
  const ColourCase& c = GetParam();
  app.systemColours[8] = 0x123456;
  raw.header[package::kShowBackground] = "1";
  raw.header[package::kBackgroundMode] = c.line2;
  raw.header[package::kBackgroundColour] = c.line3;
  raw.header[package::kGradientColour1] = c.line4;
  raw.header[package::kGradientColour2] = c.line5;
  raw.header[package::kGradientTopToBottom] = c.line48;
  Start();
  HeadlessControl* panel = H(ground().backgroundPanel);
  EXPECT_EQ(panel->vertical, c.vertical);
  // A leading minus sign means a system colour, so the expected start is the value planted in
  // systemColours[8] and the row's own first is ignored.
  const uint32_t first = std::string(c.line4).rfind("-", 0) == 0 ? 0x123456 : c.first;
  const std::vector<uint32_t> strips = app.GradientStrips(panel);
  // One strip per pixel row (or column) of the maximized window's panel.
  const int border = 2;
  ASSERT_EQ(strips.size(), size_t((c.vertical ? app.screenHeight : app.screenWidth) - border));
  EXPECT_EQ(strips.front(), first);
  // Signed on purpose: c2 - c1 is negative when a channel darkens, and mixing it with an unsigned
  // size_t would wrap around.
  const int n = int(strips.size());
  // Shift 0 picks red, 8 green and 16 blue. Each channel is interpolated by itself, so one may
  // fall while another stays put.
  for (int shift : {0, 8, 16}) {
    // Every channel moves from colour 1 towards colour 2 by i x (c2 - c1) / n,
    // truncated; the last strip never reaches colour 2 where they differ.
    const int c1 = int((first >> shift) & 0xFF);
    const int c2 = int((c.second >> shift) & 0xFF);
    // The product is taken before the division. Dividing first would give 0 whenever n is above
    // 255, because a channel differs by at most 255, and the gradient would come out flat. With
    // equal end colours the added term is 0, which covers the one-colour row.
    EXPECT_EQ(int((strips.back() >> shift) & 0xFF), c1 + (n - 1) * (c2 - c1) / n);
    EXPECT_EQ(int((strips[n / 2] >> shift) & 0xFF), c1 + (n / 2) * (c2 - c1) / n);
  }
}

INSTANTIATE_TEST_SUITE_P(Ground, ColourTest, ::testing::ValuesIn(kColourCases));

// Pins the rounding with numbers small enough to check by hand. In strip 99 blue moves by 99 x
// -119 / 100 = -117.81; truncation gives 247 - 117 = 130, whereas rounding down or to nearest
// would give 129.
TEST_F(WizardTest, LightBlueToNavyColumnsTruncateTowardZero) {
  raw.header[package::kShowBackground] = "1";
  raw.header[package::kBackgroundMode] = "1";
  raw.header[package::kGradientColour1] = "16233540";  // 0xF7B444: light blue
  raw.header[package::kGradientColour2] = "8388608";   // navy
  raw.header[package::kGradientTopToBottom] = "0";
  app.screenWidth = 102;  // 100 strips inside the border
  Start();
  const std::vector<uint32_t> strips = app.GradientStrips(ground().backgroundPanel);
  ASSERT_EQ(strips.size(), 100u);
  EXPECT_EQ(strips[0], 0xF7B444u);
  // Channel by channel: red 0x44 + 50 x (0 - 0x44) / 100 = 34, green
  // 0xB4 + 50 x (0 - 0xB4) / 100 = 90, blue 0xF7 + 50 x (0x80 - 0xF7) / 100 =
  // 247 - 59 (59.5 truncated toward zero) = 188.
  EXPECT_EQ(strips[50], (188u << 16) | (90u << 8) | 34u);
  // The last strip: red 68 - 67, green 180 - 178, blue 247 - 117.
  EXPECT_EQ(strips[99], (130u << 16) | (2u << 8) | 1u);
}

// The strings are header values, the rest is what the labels must show. height1 is compared only
// when Label1 is shown, so the 24 in the last row plays no part.
struct LabelCase {
  const char* description;
  const char* show1;
  const char* show2;
  const char* size1;
  const char* bold1;
  const char* italic1;
  const char* size2;
  bool label1Shown, label2Shown;
  int height1;
  bool bold, italic;
  int label2Above;  // pixels between Label2's top and the window's bottom
};

void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.description; }

// Sizes in the header are not the heights stored in the font: 24 becomes 37 and 30 becomes 46. The
// second row sets size 24 for a hidden Label2 yet expects 25 above the bottom, not 57, since the
// hidden label keeps its built height.
const LabelCase kLabelCases[] = {
    {"both shown, sizes 24 and 10", "1", "1", "24", "1", "0", "10", true, true, 37, true, false, 25},
    {"only Label1; Label2 hidden still moves with its height of 16", "1", "0", "30", "0", "1", "24", true,
     false, 46, false, true, 25},
    {"Label2 size 24: 37 pixels high, top 57 above the bottom", "0", "1", "8", "0", "0", "24", false, true, 24,
     false, false, 57},
};

class LabelTest : public WizardTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelTest, TextsFontsAndPlaces) {
  const LabelCase& c = GetParam();
  raw.header[package::kShowBackground] = "1";
  raw.header[package::kShowLabel1] = c.show1;
  raw.header[package::kShowLabel2] = c.show2;
  SetLine(package::kLabel1Text, "Добро пожаловать");
  SetLine(package::kLabel2Text, "© Acme");
  raw.header[10] = c.size1;
  raw.header[11] = "Times New Roman";
  raw.header[12] = "65280";
  // The charset must end up as one byte: 460 is 256 + 204, and the font is expected to carry 204.
  raw.header[13] = "460";
  raw.header[14] = c.bold1;
  raw.header[15] = c.italic1;
  raw.header[16] = "0";
  raw.header[17] = "1";
  raw.header[18] = c.size2;
  raw.header[19] = "Arial";
  raw.header[20] = "16777215";
  raw.header[21] = "204";
  Start();
  setup::Ground& g = ground();
  HeadlessControl* label1 = H(g.label1);
  HeadlessControl* label2 = H(g.label2);
  EXPECT_EQ(label1->visible, c.label1Shown);
  EXPECT_EQ(label2->visible, c.label2Shown);
  if (c.label1Shown) {
    EXPECT_EQ(label1->text, "Добро пожаловать");
    EXPECT_EQ(label1->font.height, c.height1);
    EXPECT_EQ(label1->font.face, "Times New Roman");
    EXPECT_EQ(label1->font.charset, 204);
    EXPECT_EQ(label1->font.bold, c.bold);
    EXPECT_EQ(label1->font.italic, c.italic);
    EXPECT_FALSE(label1->font.underline);
    EXPECT_TRUE(label1->font.strikeOut);
    EXPECT_EQ(label1->textColour, ui::Colour::Rgb(0, 255, 0));
  } else {
    // A label that is not shown is left unconfigured, so the header's text must not reach it.
    EXPECT_EQ(label1->text, "Label1");
  }
  if (c.label2Shown) {
    EXPECT_EQ(label2->text, "© Acme");
    EXPECT_EQ(label2->font.face, "Arial");
    EXPECT_EQ(label2->textColour, ui::Colour::Rgb(255, 255, 255));
  }
  // Measured from the window's bottom, which keeps the expected number independent of the screen
  // height. It is checked for a hidden Label2 as well, because the label is moved either way.
  EXPECT_EQ(H(g.window)->height - label2->top, c.label2Above);
}

INSTANTIATE_TEST_SUITE_P(Ground, LabelTest, ::testing::ValuesIn(kLabelCases));

TEST_F(WizardTest, MouseOnTheBackdropBringsTheWizardToFront) {
  raw.header[package::kShowBackground] = "1";
  raw.header[package::kShowLabel1] = "1";
  raw.header[package::kShowLabel2] = "1";
  raw.header[10] = "24";
  raw.header[18] = "10";
  Start();
  setup::Ground& g = ground();
  const ui::MouseAction actions[] = {ui::MouseAction::kPress, ui::MouseAction::kRelease,
                                     ui::MouseAction::kDoubleClick, ui::MouseAction::kWheel};
  // Three targets by four actions. The labels lie on the panel and receive the mouse themselves,
  // so each needs its own handlers; handling the panel alone would leave dead spots over the
  // texts.
  for (ui::Control* target : {g.label1, g.label2, g.backgroundPanel}) {
    for (ui::MouseAction action : actions) {
      // Reset before each action: the backdrop in front and the wizard hidden. Without this the
      // first event that worked would make the remaining eleven pass.
      app.foreground = H(g.window);
      wizard().window->Hide();
      ui::MouseEvent event;
      event.action = action;
      ASSERT_TRUE(app.Mouse(target, event));
      EXPECT_EQ(app.foreground, H(wizard().window));
      EXPECT_TRUE(wizard().window->Visible());
    }
  }
}

TEST_F(WizardTest, BackgroundCloseAsksWhileTheInstallationIsNotDone) {
  raw.header[package::kShowBackground] = "1";
  Start();
  // The answer has to be queued before the close request, because the question is asked and
  // answered inside RequestClose. No must leave both the window and the program as they were.
  app.messageAnswers = {ui::kIdNo};
  app.RequestClose(ground().window);
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  const ui::MessageBoxCall& box = app.messageBoxes[0];
  EXPECT_EQ(box.owner, ground().window);
  EXPECT_EQ(box.caption, "Прервать инсталяцию");
  EXPECT_EQ(box.text,
            "Инсталляция не завершена. Если Вы выйдете, программа не будет\r\nинсталлирована.\r\n\r\n"
            "Вы можете завершить инсталяцию позже.\r\n\r\nВыйти?");
  EXPECT_EQ(box.style, 0x44u);
  EXPECT_TRUE(ground().window->Visible());
  EXPECT_FALSE(app.ended);

  app.messageAnswers = {ui::kIdYes};
  app.RequestClose(ground().window);
  // After Yes the end is checked once the posted closes have been delivered, so the exit code is
  // read in the program's final state.
  app.RunPostedCloses();
  EXPECT_TRUE(app.ended);
  EXPECT_EQ(app.exitCode, engine::kExitUserLeft);
}

TEST_F(WizardTest, BackgroundCloseOnTheFinishPageEndsWithoutAQuestion) {
  raw.header[package::kShowBackground] = "1";
  Start();
  // With neither optional page, three presses lead to the folder page, the summary and the run,
  // which moves on to the finish page by itself. The button text checked next proves that the page
  // was reached.
  PressNext(3);
  ASSERT_EQ(wizard().nextButton->Text(), "Готово");
  app.RequestClose(ground().window);
  app.RunPostedCloses();
  EXPECT_TRUE(app.messageBoxes.empty());
  EXPECT_TRUE(app.ended);
  EXPECT_EQ(app.exitCode, engine::kExitCompleted);
}

}  // namespace
}  // namespace wizard_test
