// The control model through its headless backend: the behaviour that the
// wizard relies on, in the code that the Win32 backend shares (radio groups,
// inherited fonts and colours, self-sizing, default and cancel buttons,
// clicks only on what a user can reach, own visibility flags, gradients).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/Ui.h"
#include "platform/Ui_headless.h"
#include "tests/support/Bitmap.h"

namespace {

using ui::ButtonArgs;
using ui::ButtonKind;
using ui::Colour;
using ui::Control;
using ui::HeadlessApplication;
using ui::Window;
using testing_support::Bmp24;

// The common setting: a main window, a wizard window and one page on it. The loop is not started
// here. Each test arranges its controls and then calls Start itself, since clicks, painting and
// mouse events have no effect before that.
struct Fixture {
  HeadlessApplication app{"Setup"};
  Window* main = nullptr;
  Window* wizard = nullptr;
  Control* page = nullptr;

  // `main` is made before the wizard and is the window whose closing ends the program in the tests
  // below, while closing `wizard` only hides it.
  Fixture() {
    main = app.NewWindow({.caption = "Main"});
    wizard = app.NewWindow({.caption = "Wizard", .clientWidth = 489, .clientHeight = 359});
    page = app.NewPanel(*wizard, {.width = 489, .height = 312});
  }
  // The parent matters for radio buttons: those made on the same parent form one group.
  Control* Button(Control& parent, ButtonKind kind, const char* text) {
    return app.NewButton(parent, ButtonArgs{.kind = kind, .text = text});
  }
};

// Each channel is worked out alone as first + (second - first) * i / n, with the division cut
// toward zero. For 0xF7B4C4 to 0x800000 at 1 of 2, blue is 247 + (-119/2) = 247 - 59 = 188 (BC),
// green 180 - 90 = 90 (5A) and red 196 - 98 = 98 (62). With a large n the product needs more than
// 32 bits, and n = 0 must not reach the division.
TEST(GradientStripColour, FollowsTheStripRule) {
  const struct {
    // Colours are 0xBBGGRR, with red in the low byte.
    uint32_t first, second;
    // `i` is the strip and `n` the number of strips. Values of `i` outside 0 to n - 1 are held to
    // the nearest end: 70 of 59 counts as 58, which gives 250 (FA).
    int i, n;
    uint32_t expected;
    const char* why;
  } rows[] = {
      {0x000000, 0xFFFFFF, 0, 59, 0x000000, "strip 0 is colour 1"},
      {0x000000, 0xFFFFFF, 58, 59, 0xFAFAFA, "last strip stops short of colour 2 (255*58/59 = 250.7)"},
      {0x000000, 0xFFFFFF, 30, 59, 0x818181, "255*30/59 = 129.6 truncated"},
      {0xFFFFFF, 0x000000, 1, 3, 0xAAAAAA, "falling channel: 255 + (-255/3) = 170"},
      {0xFFFFFF, 0x000000, 2, 3, 0x555555, "truncation toward zero, not floor: 255 + (-510/3)"},
      {0xF7B4C4, 0x800000, 1, 2, 0xBC5A62, "light blue to navy: each channel apart"},
      {0x0000FF, 0xFF0000, 3, 4, 0xBF0040, "red falls while blue rises"},
      {0x123456, 0x123456, 7, 9, 0x123456, "equal colours give a uniform fill"},
      {0x112233, 0x445566, 5, 0, 0x112233, "an empty panel paints colour 1"},
      {0x000000, 0xFFFFFF, 2147483646, 2147483647, 0xFEFEFE, "255*(n-1)/n at the largest n: just short of 255"},
      {0x000000, 0xFFFFFF, 1000000, 3000001, 0x545454, "a product beyond 32 bits: 255e6/3000001 = 84.99997"},
      {0x000000, 0xFFFFFF, 70, 59, 0xFAFAFA, "past the last strip: the last strip's colour"},
      {0x000000, 0xFFFFFF, -3, 59, 0x000000, "before the first strip: colour 1"},
  };
  // `why` is printed with a failure and names the row; the loop then carries on, so one run
  // reports each row that is wrong.
  for (const auto& row : rows)
    EXPECT_EQ(ui::GradientStripColour(row.first, row.second, row.i, row.n), row.expected) << row.why;
}

// The sign picks the kind of colour. A negative value names a system colour by its low byte:
// -16777208 is 0xFF000008, so index 8. Otherwise the low three bytes are blue, green and red from
// the top down, and the highest byte is ignored.
TEST(Colour, FollowsTheColourValueRule) {
  const struct {
    int32_t value;
    Colour expected;
    const char* why;
  } rows[] = {
      {255, Colour::Rgb(255, 0, 0), "red is the low byte"},
      {0x800000, Colour::Rgb(0, 0, 128), "navy"},
      {-16777208, Colour::System(8), "negative: the system colour of the low byte"},
      {-1, Colour::System(255), "low byte of -1"},
      {0x7F00FF00, Colour::Rgb(0, 255, 0), "the top byte of a positive value is dropped"},
  };
  for (const auto& row : rows) EXPECT_EQ(Colour::FromValue(row.value), row.expected) << row.why;
}

TEST(HeadlessGradient, StripsOfAPanelInBothDirectionsAndSystemColours) {
  HeadlessApplication app("Setup");
  // Replaces one entry of the backend's system colour table. The horizontal panel below names that
  // entry as its first colour, so its strips show whether the lookup happens before the blending.
  app.systemColours[8] = 0x00FF00;
  Window* window = app.NewWindow({.frame = ui::WindowFrame::kPopup});
  Control* vertical = app.NewGradientPanel(
      *window, {.width = 5, .height = 4, .first = Colour::Rgb(0, 0, 0), .second = Colour::Rgb(255, 255, 255)});
  Control* horizontal = app.NewGradientPanel(
      *window, {.width = 3, .height = 9, .first = Colour::FromValue(-16777208),
                .second = Colour::Rgb(0, 0, 0), .vertical = false});
  // Four rows from black to white: 255*i/4 gives 0, 63, 127 and 191, which are 00, 3F, 7F and BF.
  // White itself is not reached.
  EXPECT_EQ(app.GradientStrips(vertical), (std::vector<uint32_t>{0x000000, 0x3F3F3F, 0x7F7F7F, 0xBFBFBF}))
      << "one strip per row";
  // Green falls over three columns: 255, then 255 - 85 = 170 (AA), then 255 - 170 = 85 (55).
  EXPECT_EQ(app.GradientStrips(horizontal), (std::vector<uint32_t>{0x00FF00, 0x00AA00, 0x005500}))
      << "one strip per column, system colour resolved first";
  // The last argument turns the strips from rows to columns, so the count changes from the height
  // of 4 to the width of 5.
  vertical->SetGradient(Colour::Rgb(0, 0, 128), Colour::Rgb(0, 0, 128), false);
  EXPECT_EQ(app.GradientStrips(vertical), std::vector<uint32_t>(5, 0x800000)) << "direction and colours change later";
}

TEST(HeadlessGradient, ThinBorderTakesOnePixelEachSide) {
  HeadlessApplication app("Setup");
  Window* window = app.NewWindow({.frame = ui::WindowFrame::kPopup});
  Control* panel = app.NewGradientPanel(*window, {.width = 10, .height = 6, .edge = ui::Edge::kThin});
  // Strips are counted inside the border: a height of 6 less one pixel at the top and one at the
  // bottom leaves 4.
  EXPECT_EQ(app.GradientStrips(panel).size(), 4u);
}

// The group is defined by the parent alone, so the test sets up a radio button on a second panel
// and a check box on the same page. Either would lose its state if the clearing went too far.
TEST(RadioGroup, SelectingOneClearsTheOthersOfItsParentOnly) {
  Fixture f;
  Control* other = f.app.NewPanel(*f.wizard, {});
  Control* accept = f.Button(*f.page, ButtonKind::kRadio, "Принимаю");
  Control* decline = f.Button(*f.page, ButtonKind::kRadio, "Не принимаю");
  Control* elsewhere = f.Button(*other, ButtonKind::kRadio, "other group");
  Control* check = f.Button(*f.page, ButtonKind::kCheck, "check");
  // These two are checked before the radio buttons change, so that any wrong clearing afterwards
  // would be seen.
  elsewhere->SetChecked(true);
  check->SetChecked(true);
  int clicks = 0;
  decline->SetChecked(true);
  accept->OnClick([&] { ++clicks; });
  EXPECT_TRUE(decline->Checked());
  EXPECT_FALSE(accept->Checked());
  EXPECT_EQ(clicks, 0) << "setting the state is not a click";
  f.app.Start();
  // Asserted and not just expected: if the click was not delivered, the states below would say
  // nothing about the group rule.
  ASSERT_TRUE(f.app.Click(accept));
  EXPECT_TRUE(accept->Checked());
  EXPECT_FALSE(decline->Checked()) << "same parent: cleared";
  EXPECT_TRUE(elsewhere->Checked()) << "another parent is another group";
  EXPECT_TRUE(check->Checked()) << "check boxes are not in the group";
  EXPECT_EQ(clicks, 1);
  // A second click must not toggle the button as it would a check box, since that would leave the
  // group with nothing selected.
  ASSERT_TRUE(f.app.Click(accept));
  EXPECT_TRUE(accept->Checked()) << "clicking a selected radio keeps it selected";
}

TEST(CheckBox, ClickToggles) {
  Fixture f;
  Control* box = f.Button(*f.page, ButtonKind::kCheck, "Рабочий стол");
  bool stateInHandler = false;
  // Reads the state at the moment of the call. The variable starts as false, so it becomes true
  // only if the box was switched before its handler ran.
  box->OnClick([&] { stateInHandler = box->Checked(); });
  f.app.Start();
  ASSERT_TRUE(f.app.Click(box));
  EXPECT_TRUE(box->Checked());
  EXPECT_TRUE(stateInHandler) << "the handler sees the new state";
  ASSERT_TRUE(f.app.Click(box));
  EXPECT_FALSE(box->Checked());
}

// The first row has all conditions met and each further row takes away exactly one, so a failing
// row points to the condition that is not respected. Click both reports whether it was delivered
// and runs the handler, and the two must agree.
TEST(Click, OnlyWhatAUserCanReach) {
  const struct {
    bool windowVisible, pageVisible, pageEnabled, buttonVisible, buttonEnabled;
    bool started;
    bool clicked;
    const char* why;
  } rows[] = {
      {true, true, true, true, true, true, true, "everything shown and enabled"},
      {true, true, true, true, false, true, false, "disabled button"},
      {true, true, true, false, true, true, false, "hidden button"},
      {true, false, true, true, true, true, false, "hidden parent page"},
      {true, true, false, true, true, true, false, "disabled parent page"},
      {false, true, true, true, true, true, false, "hidden window"},
      {true, true, true, true, true, false, false, "loop not started: nothing on screen"},
  };
  for (const auto& row : rows) {
    // A new application for each row, so no flag or started loop carries over to the next.
    Fixture f;
    Control* button = f.Button(*f.page, ButtonKind::kPush, "Далее ->");
    int clicks = 0;
    button->OnClick([&] { ++clicks; });
    f.wizard->SetVisible(row.windowVisible);
    f.page->SetVisible(row.pageVisible);
    f.page->SetEnabled(row.pageEnabled);
    button->SetVisible(row.buttonVisible);
    button->SetEnabled(row.buttonEnabled);
    // Comes after the flags are set, so the controls are already in the row's state when the loop
    // starts.
    if (row.started) f.app.Start();
    EXPECT_EQ(f.app.Click(button), row.clicked) << row.why;
    EXPECT_EQ(clicks, row.clicked ? 1 : 0) << row.why;
  }
}

// Two different questions are kept apart: Visible gives a control's own flag, while OnScreen also
// needs its parents to be shown. Hiding a page therefore loses nothing about which of its children
// were shown.
TEST(Visibility, OwnFlagIsIndependentOfParents) {
  Fixture f;
  Control* box = f.Button(*f.page, ButtonKind::kCheck, "Пуск");
  f.app.Start();
  f.page->Hide();
  EXPECT_TRUE(box->Visible()) << "the child keeps its own flag";
  EXPECT_FALSE(HeadlessApplication::OnScreen(box));
  // Hidden while the page is hidden too, so the flag has to be remembered until the page comes
  // back.
  box->Hide();
  f.page->Show();
  EXPECT_FALSE(box->Visible()) << "showing the parent does not show the child";
  box->Show();
  EXPECT_TRUE(HeadlessApplication::OnScreen(box));
}

// One row of the Enter test: where the focus is, the state of the default button, and the click
// that must follow.
struct KeyCase {
  // Compared with fixed words in the test body. A word that matches none of them sets no focus, so
  // a misspelt one would silently test the case without focus.
  const char* focus;  // "", "other button", "text area", "edit"
  bool defaultVisible, defaultEnabled;
  // The words are those that the click handlers write; an empty one means that neither button may
  // be clicked.
  const char* enterClicks;  // "default", "other", ""
  const char* why;
};

TEST(DefaultButton, EnterFollowsTheDefaultButtonRules) {
  const KeyCase rows[] = {
      {"", true, true, "default", "no focus: the default button"},
      {"edit", true, true, "default", "focus in a single-line edit: the default button"},
      {"other button", true, true, "other", "a focused push button takes Enter itself"},
      {"text area", true, true, "", "a multi-line text area keeps Enter"},
      {"", false, true, "", "hidden default button: nothing"},
      {"", true, false, "", "disabled default button: nothing"},
  };
  for (const auto& row : rows) {
    Fixture f;
    Control* next = f.app.NewButton(*f.wizard, {.text = "Далее ->"});
    Control* back = f.app.NewButton(*f.wizard, {.text = "<- Назад"});
    // The wrapped scrolling style makes this a multi-line area, the kind that keeps Enter for
    // itself. The edit box on the next line has a single line and lets Enter through to the
    // default button.
    Control* area = f.app.NewTextArea(*f.page, {.scrolling = ui::Scrolling::kVerticalWrapped});
    Control* edit = f.app.NewEdit(*f.page, {});
    // `back` is given a handler but no such role, so it can be clicked by Enter only when it has
    // the focus.
    f.wizard->SetDefaultButton(next);
    std::string clicked;
    next->OnClick([&] { clicked = "default"; });
    back->OnClick([&] { clicked = "other"; });
    next->SetVisible(row.defaultVisible);
    next->SetEnabled(row.defaultEnabled);
    f.app.Start();
    // Made a std::string so that the comparisons below look at the characters and not at pointers.
    const std::string focus = row.focus;
    if (focus == "other button") f.app.Focus(back);
    if (focus == "text area") f.app.Focus(area);
    if (focus == "edit") f.app.Focus(edit);
    f.app.PressEnter(f.wizard);
    EXPECT_EQ(clicked, row.enterClicks) << row.why;
  }
}

// Each of the two flags is taken away alone. PressEscape reports whether a click took place, and
// the handler's count must say the same.
TEST(CancelButton, EscapeClicksItOnlyWhileVisibleAndEnabled) {
  const struct {
    bool visible, enabled, clicked;
    const char* why;
  } rows[] = {
      {true, true, true, "shown and enabled"},
      {false, true, false, "hidden, as on the finish page"},
      {true, false, false, "disabled"},
  };
  for (const auto& row : rows) {
    Fixture f;
    Control* cancel = f.app.NewButton(*f.wizard, {.text = "Отмена"});
    f.wizard->SetCancelButton(cancel);
    int clicks = 0;
    cancel->OnClick([&] { ++clicks; });
    cancel->SetVisible(row.visible);
    cancel->SetEnabled(row.enabled);
    f.app.Start();
    EXPECT_EQ(f.app.PressEscape(f.wizard), row.clicked) << row.why;
    EXPECT_EQ(clicks, row.clicked ? 1 : 0) << row.why;
  }
}

// Follows one close request from posting to its effect: posting only queues it, the next pump runs
// the close handler, and the answer decides. False leaves the window alone; true hides a secondary
// window, while for the main window it ends the program and runs the destroy handler.
TEST(Close, PostedRequestsRunLaterThroughTheCloseHandler) {
  Fixture f;
  f.app.Start();
  int asked = 0;
  bool destroyed = false;
  f.wizard->OnClose([&] {
    ++asked;
    // The first call makes `asked` 1 and refuses; the second makes it 2 and accepts. One handler
    // thus serves both halves of the test.
    return asked > 1;  // refuse once, then accept
  });
  f.main->OnDestroy([&] { destroyed = true; });
  f.wizard->PostClose();
  EXPECT_EQ(asked, 0) << "posting does not run the handler";
  f.app.ProcessMessages();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(f.wizard->Visible()) << "refused: nothing changes";
  f.wizard->PostClose();
  // Handles the queued close directly, in place of the ProcessMessages call used for the first
  // request.
  f.app.RunPostedCloses();
  EXPECT_FALSE(f.wizard->Visible()) << "accepted: a secondary window hides";
  EXPECT_FALSE(f.app.ended) << "only the main window ends the program";
  // Queued before Run is entered. Run must still handle it, and returns the exit code set on the
  // line after.
  f.main->PostClose();
  f.app.SetExitCode(2);
  EXPECT_EQ(f.app.Run(), 2);
  EXPECT_TRUE(f.app.ended);
  EXPECT_TRUE(destroyed);
}

// The order of events is the subject: Run makes the main window appear, its show handler switches
// the timer on, the ticks follow, and the third one posts the close that ends Run. If the show
// handler did not run, nothing here would start the timer.
TEST(Close, RunTicksTimersUntilTheMainWindowCloses) {
  HeadlessApplication app("Setup");
  Window* main = app.NewWindow({.caption = "SetupProgram"});
  ui::Timer* timer = app.NewTimer(*main, 500);
  int ticks = 0;
  timer->OnTick([&] {
    // Only posts the request, so the tick finishes normally. The exact count of 3 checked below
    // means that no further tick may come before the close is handled.
    if (++ticks == 3) main->PostClose();
  });
  main->OnShow([&] { timer->SetEnabled(true); });
  // The window was created visible, yet its show handler has not run, because the window appears
  // only once the loop starts.
  EXPECT_FALSE(timer->Enabled()) << "a timer starts switched off";
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(ticks, 3);
}

// A popup is given the outer size that a captioned window with the same client size would have,
// but has no frame to spend it on. The client area it reports is therefore larger than the 280
// asked for, by the frame's share.
TEST(Window, PopupKeepsTheCaptionedOuterSizeAndCentres) {
  HeadlessApplication app("Setup");
  Window* dialog = app.NewWindow({.left = 205, .top = 111, .clientWidth = 489, .clientHeight = 359});
  Window* popup = app.NewWindow({.clientWidth = 280, .clientHeight = 59, .frame = ui::WindowFrame::kPopup});
  EXPECT_EQ(dialog->ClientWidth(), 489);
  EXPECT_EQ(dialog->ClientHeight(), 359);
  // The frame's share is the dialog's outer width less its client width of 489; the popup's outer
  // width is 280 plus the same share.
  EXPECT_EQ(popup->Width(), dialog->Width() - 489 + 280) << "same frame allowance";
  EXPECT_EQ(popup->ClientWidth(), popup->Width()) << "no frame left on the popup";
  popup->CentreOnScreen();
  // The headless screen is 1024 x 768. The halves are whole-number divisions, so an odd remainder
  // is cut.
  EXPECT_EQ(popup->Left(), (1024 - popup->Width()) / 2);
  EXPECT_EQ(popup->Top(), (768 - popup->Height()) / 2);
}

// `fillParent` is a lasting rule and not just a starting size: the panel must match the client
// area at creation and again after the window grows to the whole 1024 x 768 screen.
TEST(Window, MaximizedWindowResizesFillingChildren) {
  HeadlessApplication app("Setup");
  Window* ground = app.NewWindow({.clientWidth = 414, .clientHeight = 270, .frame = ui::WindowFrame::kPopup,
                                  .visible = false});
  Control* panel = app.NewGradientPanel(*ground, {.fillParent = true});
  EXPECT_EQ(panel->Width(), ground->ClientWidth());
  ground->ShowMaximized();
  EXPECT_TRUE(ground->Visible());
  EXPECT_EQ(panel->Width(), 1024);
  EXPECT_EQ(panel->Height(), 768);
}

TEST(Label, AutoSizeFollowsTextAndFixedSizeStays) {
  Fixture f;
  Control* label = f.app.NewLabel(*f.page, {.text = "abc"});
  // Giving a width and height turns self-sizing off. The label above has neither and follows its
  // text.
  Control* fixed = f.app.NewLabel(*f.page, {.left = 64, .top = 210, .width = 408, .height = 14});
  const int shortWidth = label->Width();
  label->SetText("Извлечение файлов...");
  EXPECT_GT(label->Width(), shortWidth);
  fixed->SetText("a very long status text that would not fit");
  EXPECT_EQ(fixed->Width(), 408);
  EXPECT_EQ(fixed->Height(), 14);
}

// A control takes its background from its direct parent at creation: the title from the white
// banner, the label from the page with its button-face colour. The edit box is the exception and
// uses the window colour.
TEST(Creation, ControlsTakeOverTheParentsColoursAndFont) {
  Fixture f;
  Control* banner = f.app.NewPanel(*f.wizard, {.edge = ui::Edge::kSunken, .background = Colour::Rgb(255, 255, 255)});
  Control* title = f.app.NewLabel(*banner, {.text = "Comment 1"});
  Control* label = f.app.NewLabel(*f.page, {.text = "x"});
  Control* edit = f.app.NewEdit(*f.page, {});
  EXPECT_EQ(title->BackgroundColour(), Colour::Rgb(255, 255, 255));
  EXPECT_EQ(label->BackgroundColour(), Colour::System(ui::kColourButtonFace));
  EXPECT_EQ(label->TextColour(), Colour::System(ui::kColourWindowText));
  EXPECT_EQ(edit->BackgroundColour(), Colour::System(ui::kColourWindow));
  EXPECT_EQ(label->CurrentFont(), ui::Font{}) << "MS Sans Serif, 8, default charset";
  EXPECT_EQ(edit->Height(), 22);
}

// Each call is recorded with the brush colour of that moment, already resolved to a number, so
// changing the brush afterwards leaves the earlier record as it was.
TEST(Drawing, RectanglesUseTheCurrentBrush) {
  Fixture f;
  Control* progress = f.app.NewPanel(*f.page, {.width = 458, .height = 18, .edge = ui::Edge::kSunken});
  progress->SetBrushColour(Colour::Rgb(0, 0, 128));
  progress->DrawRectangle(0, 0, 228, 16);
  progress->SetBrushColour(Colour::System(ui::kColourWindow));
  progress->DrawRectangle(0, 0, 456, 16);
  const auto& draws = HeadlessApplication::Of(progress)->draws;
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].right, 228);
  // Navy, Rgb(0, 0, 128), with blue in the high byte.
  EXPECT_EQ(draws[0].brush, 0x800000u);
  EXPECT_EQ(draws[1].brush, f.app.SystemColour(ui::kColourWindow)) << "system colour resolved";
}

// What a repaint draws again: one rectangle that covers the last replaces
// it (a progress bar keeps one), a smaller one is kept beside it.
TEST(Drawing, DrawnRectanglesAreKeptForTheNextPaint) {
  Fixture f;
  Control* progress = f.app.NewPanel(*f.page, {.width = 458, .height = 18});
  progress->SetBrushColour(Colour::Rgb(0, 0, 128));
  progress->DrawRectangle(0, 0, 100, 16);
  // Covers the first rectangle completely (228 against 100 wide, same height), so it takes that
  // one's place in the kept list. Without this, a progress bar would add an entry at each step.
  progress->DrawRectangle(0, 0, 228, 16);
  // Lies inside the last rectangle without covering it. It must stay after the larger one in the
  // list, or a repaint would paint over it.
  progress->DrawRectangle(10, 2, 20, 8);
  const std::vector<ui::DrawnRectangle> expected = {{0, 0, 228, 16, 0x800000}, {10, 2, 20, 8, 0x800000}};
  // Two records are compared: `drawn` is the shortened list for repainting, `draws` the full log
  // with one entry for each call.
  EXPECT_EQ(HeadlessApplication::Of(progress)->drawn, expected);
  EXPECT_EQ(HeadlessApplication::Of(progress)->draws.size(), 3u) << "each was drawn when asked";
}

// The lowest `size` bytes of the value, low byte first, as bitmap headers store numbers: Le(62, 4)
// is 3E 00 00 00. A size above 4 would shift past the 32 bits of the value.
std::string Le(uint32_t value, int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes.push_back(char(value >> (8 * i)));
  return bytes;
}

// Red at the top left and green elsewhere. Reading the wrong row or column gives green, so a
// mistake in row order cannot pass unnoticed.
uint32_t Corner(int x, int y) { return x == 0 && y == 0 ? 0x0000FF : 0x00FF00; }

// The palette bitmap is put together by hand: 54 bytes of headers, two palette entries of 4 bytes,
// and one pixel padded to a 4-byte row, 66 bytes in all. Palette entries are stored blue, green,
// red, spare, so FF 00 00 00 is blue, 0xFF0000 here. Its pieces with zero bytes are given an
// explicit length, because a plain literal would end at the first zero.
TEST(Bitmap, ReadsSizeAndTopLeftPixel) {
  std::string eightBit = Bmp24(1, 1, Corner);
  // The same picture as an 8-bit palette bitmap: palette entry 1 is blue.
  std::string pal = "BM" + Le(54 + 8 + 4, 4) + Le(0, 4) + Le(54 + 8, 4) + Le(40, 4) + Le(1, 4) + Le(1, 4) +
                    Le(1, 2) + Le(8, 2) + Le(0, 4) + Le(4, 4) + Le(0, 4) + Le(0, 4) + Le(2, 4) + Le(0, 4) +
                    std::string("\0\0\0\0", 4) + std::string("\xFF\0\0\0", 4) + std::string("\x01\0\0\0", 4);
  const struct {
    // The truncated row would need 54 + 2 rows of 12 bytes = 78 bytes (9 bytes of pixels padded to
    // 12) and is cut at 60. In the huge one, the 8 bytes replaced at offset 18 are the width and
    // height fields; their product does not fit 32 bits.
    std::string bytes;
    bool ok;
    int w, h;
    uint32_t topLeft;
    const char* why;
  } rows[] = {
      {Bmp24(3, 2, Corner), true, 3, 2, 0x0000FF, "bottom-up: the top row is stored last"},
      {Bmp24(3, 2, Corner, true), true, 3, 2, 0x0000FF, "top-down: the top row is stored first"},
      {pal, true, 1, 1, 0xFF0000, "palette index looked up"},
      {Bmp24(3, 2, Corner).substr(0, 60), false, 0, 0, 0, "truncated pixel data"},
      {"", false, 0, 0, 0, "empty file"},
      {"GIF89a" + std::string(60, '\0'), false, 0, 0, 0, "not a bitmap"},
      {Bmp24(1, 1, Corner).replace(18, 8, Le(0x7FFFFFFF, 4) + Le(0x7FFFFFFF, 4)), false, 0, 0, 0,
       "huge width and height: the pixel data cannot be there"},
  };
  for (const auto& row : rows) {
    // Starting values that no good row expects, so an output that was never written fails the
    // comparison.
    int w = -1, h = -1;
    uint32_t topLeft = 0xDEADBEEF;
    ASSERT_EQ(ui::ReadBitmapInfo(row.bytes, &w, &h, &topLeft), row.ok) << row.why;
    // Only the refusal is checked for bad input; what the outputs hold then is left open.
    if (!row.ok) continue;
    EXPECT_EQ(w, row.w) << row.why;
    EXPECT_EQ(h, row.h) << row.why;
    EXPECT_EQ(topLeft, row.topLeft) << row.why;
  }
}

// Loading does not fail outward: the caller gets a bitmap object that can be used in each case,
// and the size passed in applies only when the file gives none.
TEST(Bitmap, MissingOrBadFileGivesAnEmptyBitmapOfTheDefaultSize) {
  const std::string dir = testing::TempDir();
  const std::string good = dir + "/ui_good.bmp", bad = dir + "/ui_bad.bmp";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is loaded below.
  std::ofstream(good, std::ios::binary) << Bmp24(5, 4, Corner);
  std::ofstream(bad, std::ios::binary) << "not a bitmap";
  HeadlessApplication app("Setup");
  const struct {
    std::string path;
    int w, h;
    const char* why;
  } rows[] = {
      {good, 5, 4, "a real bitmap keeps its size"},
      {bad, 60, 48, "not a bitmap"},
      {dir + "/ui_missing.bmp", 60, 48, "missing"},
  };
  for (const auto& row : rows) {
    auto bitmap = app.LoadBitmapFile(row.path, 60, 48);
    // Stops the test on null, since the next lines read through the pointer.
    ASSERT_TRUE(bitmap) << row.why;
    EXPECT_EQ(bitmap->Width(), row.w) << row.why;
    EXPECT_EQ(bitmap->Height(), row.h) << row.why;
  }
}

// The handler draws a bitmap whose file does not exist, which is allowed because such a load gives
// an empty bitmap. The record must hold that same object and the position as given, including the
// negative y.
TEST(Drawing, PaintHandlersDrawOnlyWhenOnScreen) {
  Fixture f;
  Control* image = f.app.NewImage(*f.page, {.width = 60, .height = 48});
  auto bitmap = f.app.LoadBitmapFile("/nonexistent.bmp", 10, 10);
  image->OnPaint([&](ui::Canvas& canvas) { canvas.DrawBitmap(*bitmap, 3, -2, true); });
  EXPECT_FALSE(f.app.Paint(image)) << "not on screen before the loop starts";
  f.app.Start();
  ASSERT_TRUE(f.app.Paint(image));
  const auto& draws = HeadlessApplication::Of(image)->draws;
  // One entry after two Paint calls: the refused one before Start must not have run the handler.
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].bitmap, bitmap.get());
  EXPECT_EQ(draws[0].x, 3);
  EXPECT_EQ(draws[0].y, -2);
  EXPECT_TRUE(draws[0].transparent);
}

// The first two events arrive; the third is sent after the page is hidden and must be dropped,
// although the label's own flag still says visible.
TEST(Mouse, EventsReachTheHandlerWhileOnScreen) {
  Fixture f;
  Control* label = f.app.NewLabel(*f.page, {.text = "Label1"});
  std::vector<ui::MouseAction> seen;
  label->OnMouse([&](const ui::MouseEvent& e) { seen.push_back(e.action); });
  f.app.Start();
  f.app.Mouse(label, {.action = ui::MouseAction::kPress});
  f.app.Mouse(label, {.action = ui::MouseAction::kRelease});
  f.page->Hide();
  f.app.Mouse(label, {.action = ui::MouseAction::kDoubleClick});
  EXPECT_EQ(seen, (std::vector<ui::MouseAction>{ui::MouseAction::kPress, ui::MouseAction::kRelease}));
}

// Scripted answers are used up in order. After the single message answer is spent, a yes/no
// question gets No and the error box gets OK, so a test that forgets to script a confirmation does
// not go ahead by accident.
TEST(Dialogs, MessageBoxesAndFolderBrowsersAreRecordedWithScriptedAnswers) {
  Fixture f;
  f.app.messageAnswers = {ui::kIdYes};
  EXPECT_EQ(f.app.ShowMessageBox(f.wizard, "Выйти?", "Прервать инсталяцию", 0x44), ui::kIdYes);
  EXPECT_EQ(f.app.ShowMessageBox(f.wizard, "again", "c", 0x44), ui::kIdNo) << "unscripted yes/no: No";
  EXPECT_EQ(f.app.ShowMessageBox(nullptr, "x", "Ошибка", ui::kMbIconError), ui::kIdOk);
  ASSERT_EQ(f.app.messageBoxes.size(), 3u);
  EXPECT_EQ(f.app.messageBoxes[0].owner, f.wizard);
  EXPECT_EQ(f.app.messageBoxes[0].style, 0x44u);

  // An empty entry stands for the user cancelling. The call then returns false and must leave the
  // caller's string as it was, which is why `chosen` is reset before the second call.
  f.app.folderResults = {std::string("D:\\Games"), std::nullopt};
  std::string chosen = "unchanged";
  EXPECT_TRUE(f.app.BrowseForFolder({.title = "t", .owner = f.wizard, .initialFolder = "C:\\x"}, &chosen));
  EXPECT_EQ(chosen, "D:\\Games");
  chosen = "unchanged";
  EXPECT_FALSE(f.app.BrowseForFolder({}, &chosen));
  EXPECT_EQ(chosen, "unchanged") << "cancel leaves the text";
  ASSERT_EQ(f.app.folderBrowsers.size(), 2u);
  EXPECT_EQ(f.app.folderBrowsers[0].args.initialFolder, "C:\\x");
}

// Appearing is an event of its own, apart from the visible flag: it happens at Start for a window
// created visible, or at the first showing after that, and not again for a window that is already
// shown.
TEST(Window, ShowHandlerRunsWhenTheWindowAppears) {
  const struct {
    bool visibleAtCreation;
    bool showLater;
    int expected;
    const char* why;
  } rows[] = {
      {true, false, 1, "a visible window appears when the loop starts"},
      {false, false, 0, "a hidden window does not appear"},
      {false, true, 1, "shown later: appears then"},
      {true, true, 1, "showing a shown window is no new appearance"},
  };
  for (const auto& row : rows) {
    HeadlessApplication app("Setup");
    Window* window = app.NewWindow({.visible = row.visibleAtCreation});
    int shows = 0;
    // Added after the window was created and still in time, because even a visible window does not
    // appear before Start.
    window->OnShow([&] { ++shows; });
    EXPECT_EQ(shows, 0) << row.why;
    app.Start();
    if (row.showLater) window->ShowInFront();
    EXPECT_EQ(shows, row.expected) << row.why;
  }
}

// The other way to end: the backend only records the code and returns, so the test can look at the
// result. Unlike closing the main window, it skips the destroy handler, and code that relies on
// that handler for tidying up will not get it here.
TEST(Window, ExitProcessEndsWithoutTheLoop) {
  HeadlessApplication app("Setup");
  Window* main = app.NewWindow({});
  bool destroyed = false;
  main->OnDestroy([&] { destroyed = true; });
  app.Start();
  app.ExitProcess(1);
  EXPECT_EQ(app.exitProcessCode, 1);
  EXPECT_TRUE(app.ended);
  EXPECT_FALSE(destroyed) << "the process ends at once: no destroy handler";
}

// The search covers controls of any kind and gives the one created first when texts are equal,
// here the label and not the check box. A trailing space is enough to make the text differ, and no
// match gives null.
TEST(Find, FirstControlWithExactText) {
  Fixture f;
  Control* first = f.app.NewLabel(*f.page, {.text = "Пуск"});
  f.app.NewButton(*f.page, {.kind = ButtonKind::kCheck, .text = "Пуск"});
  f.app.NewButton(*f.page, {.kind = ButtonKind::kCheck, .text = "Пуск->Программы"});
  EXPECT_EQ(f.app.Find("Пуск"), first);
  EXPECT_EQ(f.app.Find("Пуск "), nullptr) << "exact text only";
}

}  // namespace
