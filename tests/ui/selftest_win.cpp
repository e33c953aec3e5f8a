// Checks of the Win32 window layer that need real windows: run under Wine
// (or Windows) in a display; prints one line per check and exits with the
// number of failures. Keys are posted as a user's would be and pass through
// the layer's own message handling (ProcessMessages).
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "platform/Ui.h"
#include "platform/Text_win.h"
#include "tests/support/Bitmap.h"

namespace {

// Raised by Check and returned by main as the process exit code, so zero means that each check
// passed.
int failures = 0;

// A failed check is printed and counted but does not stop the run. Later checks then work on
// whatever state the failed step left behind, so the first FAIL line is the one to look at first.
void Check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

// The window's own pixel at client (x, y), as painted now.
uint32_t Pixel(HWND hwnd, int x, int y) {
  // GetPixel answers in COLORREF order, 0x00BBGGRR: blue reads as 0xFF0000 and navy as 0x800000. A
  // pixel outside the visible part of the window gives CLR_INVALID (0xFFFFFFFF), so the window
  // must be on screen and uncovered when this is called.
  HDC dc = GetDC(hwnd);
  const COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return colour;
}

// Carries the wanted text into MatchText and the result back out, through the one LPARAM that the
// enumeration passes on. `found` stays null when nothing matches.
struct Search {
  std::wstring text;
  HWND found;
};

// Returning FALSE ends the enumeration, so the first match wins. The comparison is of the whole
// text, cut by the buffer to 255 characters; a longer wanted text could not match.
BOOL CALLBACK MatchText(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  wchar_t buffer[256];
  GetWindowTextW(hwnd, buffer, 256);
  if (search->text != buffer) return TRUE;
  search->found = hwnd;
  return FALSE;
}

// EnumChildWindows goes down through all levels, so a control on a panel is found from its
// top-level window, and from the desktop window too. Controls are looked up by their current text:
// after a SetText the old text finds nothing and the result is null.
HWND FindChild(HWND parent, const char* text) {
  Search search{platform::Wide(text), nullptr};
  EnumChildWindows(parent, MatchText, LPARAM(&search));
  return search.found;
}

// The messages are posted, so nothing happens until the caller runs ProcessMessages. Focus is set
// first because the key rules under test depend on it. The last argument of the key-up message
// holds a repeat count of 1 plus bits 30 and 31, which mark a key that was down and is now
// released.
void PressKey(HWND focus, WPARAM key) {
  SetFocus(focus);
  PostMessageW(focus, WM_KEYDOWN, key, 1);
  PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
}

// Puts a small 24-bit bitmap in the user's temporary folder and returns its path in the narrow
// form that LoadBitmapFile takes.
std::string WriteBitmap(const char* name, uint32_t corner, uint32_t rest) {
  // 4 x 4; the top-left pixel is `corner`.
  const std::string file =
      testing_support::Bmp24(4, 4, [&](int x, int y) { return x == 0 && y == 0 ? corner : rest; });
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  // GetTempPathW ends its result with a backslash, so the name can be joined on directly.
  const std::wstring path = std::wstring(folder) + platform::Wide(name);
  // CREATE_ALWAYS replaces a file left by an earlier run. The share mode of 0 keeps others out
  // until CloseHandle, which therefore has to come before the path is handed to a loader.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(handle, file.data(), DWORD(file.size()), &written, nullptr);
  CloseHandle(handle);
  return platform::Narrow(path.c_str());
}

}  // namespace

// Builds the windows and handlers first, then enters the layer's own loop; the checks run inside
// that loop, from a timer tick, because they need windows that are really shown. Only the exit
// code and the tick count are checked after Run has returned.
int main() {
  CoInitialize(nullptr);
  auto app = ui::CreateDesktopApplication("Setup");
  ui::Window* main = app->NewWindow({.caption = "main", .clientWidth = 280, .clientHeight = 59,
                                     .frame = ui::WindowFrame::kPopup});
  ui::Window* form = app->NewWindow({.caption = "form", .left = 10, .top = 10, .clientWidth = 489,
                                     .clientHeight = 359});
  ui::Control* page = app->NewPanel(*form, {.top = 100, .width = 489, .height = 212});
  // The two radio buttons share the page as parent and so form one group. `decline` starts
  // checked, which lets one click on `accept` show both the setting and the clearing.
  ui::Control* accept = app->NewButton(*page, {.kind = ui::ButtonKind::kRadio, .text = "Принимаю", .left = 16, .top = 110});
  ui::Control* decline = app->NewButton(*page, {.kind = ui::ButtonKind::kRadio, .text = "Не принимаю", .left = 16,
                                                .top = 130, .checked = true});
  ui::Control* check = app->NewButton(*page, {.kind = ui::ButtonKind::kCheck, .text = "Рабочий стол", .left = 200, .top = 110});
  ui::Control* label = app->NewLabel(*page, {.text = "A & B", .left = 200, .top = 140});
  ui::Control* edit = app->NewEdit(*page, {.text = "C:\\Program Files", .left = 16, .top = 160, .width = 300});
  ui::Control* area = app->NewTextArea(*page, {.text = "line 1\r\nline 2", .left = 16, .top = 20, .width = 200,
                                               .height = 60, .scrolling = ui::Scrolling::kVerticalWrapped});
  // Position and size are repeated as numbers in the DPI checks further down, as are those of the
  // page. Changing them here means working out those expected edges again.
  ui::Control* next = app->NewButton(*form, {.text = "Далее ->", .left = 400, .top = 326, .width = 81, .height = 24});
  ui::Control* cancel = app->NewButton(*form, {.text = "Отмена", .left = 8, .top = 326, .width = 81, .height = 24});
  ui::Control* other = app->NewButton(*form, {.text = "<- Назад", .left = 312, .top = 326, .width = 81, .height = 24});
  // With a height of 50 and no edge there are 50 strips, one for each row, so the y of a pixel is
  // its strip number.
  ui::Control* gradient = app->NewGradientPanel(*form, {.left = 240, .top = 16, .width = 100, .height = 50,
                                                        .first = ui::Colour::Rgb(0, 0, 0),
                                                        .second = ui::Colour::Rgb(255, 255, 255)});
  // Larger than the 4 x 4 bitmap drawn into it, which leaves plain background to sample at (10,
  // 10).
  ui::Control* image = app->NewImage(*form, {.left = 360, .top = 16, .width = 20, .height = 20});
  ui::Control* progress = app->NewPanel(*form, {.left = 360, .top = 60, .width = 100, .height = 18,
                                                .edge = ui::Edge::kSunken});
  ui::Window* ground = app->NewWindow({.caption = "ground", .clientWidth = 414, .clientHeight = 270,
                                       .frame = ui::WindowFrame::kPopup, .visible = false});
  // Both colours are the same blue, so each strip has one known value and the later pixel check on
  // the transparent label does not depend on which row it samples.
  ui::Control* backdrop = app->NewGradientPanel(*ground, {.edge = ui::Edge::kThin, .fillParent = true,
                                                          .first = ui::Colour::Rgb(0, 0, 255),
                                                          .second = ui::Colour::Rgb(0, 0, 255)});
  ui::Control* title = app->NewLabel(*backdrop, {.text = "Label1", .left = 8, .top = 8, .transparent = true,
                                                 .textColour = ui::Colour::Rgb(255, 255, 255)});
  int presses = 0, closes = 0;
  // Counts left presses only. The button-up message posted along with the press must not raise the
  // count.
  title->OnMouse([&](const ui::MouseEvent& e) {
    if (e.action == ui::MouseAction::kPress && e.button == ui::MouseButton::kLeft) ++presses;
  });
  ground->RemoveCloseCommand();
  // Returning false refuses the close. The counter separates a close that was asked about and
  // refused from one that never arrived.
  ground->OnClose([&] {
    ++closes;
    return false;
  });
  main->SetEllipticRegion(4, 4, 284, 80);
  form->SetDefaultButton(next);
  form->SetCancelButton(cancel);
  form->SetFixedSize();

  // The default size 9 x 9 differs from the file's 4 x 4, so a width of 4 can only come from the
  // file. Both colours read the same with red and blue swapped.
  auto keyed = app->LoadBitmapFile(WriteBitmap("ui_selftest.bmp", 0xFF00FF, 0x00FF00), 9, 9);
  auto missing = app->LoadBitmapFile("C:\\no\\such.bmp", 60, 48);
  image->SetBackgroundColour(ui::Colour::Rgb(0, 0, 255));
  // The bitmap is captured by reference and used at each repaint. `keyed` is a local of main and
  // so outlives the loop in which the painting happens.
  image->OnPaint([&](ui::Canvas& canvas) { canvas.DrawBitmap(*keyed, 0, 0, true); });

  // Handlers append a name and a space, so a double click or a second button shows up as a longer
  // string. It has to be cleared before each key press that is checked.
  std::string clicked;
  int acceptClicks = 0;
  next->OnClick([&] { clicked += "next "; });
  cancel->OnClick([&] { clicked += "cancel "; });
  other->OnClick([&] { clicked += "other "; });
  accept->OnClick([&] { ++acceptClicks; });

  ui::Timer* timer = app->NewTimer(*main, 50);
  int step = 0;
  // The checks run from the first tick; a handler holds only a reference to them.
  const auto tick = [&] {
    // Must come first: the body sleeps for 200 ms and pumps messages several times, while the
    // timer's period is 50 ms. Left running, it could tick again inside the checks and start them
    // a second time.
    timer->SetEnabled(false);
    ++step;
    // Two parent steps lead from the radio button to the page and on to the form. A further panel
    // between them would need another step.
    HWND formWindow = GetParent(GetParent(FindChild(GetDesktopWindow(), "Принимаю")));
    form->ShowInFront();
    app->ProcessMessages();
    // The pause between the two pumps gives messages that arrive late after the window is shown a
    // chance to be handled before anything is measured.
    Sleep(200);
    app->ProcessMessages();

    Check(keyed->Width() == 4 && keyed->Height() == 4, "bitmap keeps its own size");
    Check(keyed->TopLeftPixel() == 0xFF00FF, "bitmap top-left pixel");
    Check(missing->Width() == 60 && missing->Height() == 48, "missing bitmap: empty of the default size");
    Check(decline->Checked() && !accept->Checked(), "radio selected at creation");
    // BM_CLICK is sent, so the button has gone through its press and release before the call
    // returns.
    SendMessageW(FindChild(formWindow, "Принимаю"), BM_CLICK, 0, 0);
    app->ProcessMessages();
    Check(accept->Checked() && !decline->Checked(), "clicking a radio clears the other of the group");
    Check(acceptClicks == 1, "radio click handler ran once");
    SendMessageW(FindChild(formWindow, "Рабочий стол"), BM_CLICK, 0, 0);
    Check(check->Checked(), "check box checks itself on click");
    Check(label->Width() > 0 && label->Height() > 0, "label sizes itself");
    const int before = label->Width();
    label->SetText("A much longer label text");
    Check(label->Width() > before, "label resizes with its text");
    Check(edit->Text() == "C:\\Program Files", "edit text round trip");
    // From here on the edit box is looked up by this text. A change to it must be made in the
    // FindChild calls below as well.
    edit->SetText("D:\\Игры");
    Check(edit->Text() == "D:\\Игры", "Cyrillic text round trip");
    Check(edit->Height() == 22, "edit box 22 high");

    // The focus is put on a child of the page just before the page is hidden. Without the layer
    // moving it, keys would go on to a window that the user cannot see.
    SetFocus(FindChild(formWindow, "Рабочий стол"));
    page->Hide();
    Check(check->Visible(), "child keeps its own visibility flag under a hidden parent");
    Check(GetFocus() && IsWindowVisible(GetFocus()), "focus leaves a control that is hidden");
    page->Show();

    clicked.clear();
    PressKey(edit->Enabled() ? FindChild(formWindow, "D:\\Игры") : nullptr, VK_RETURN);
    app->ProcessMessages();
    Check(clicked == "next ", "Enter in an edit box clicks the default button");
    clicked.clear();
    PressKey(FindChild(formWindow, "<- Назад"), VK_RETURN);
    app->ProcessMessages();
    Check(clicked == "other ", "Enter on a focused push button clicks that button");
    clicked.clear();
    next->SetEnabled(false);
    PressKey(FindChild(formWindow, "D:\\Игры"), VK_RETURN);
    app->ProcessMessages();
    Check(clicked.empty(), "Enter does nothing while the default button is disabled");
    // Enabled again before it is hidden, so that the next check tests the hidden state alone.
    next->SetEnabled(true);
    next->Hide();
    PressKey(FindChild(formWindow, "D:\\Игры"), VK_RETURN);
    app->ProcessMessages();
    Check(clicked.empty(), "Enter does nothing while the default button is hidden");
    next->Show();
    PressKey(FindChild(formWindow, "D:\\Игры"), VK_ESCAPE);
    app->ProcessMessages();
    Check(clicked == "cancel ", "Escape clicks the cancel button");
    clicked.clear();
    PressKey(FindChild(formWindow, "line 1\r\nline 2"), VK_ESCAPE);
    app->ProcessMessages();
    Check(clicked == "cancel ", "Escape in a multi-line text area clicks the cancel button");
    clicked.clear();
    PressKey(FindChild(formWindow, "line 1\r\nline 2"), VK_RETURN);
    app->ProcessMessages();
    Check(clicked.empty(), "Enter in a multi-line text area clicks nothing");
    HWND areaWindow = FindChild(formWindow, "line 1\r\nline 2");
    PressKey(areaWindow, VK_TAB);
    app->ProcessMessages();
    Check(GetFocus() != areaWindow, "Tab leaves a multi-line text area");
    clicked.clear();
    // The form's owner must be visible, carry the application's title and have no owner itself;
    // the last part shows that it is the top of the chain.
    HWND owner = GetWindow(formWindow, GW_OWNER);
    wchar_t ownerTitle[32] = {};
    GetWindowTextW(owner, ownerTitle, 32);
    Check(owner && IsWindowVisible(owner) && std::wstring(ownerTitle) == L"Setup" && !GetWindow(owner, GW_OWNER),
          "windows are owned by the visible application window \"Setup\" (the one taskbar button)");
    // `cancel` stays hidden from here on, so no later step can count on Escape.
    cancel->Hide();
    PressKey(FindChild(formWindow, "D:\\Игры"), VK_ESCAPE);
    app->ProcessMessages();
    Check(clicked.empty(), "Escape does nothing while the cancel button is hidden");
    (void)area;

    MINMAXINFO info = {};
    // The message is sent by hand with a zeroed structure, so the limits compared below are those
    // that the window's own handling filled in.
    SendMessageW(formWindow, WM_GETMINMAXINFO, 0, LPARAM(&info));
    Check(info.ptMinTrackSize.x == form->Width() && info.ptMaxTrackSize.y == form->Height(),
          "fixed size: min = max = outer size");
    RECT r;
    GetWindowRect(formWindow, &r);
    // The right and bottom of a window rectangle lie just outside it, so one is taken off each to
    // hit the last pixel of the corner. The point is in screen coordinates, as WM_NCHITTEST
    // expects.
    const LRESULT hit = SendMessageW(formWindow, WM_NCHITTEST, 0, MAKELPARAM(r.right - 1, r.bottom - 1));
    Check(hit == HTBORDER, "sizing corner answers as a plain border");
    Check(form->ClientWidth() == 489 && form->ClientHeight() == 359, "client size");

    gradient->Repaint();
    HWND gradientWindow = WindowFromPoint(POINT{r.left + 1, r.top + 1});
    (void)gradientWindow;
    // The brush has to be set before the drawing call that uses it. The rectangle is 50 x 16, so
    // (10, 8) lies inside it and (10, 0) on its outline.
    progress->SetBrushColour(ui::Colour::Rgb(0, 0, 128));
    progress->DrawRectangle(0, 0, 50, 16);
    image->Repaint();
    form->Repaint();
    app->ProcessMessages();
    // Find the three own-class children by position.
    HWND formClient = formWindow;
    // The point is in the form's client coordinates: 5 right and 25 down inside the panel at (240,
    // 16). ChildWindowFromPoint looks at direct children only, which these three controls are.
    POINT gp = {240 + 5, 16 + 25};
    HWND g = ChildWindowFromPoint(formClient, gp);
    Check(Pixel(g, 5, 0) == 0x000000, "gradient: strip 0 is colour 1");
    // Strip 25 of 50 is 255*25/50 = 127.5, cut to 127 in each channel, and strip 49 is 249.9, cut
    // to 249. Black and white are the same in both byte orders.
    Check(Pixel(g, 5, 25) == ui::GradientStripColour(0, 0xFFFFFF, 25, 50), "gradient: strip 25 by the rule");
    Check(Pixel(g, 5, 49) == ui::GradientStripColour(0, 0xFFFFFF, 49, 50), "gradient: last strip short of colour 2");
    HWND im = ChildWindowFromPoint(formClient, POINT{365, 21});
    // The key pixel is skipped, so the holder's blue shows through; in COLORREF order that is
    // 0xFF0000.
    Check(Pixel(im, 0, 0) == 0xFF0000, "transparent bitmap: key pixel leaves the background");
    Check(Pixel(im, 1, 1) == 0x00FF00, "transparent bitmap: other pixels drawn");
    Check(Pixel(im, 10, 10) == 0xFF0000, "image holder background outside the bitmap");
    HWND pr = ChildWindowFromPoint(formClient, POINT{365, 65});
    Check(Pixel(pr, 10, 8) == 0x800000, "progress rectangle filled with the brush");
    Check(Pixel(pr, 10, 0) == 0x000000, "progress rectangle outlined by the pen");

    ground->ShowMaximized();
    app->ProcessMessages();
    HWND groundWindow = GetAncestor(GetParent(FindChild(GetDesktopWindow(), "Label1")), GA_ROOT);
    Check(ground->Visible() && IsZoomed(groundWindow), "popup shown maximized");
    Check(backdrop->Width() == ground->ClientWidth() && backdrop->Height() == ground->ClientHeight(),
          "filling panel follows the maximized window");
    // FALSE asks for the window's own copy of the menu, the one that RemoveCloseCommand changed.
    // GetMenuState answers -1 for a command that is not in the menu.
    HMENU menu = GetSystemMenu(groundWindow, FALSE);
    Check(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) == UINT(-1), "Close removed from the system menu");
    ground->PostClose();
    app->ProcessMessages();
    Check(closes == 1 && ground->Visible(), "refused close keeps the window");
    HWND titleWindow = FindChild(groundWindow, "Label1");
    PostMessageW(titleWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(titleWindow, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    app->ProcessMessages();
    Check(presses == 1, "mouse press on a label reaches its handler");
    // The form was shown earlier and may cover the ground window. Covered pixels cannot be read,
    // so the ground is brought forward and painted before the sampling.
    ground->ShowInFront();
    backdrop->Repaint();
    app->ProcessMessages();
    Check(Pixel(titleWindow, title->Width() - 1, 0) == 0xFF0000, "transparent label shows the gradient behind it");
    RECT box;
    HWND mainWindow = GetAncestor(FindChild(GetDesktopWindow(), "Label1"), GA_ROOT);
    (void)mainWindow;
    // GetWindowRgn copies into a region that must already exist, hence the empty one made here.
    // The copy belongs to the caller and is deleted once its box has been read. The box is
    // relative to the window's own top-left corner, not to the screen.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const int regionKind = GetWindowRgn(FindWindowW(nullptr, L"main"), region);
    GetRgnBox(region, &box);
    DeleteObject(region);
    Check(regionKind != ERROR && box.left == 4 && box.top == 4 && box.right == 284 && box.bottom == 80,
          "elliptic region's box");

    // The form moved to a screen at 144 DPI: its controls laid out again at
    // 150% by their edges, its fonts grown, the window at the suggested
    // rectangle; back at 96 DPI everything is where it was.
    RECT at96;
    // Kept for the way back: the second DPI message suggests exactly this rectangle.
    GetWindowRect(formWindow, &at96);
    const RECT suggested = {at96.left, at96.top, at96.left + 760, at96.top + 590};
    HWND nextWindow = FindChild(formWindow, "Далее ->");
    HWND pageWindow = GetParent(FindChild(formWindow, "Принимаю"));
    // Turns the control's screen rectangle into the form's client coordinates by mapping its two
    // corners, which a RECT holds as two consecutive points.
    const auto placeIn = [&](HWND control) {
      RECT place;
      GetWindowRect(control, &place);
      MapWindowPoints(nullptr, formWindow, reinterpret_cast<POINT*>(&place), 2);
      return place;
    };
    // The structure starts zeroed, so a control that reports no font gives 0 and fails the check
    // instead of passing on leftover data.
    const auto fontHeight = [](HWND control) {
      LOGFONTW logfont = {};
      GetObjectW(HFONT(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof logfont, &logfont);
      return int(logfont.lfHeight);
    };
    constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED
    // The low and high words carry the two DPI values and the pointer carries the suggested
    // rectangle, as the system would send them. 144/96 gives the factor 1.5.
    SendMessageW(formWindow, kDpiChanged, MAKEWPARAM(144, 144), LPARAM(&suggested));
    app->ProcessMessages();
    RECT placed;
    GetWindowRect(formWindow, &placed);
    Check(EqualRect(&placed, &suggested), "DPI change: the window takes the suggested rectangle");
    // Edges are scaled, not sizes: the right edge 400 + 81 = 481 becomes 721.5 and rounds to 722,
    // so the width is 722 - 600 = 122. Controls that share an edge therefore still meet after
    // scaling.
    const RECT button = placeIn(nextWindow);
    Check(button.left == 600 && button.top == 489 && button.right == 722 && button.bottom == 525,
          "DPI change: a button at its edges x 1.5 (400, 326, 81 x 24 -> 600, 489, 122 x 36)");
    const RECT panel = placeIn(pageWindow);
    Check(panel.left == 0 && panel.top == 150 && panel.right == 734 && panel.bottom == 468,
          "DPI change: a panel at its edges x 1.5 (its bottom meets the button row as before)");
    Check(fontHeight(nextWindow) == 20, "DPI change: the font at 150% (13 -> 20 pixels)");
    Check(form->ClientWidth() == 489 && next->Left() == 400 && next->Width() == 81,
          "DPI change: the window's code keeps its 96-DPI numbers");
    // The exact old numbers are expected, so the layout must not be worked out from the already
    // rounded 150% positions: 722 / 1.5 is no longer 481.
    SendMessageW(formWindow, kDpiChanged, MAKEWPARAM(96, 96), LPARAM(&at96));
    app->ProcessMessages();
    const RECT back = placeIn(nextWindow);
    Check(back.left == 400 && back.top == 326 && back.right == 481 && back.bottom == 350 &&
              fontHeight(nextWindow) == 13,
          "DPI change back to 96: the button and its font as before");

    form->PostClose();
    app->ProcessMessages();
    Check(!form->Visible(), "accepted close of a secondary window hides it");
    // Only posted here; the loop handles it after this tick has returned, and Run then ends.
    main->PostClose();
  };
  timer->OnTick([&tick] { tick(); });
  // The timer stays off until the main window appears, so the checks cannot start before then.
  main->OnShow([&] { timer->SetEnabled(true); });
  // A value other than zero, so that a Run which ignored SetExitCode and returned a plain 0 would
  // be caught.
  app->SetExitCode(7);
  const int code = app->Run();
  Check(code == 7, "Run returns the exit code when the main window closes");
  Check(step == 1, "timer ran once");
  CoUninitialize();
  std::printf("%d failures\n", failures);
  return failures;
}
