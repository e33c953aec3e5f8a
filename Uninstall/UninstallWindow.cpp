/*
 * Builds the uninstaller's window and composes the Russian texts it shows. CreateUninstallWindow
 * makes all three pages at once, stacked on the same rectangle, and keeps pointers to their
 * controls in one UninstallWindow; the Show functions then only change visibility, texts and the
 * drawn bar. The expected order is creation, ShowProgressPage, repeated ShowProgress calls, then
 * ShowFinishPage. ShowProgressPage must precede ShowFinishPage, because it hides the answer
 * buttons, one of which occupies the finish button's place. The text functions depend on their
 * arguments alone and touch no window.
 */
#include "Uninstall/UninstallWindow.h"

namespace uninstall {
namespace {

using ui::Colour;
using ui::Control;

constexpr int kClientWidth = 489;
constexpr int kClientHeight = 359;
// The banner takes 49 rows and the green line one more, so pages start at 50. With kPageHeight
// they end at 50 + 262 = 312, exactly where the bottom line is placed; change these together.
constexpr int kPageTop = 50;
constexpr int kPageHeight = 262;
// Text starts 16 pixels from the left, and 16 + 457 + 16 = 489 leaves the same margin on the
// right.
constexpr int kTextWidth = 457;
constexpr int kBarWidth = 456;  // inside the progress panel's sunken edge
constexpr const char* kCrLf = "\r\n";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

Control* Panel(ui::Application& app, Control& parent, int left, int top, int width, int height, ui::Edge edge,
               bool visible) {
  ui::PanelArgs args;
  args.left = left;
  args.top = top;
  args.width = width;
  args.height = height;
  args.edge = edge;
  args.visible = visible;
  return app.NewPanel(parent, args);
}

Control* Label(ui::Application& app, Control& parent, const std::string& text, int left, int top, int width = 0,
               int height = 0) {
  ui::LabelArgs args;
  args.text = text;
  args.left = left;
  args.top = top;
  args.width = width;
  args.height = height;
  return app.NewLabel(parent, args);
}

Control* TextArea(ui::Application& app, Control& parent, int top, int height,
                  ui::Scrolling scrolling = ui::Scrolling::kNone) {
  ui::TextAreaArgs args;
  args.left = 16;
  args.top = top;
  args.width = kTextWidth;
  args.height = height;
  args.scrolling = scrolling;
  // A text that scrolls gets the system's window colour as background; here that is the list of
  // problems. The other texts keep the default background.
  if (scrolling != ui::Scrolling::kNone) args.background = Colour::System(ui::kColourWindow);
  return app.NewTextArea(parent, args);
}

// The whole button row shares one top and size, so callers choose only the left edge: 312 + 81 =
// 393 leaves 7 pixels before the button at 400.
Control* PushButton(ui::Application& app, Control& parent, const char* text, int left, bool visible) {
  ui::ButtonArgs args;
  args.text = text;
  args.left = left;
  args.top = 326;
  args.width = 81;
  args.height = 24;
  args.visible = visible;
  return app.NewButton(parent, args);
}

void SetBanner(UninstallWindow& w, const std::string& title, const std::string& subtitle) {
  w.bannerTitle->SetText(title);
  w.bannerSubtitle->SetText(subtitle);
}

// The page must be one of the three listed here, since only these are hidden. The others are
// hidden before the new one appears, so two pages never show together on their common rectangle.
// Banner and buttons are left to the caller.
void ShowOnly(UninstallWindow& w, Control* page) {
  for (Control* each : {w.questionPage, w.progressPage, w.finishPage}) {
    if (each != page) each->Hide();
  }
  page->Show();
  page->BringToFront();
}

}  // namespace

std::string WindowCaption(const std::string& programName) { return "Удаление " + programName; }

// The button names come from the same constants as the buttons themselves, so the instructions
// cannot drift from the captions.
std::string QuestionText(const std::string& programName) {
  std::string text = "Программа удаления удалит " + Quoted(programName) +
                     " и все ее компоненты с Вашего компьютера: установленные файлы, ярлыки и записи в реестре.";
  text += kCrLf;
  text += kCrLf;
  text += "Мы настоятельно рекомендуем, чтобы Вы закрыли программу " + Quoted(programName) +
          " прежде, чем продолжить.";
  text += kCrLf;
  text += kCrLf;
  text += "Нажмите кнопку " + Quoted(kYesCaption) + " для удаления, или " + Quoted(kNoCaption) + " для выхода.";
  return text;
}

std::string ProgressText(const std::string& programName) {
  return "Подождите, пока программа удалит " + programName + " с Вашего компьютера...";
}

// Picks one of three sentences: complete, waiting only for the restart, or incomplete. The last
// two end in a colon because the problem list follows them on the page.
std::string FinishText(const std::string& programName, const RemovalReport& report) {
  if (report.Complete()) return "Программа " + Quoted(programName) + " успешно удалена с Вашего компьютера.";
  bool onlyAtRestart = true;
  // A single problem not left to the restart turns the flag false for good: with atRestart values
  // true, false, true the result is false, and the text says the removal is incomplete.
  for (const Problem& problem : report.problems) onlyAtRestart = onlyAtRestart && problem.atRestart;
  if (onlyAtRestart) {
    return "Программа " + Quoted(programName) + " удалена. Эти элементы будут удалены при перезагрузке компьютера:";
  }
  return "Программа " + Quoted(programName) + " удалена не полностью. Эти элементы удалить не удалось:";
}

std::string ProblemList(const RemovalReport& report) {
  std::string text;
  for (const Problem& problem : report.problems) {
    // The break goes before each item except the first, so there is no trailing empty line and a
    // report without problems gives an empty string, which ShowFinishPage uses to choose its
    // layout.
    if (!text.empty()) text += kCrLf;
    text += problem.item + " - " + problem.reason;
  }
  return text;
}

// Builds the note from optional paragraphs in a fixed order. The last one, naming the finish
// button, is unconditional, so the note is never empty.
std::string FinishNote(const RemovalReport& report, const std::string& closingText) {
  std::string text;
  // Two line breaks separate a paragraph from the one before it; the first gets none, so whichever
  // optional paragraph comes first starts at the top.
  const auto paragraph = [&text](const std::string& sentence) {
    if (!text.empty()) text += std::string(kCrLf) + kCrLf;
    text += sentence;
  };
  for (const std::string& folder : report.keptFolders) {
    paragraph("Папка " + folder + " не удалена: в ней остались файлы, которые программа установки не устанавливала.");
  }
  if (report.RestartNeeded()) paragraph("Чтобы завершить удаление, перезагрузите компьютер.");
  if (!closingText.empty()) paragraph(closingText);
  paragraph("Для выхода нажмите кнопку " + Quoted(kDoneCaption) + ".");
  return text;
}

// Two states have their own wording; every other value falls through to the "not found" text. So
// kRead must not be passed, as it would be reported as a missing file.
std::string NothingToRemoveText(IniState state, const std::string& folder) {
  if (state == IniState::kChanged) {
    return std::string("Сведения об установке (Uninstall.ini) в папке") + kCrLf + folder + kCrLf +
           "изменены после установки." + kCrLf + kCrLf + "Ничего не удалено.";
  }
  if (state == IniState::kDamaged) {
    return std::string("Сведения об установке (Uninstall.ini) в папке") + kCrLf + folder + kCrLf +
           "повреждены или относятся к другой папке." + kCrLf + kCrLf + "Ничего не удалено.";
  }
  return std::string("Сведения об установке (Uninstall.ini) в папке") + kCrLf + folder + kCrLf + "не найдены." +
         kCrLf + kCrLf + "Программа уже удалена: удалять нечего.";
}

std::unique_ptr<UninstallWindow> CreateUninstallWindow(ui::Application& app, const std::string& programName,
                                                       const std::string& dataPath, const BannerPicture& picture) {
  auto result = std::make_unique<UninstallWindow>();
  UninstallWindow& w = *result;
  // The paint handler keeps this raw pointer. It points to the heap object, so it stays valid when
  // the unique_ptr is moved to the caller, but the object must outlive any painting of the banner
  // image.
  UninstallWindow* self = result.get();
  w.app = &app;
  w.pictureSettings = picture;

  const std::string caption = WindowCaption(programName);
  ui::WindowArgs windowArgs;
  windowArgs.caption = caption;
  windowArgs.clientWidth = kClientWidth;
  windowArgs.clientHeight = kClientHeight;
  windowArgs.frame = ui::WindowFrame::kDialog;
  windowArgs.iconResource = "MAINICON";
  w.window = app.NewWindow(windowArgs);
  ui::Window& win = *w.window;

  {
    ui::PanelArgs args;
    args.width = kClientWidth;
    args.height = 49;
    args.edge = ui::Edge::kSunken;
    args.background = Colour::Rgb(255, 255, 255);
    w.bannerPanel = app.NewPanel(win, args);
  }
  {
    // Filled in directly because the Label helper offers neither a font nor transparency. The
    // title has no text yet; SetBanner supplies it.
    ui::LabelArgs args;
    args.left = 61;
    args.top = 7;
    args.transparent = true;
    ui::Font bold;
    bold.bold = true;
    args.font = bold;
    w.bannerTitle = app.NewLabel(*w.bannerPanel, args);
  }
  w.bannerSubtitle = Label(app, *w.bannerPanel, "", 61, 25);
  {
    ui::ImageArgs args;
    args.width = 60;
    args.height = 48;
    w.bannerImage = app.NewImage(*w.bannerPanel, args);
  }
  {
    ui::PanelArgs args;
    args.top = 49;
    args.width = kClientWidth;
    args.height = 1;
    args.background = Colour::Rgb(0, 128, 0);
    w.bannerLine = app.NewPanel(win, args);
  }
  // Tab order: the answer buttons first, Да before Нет.
  w.yesButton = PushButton(app, win, kYesCaption, 312, true);
  w.noButton = PushButton(app, win, kNoCaption, 400, true);
  // Shares its place with the No button, so it starts hidden and is shown only by ShowFinishPage.
  w.doneButton = PushButton(app, win, kDoneCaption, 400, false);
  w.bottomLine = Panel(app, win, 10, 312, kClientWidth, 2, ui::Edge::kSunken, true);

  w.questionPage = Panel(app, win, 0, kPageTop, kClientWidth, kPageHeight, ui::Edge::kNone, true);
  w.questionText = TextArea(app, *w.questionPage, 16, 150);
  {
    ui::ButtonArgs args;
    args.kind = ui::ButtonKind::kCheck;
    args.text = "Удалить также данные и настройки программы:";
    args.left = 16;
    args.top = 180;
    args.visible = !dataPath.empty();
    w.dataCheck = app.NewButton(*w.questionPage, args);
  }
  w.dataPathLabel = Label(app, *w.questionPage, dataPath, 34, 202, 440, 14);
  // The Label helper has no visibility argument, so the path is hidden afterwards, under the same
  // condition as the check box above it.
  w.dataPathLabel->SetVisible(!dataPath.empty());

  w.progressPage = Panel(app, win, 0, kPageTop, kClientWidth, kPageHeight, ui::Edge::kNone, false);
  // One line, and a label: no control of this page takes the keyboard focus,
  // so no caret blinks in a text while the work goes on.
  w.progressText = Label(app, *w.progressPage, "", 16, 16, kTextWidth, 14);
  w.statusCaption = Label(app, *w.progressPage, kStatusCaption, 16, 208);
  w.statusLabel = Label(app, *w.progressPage, "", 64, 208, 408, 14);
  // Two pixels wider and higher than the bar, one for the sunken edge on each side: 458 by 18
  // around a bar of at most 456 by 16.
  w.progressPanel = Panel(app, *w.progressPage, 16, 228, kBarWidth + 2, 18, ui::Edge::kSunken, true);
  w.progressPanel->SetBrushColour(Colour::Rgb(0, 0, 128));

  w.finishPage = Panel(app, win, 0, kPageTop, kClientWidth, kPageHeight, ui::Edge::kNone, false);
  w.finishText = TextArea(app, *w.finishPage, 16, 30);
  w.detailsText = TextArea(app, *w.finishPage, 48, 120, ui::Scrolling::kVerticalWrapped);
  // This place and size are provisional: ShowFinishPage sets both again once it knows whether
  // there is a problem list.
  w.finishNote = TextArea(app, *w.finishPage, 48, 190);

  w.questionText->SetText(QuestionText(programName));
  w.progressText->SetText(ProgressText(programName));
  w.picture = app.LoadBitmapFile(picture.path, 60, 48);
  // The handler reads the picture and its settings at each painting, not now. Without a loaded
  // picture it draws nothing, so the window works without the bitmap.
  w.bannerImage->OnPaint([self](ui::Canvas& canvas) {
    if (self->picture) {
      canvas.DrawBitmap(*self->picture, self->pictureSettings.left, self->pictureSettings.top,
                        self->pictureSettings.transparent);
    }
  });
  win.SetDefaultButton(w.yesButton);
  win.SetCancelButton(w.noButton);
  // The question's banner is set here because ShowQuestionPage only switches pages.
  SetBanner(w, "Удаление программы с Вашего компьютера.", "Удалить " + Quoted(programName) + " и все ее компоненты?");
  win.CentreOnScreen();
  win.SetFixedSize();
  return result;
}

// Restores neither banner nor buttons, so it suits the window as created, not a return from a
// later page.
void ShowQuestionPage(UninstallWindow& w) { ShowOnly(w, w.questionPage); }

void ShowProgressPage(UninstallWindow& w) {
  ShowOnly(w, w.progressPage);
  SetBanner(w, "Идет процесс удаления. Пожалуйста ждите...", "");
  w.yesButton->Hide();
  w.noButton->Hide();
  w.doneButton->Hide();
}

// Takes done and total in the same unit; done should not exceed total, as the width is not
// limited. For 3 of 8 the bar is 3 * 456 / 8 = 171 pixels wide. A total of zero counts as finished
// and fills the bar.
void ShowProgress(UninstallWindow& w, int done, int total, const std::string& item) {
  w.statusLabel->SetText(item);
  // In a double the product is exact and the quotient never rounds across a
  // whole number, so the cast truncates as integer division would, and no
  // 64-bit division code (with its unwind table) is linked in.
  const int width = total > 0 ? static_cast<int>(static_cast<double>(done) * kBarWidth / total) : kBarWidth;
  // The bar only grows: a call that gives no greater width updates the item's name but draws
  // nothing. Each drawing starts at 0 and covers the shorter bar. Nothing here resets
  // progressDrawn, so a second run in the same window would not start from an empty bar.
  if (width > w.progressDrawn) {
    w.progressPanel->DrawRectangle(0, 0, width, 16);
    w.progressDrawn = width;
  }
}

void ShowFinishPage(UninstallWindow& w, const std::string& programName, const RemovalReport& report,
                    const std::string& closingText) {
  // The button first: the keyboard focus, leaving the progress page, then
  // passes to it (the first control that takes it), so Enter is Готово.
  w.doneButton->Show();
  // Replaces the Yes and No buttons set at creation, both hidden by now, so confirming and
  // cancelling both lead to the one button left.
  w.window->SetDefaultButton(w.doneButton);
  w.window->SetCancelButton(w.doneButton);
  ShowOnly(w, w.finishPage);
  SetBanner(w, report.Complete() ? "Удаление завершено." : "Удаление завершено не полностью.",
            report.Complete() ? "Программа удалена с Вашего компьютера." : "Некоторые элементы остались.");
  w.finishText->SetText(FinishText(programName, report));
  const std::string problems = ProblemList(report);
  w.detailsText->SetText(problems);
  w.detailsText->SetVisible(!problems.empty());
  // With problems the list fills rows 48 to 168 and the note follows at 176, ending at 256 within
  // the page's 262. Without them the list is hidden and the note moves up into its place, ending
  // at 248.
  w.finishNote->SetTop(problems.empty() ? 48 : 176);
  w.finishNote->SetSize(kTextWidth, problems.empty() ? 200 : 80);
  w.finishNote->SetText(FinishNote(report, closingText));
}

}  // namespace uninstall
