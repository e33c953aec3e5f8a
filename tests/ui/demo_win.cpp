// A window with every kind of control of the window layer, for a look under
// Wine: the oval popup with a gradient and a centred transparent label, and a
// wizard-sized window with a banner, pictures, text areas, edit box, buttons,
// check boxes, radio buttons and a progress bar that a timer fills.
#include <windows.h>
#include <objbase.h>

#include <string>

#include "platform/Ui.h"
#include "platform/Text_win.h"
#include "tests/support/Bitmap.h"

namespace {

// A 40 x 30 24-bit bitmap: magenta corner key, blue-green stripes.
std::string DemoBitmap() {
  // Colours are 0x00BBGGRR, so x drives blue and y drives green over a constant red of 40. The
  // largest values, 39 * 6 = 234 and 29 * 8 = 232, fit a byte, so the stripes never wrap round.
  return testing_support::Bmp24(40, 30, [](int x, int y) -> uint32_t {
    if (y < 8 && x < 8) return 0xFF00FF;
    return (uint32_t(x * 6) & 0xFF) << 16 | (uint32_t(y * 8) & 0xFF) << 8 | 40;
  });
}

std::string WriteDemoBitmap() {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  // GetTempPathW ends the folder with a backslash, so the name is appended as it is.
  std::wstring path = std::wstring(folder) + L"ui_demo.bmp";
  const std::string bytes = DemoBitmap();
  // CREATE_ALWAYS replaces the file left by an earlier run. Share mode 0 keeps others from opening
  // it while this handle is open, so it must be closed before the path goes to LoadBitmapFile.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return platform::Narrow(path.c_str());
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // COM is set up for this thread before any window exists, since shell dialogs expect it, and is
  // paired with CoUninitialize after Run.
  CoInitialize(nullptr);
  auto app = ui::CreateDesktopApplication("Setup");

  // The oval initialization window.
  ui::Window* oval = app->NewWindow({.caption = "SetupProgram", .left = 318, .top = 200, .clientWidth = 280,
                                     .clientHeight = 59, .frame = ui::WindowFrame::kPopup, .waitCursor = true});
  ui::Control* gradient = app->NewGradientPanel(*oval, {.edge = ui::Edge::kThin, .fillParent = true});
  ui::Font verdana;
  verdana.face = "verdana";
  verdana.height = 13;
  ui::Control* status = app->NewLabel(*gradient, {.text = "Инициализация мастера установки...",
                                                  .transparent = true, .font = verdana,
                                                  .textColour = ui::Colour::Rgb(255, 255, 255)});
  // Called again after each change of the status text, because a text of another length needs
  // another left position. In a panel 280 wide, a label of 200 would start at 40.
  auto centre = [&] {
    status->SetLeft((gradient->Width() - status->Width()) / 2);
    status->SetTop((gradient->Height() - status->Height()) / 2);
  };
  centre();
  oval->CentreOnScreen();
  oval->SetFixedSize();
  oval->SetEllipticRegion(4, 4, 284, 80);
  // Replaces only the vertical part of the centring, which is why it follows CentreOnScreen. The
  // oval stays in the middle across and sits above the form, whose top is set to 130.
  oval->SetTop(40);

  // The wizard-like window.
  ui::Window* form = app->NewWindow({.caption = "Демонстрация: SetupForm", .left = 205, .top = 111,
                                     .clientWidth = 489, .clientHeight = 359, .iconResource = "MAINICON"});
  // The form is stacked without gaps: banner 0 to 49, green line to 50, page to 312, sunken line
  // to 314. A change to one height means moving everything below it.
  ui::Control* banner = app->NewPanel(*form, {.width = 489, .height = 49, .edge = ui::Edge::kSunken,
                                              .background = ui::Colour::Rgb(255, 255, 255)});
  ui::Font bold;
  bold.bold = true;
  // The "& co" shows what a label does with an ampersand, which Win32 static text normally takes
  // as the mark of an access key.
  app->NewLabel(*banner, {.text = "Прочитайте лицензионное соглашение. & co", .left = 61, .top = 7,
                          .transparent = true, .font = bold});
  app->NewLabel(*banner, {.text = "Для продолжения установки необходимо принять его условия.", .left = 61,
                          .top = 25});
  ui::Control* bannerImage = app->NewImage(*banner, {.width = 60, .height = 48});
  app->NewPanel(*form, {.top = 49, .width = 489, .height = 1, .background = ui::Colour::Rgb(0, 128, 0)});
  // Next ends at 400 + 81 = 481, which leaves 8 to the form's right edge, the same margin as
  // Cancel has on the left. Back ends at 393, 7 before Next.
  ui::Control* next = app->NewButton(*form, {.text = "Далее ->", .left = 400, .top = 326, .width = 81, .height = 24});
  ui::Control* cancel = app->NewButton(*form, {.text = "Отмена", .left = 8, .top = 326, .width = 81, .height = 24});
  ui::Control* back = app->NewButton(*form, {.text = "<- Назад", .left = 312, .top = 326, .width = 81,
                                             .height = 24, .enabled = false});
  app->NewPanel(*form, {.top = 312, .width = 489, .height = 2, .edge = ui::Edge::kSunken});
  app->NewLabel(*form, {.text = "Company Name ", .left = 100, .top = 330, .enabled = false});

  ui::Control* page = app->NewPanel(*form, {.top = 50, .width = 489, .height = 262});
  // Has no picture of its own; like the banner image it is drawn by the OnPaint handler set
  // further down.
  ui::Control* leftImage = app->NewImage(*page, {.width = 146, .height = 100});
  ui::Font arial;
  arial.face = "Arial";
  arial.height = 22;
  app->NewTextArea(*page, {.text = "Добро пожаловать в программу установки Demo", .left = 152, .top = 4,
                           .width = 326, .height = 50, .font = arial});
  app->NewTextArea(*page, {.text = "Лицензия:\r\nДлинный текст соглашения, который переносится по словам и "
                                   "прокручивается вертикально. Съешь же ещё этих мягких французских булок.",
                           .left = 152, .top = 56, .width = 326, .height = 60,
                           .scrolling = ui::Scrolling::kVerticalWrapped,
                           .background = ui::Colour::System(ui::kColourWindow)});
  // The long path has no break, so it runs past the 300 width and gives the unwrapped mode
  // something to scroll sideways.
  app->NewTextArea(*page, {.text = "Директория установки:\r\n    C:\\Program Files\\Очень длинное имя папки "
                                   "программы без переноса строк\r\n\r\nЯрлыки программы:",
                           .left = 16, .top = 120, .width = 300, .height = 60,
                           .scrolling = ui::Scrolling::kBothUnwrapped});
  ui::Control* folder = app->NewEdit(*page, {.text = "C:\\windows\\system32", .left = 16, .top = 186, .width = 300});
  ui::Control* browse = app->NewButton(*page, {.text = "Выбрать", .left = 324, .top = 185, .width = 81, .height = 24});
  ui::Control* accept = app->NewButton(*page, {.kind = ui::ButtonKind::kRadio, .text = "Принимаю", .left = 16, .top = 214});
  // Starts as the chosen answer, so Next has to start disabled to match.
  ui::Control* decline = app->NewButton(*page, {.kind = ui::ButtonKind::kRadio, .text = "Не принимаю", .left = 16,
                                                .top = 234, .checked = true});
  app->NewButton(*page, {.kind = ui::ButtonKind::kCheck, .text = "Пуск->Программы", .left = 160, .top = 214,
                         .checked = true});
  app->NewButton(*page, {.kind = ui::ButtonKind::kCheck, .text = "Рабочий стол", .left = 160, .top = 234});
  ui::Control* progress = app->NewPanel(*page, {.left = 320, .top = 214, .width = 158, .height = 18,
                                                .edge = ui::Edge::kSunken});
  ui::Control* statusLabel = app->NewLabel(*page, {.text = "Статус:", .left = 320, .top = 238, .width = 158,
                                                   .height = 14});
  progress->SetBrushColour(ui::Colour::Rgb(0, 0, 128));

  // The paint handlers hold this by reference, so it must live until Run returns.
  auto bitmap = app->LoadBitmapFile(WriteDemoBitmap(), 10, 10);
  bannerImage->OnPaint([&](ui::Canvas& canvas) { canvas.DrawBitmap(*bitmap, 10, 9, true); });
  // Draws the same bitmap with the last flag off and on, side by side, to compare the magenta
  // corner. Of the third copy, 146 - 120 = 26 of 40 columns fit.
  leftImage->OnPaint([&](ui::Canvas& canvas) {
    canvas.DrawBitmap(*bitmap, 4, 4, false);
    canvas.DrawBitmap(*bitmap, 50, 4, true);
    canvas.DrawBitmap(*bitmap, 120, 60, false);  // cut at the holder's edge
  });
  // Shared by both radio buttons. It looks only at the state of accept, so it gives the right
  // result whichever of the two was clicked.
  auto choice = [&] { next->SetEnabled(accept->Checked()); };
  accept->OnClick(choice);
  decline->OnClick(choice);
  next->SetEnabled(false);
  form->SetDefaultButton(next);
  form->SetCancelButton(cancel);
  next->OnClick([&] { statusLabel->SetText("Далее нажата"); });
  back->OnClick([] {});
  // Only asks the form to close; the question to the user is left to the OnClose handler.
  cancel->OnClick([&] { form->PostClose(); });
  // The dialog starts from whatever the edit box holds now, typed text included. If no folder is
  // chosen, the box keeps its text.
  browse->OnClick([&] {
    std::string chosen;
    if (app->BrowseForFolder({.title = "Выберите директорию для установки программы...", .owner = form,
                              .initialFolder = folder->Text()},
                             &chosen))
      folder->SetText(chosen);
  });
  form->OnClose([&] {
    const int answer = app->ShowMessageBox(form, "Выйти?", "Прервать инсталяцию", ui::kMbYesNo | ui::kMbIconInformation);
    // The oval has no button to close it, so a Yes here closes both windows. Any other answer
    // returns false and leaves both open.
    if (answer == ui::kIdYes) oval->PostClose();
    return answer == ui::kIdYes;
  });
  form->CentreOnScreen();
  form->SetTop(130);
  form->SetFixedSize();

  // Belongs to the oval and is switched on in its OnShow handler, so the bar starts to fill when
  // that window appears.
  ui::Timer* timer = app->NewTimer(*oval, 100);
  int step = 0;
  // A handler holds only a reference to the animation step.
  const auto tick = [&] {
    ++step;
    if (step <= 20) {
      // Multiplies before dividing: step 1 gives 7, step 10 gives 78 and step 20 the full 156.
      // Dividing first would stop at 140. The 156 by 16 area is the 158 by 18 panel less one unit
      // on each side.
      progress->DrawRectangle(0, 0, step * 156 / 20, 16);
      if (step == 10) {
        status->SetText("Извлечение файлов...");
        centre();
      }
    } else {
      // Reached on tick 21, about 2.1 seconds after the start. Stopping the timer here makes this
      // branch the end of the animation.
      timer->SetEnabled(false);
      status->SetText("Считывание данных...");
      centre();
      status->Repaint();
    }
  };
  timer->OnTick([&tick] { tick(); });
  oval->OnShow([&] { timer->SetEnabled(true); });
  // Handlers refer to locals of this function, such as step and tick, which stay alive because Run
  // is called from the same scope.
  const int code = app->Run();
  CoUninitialize();
  return code;
}
