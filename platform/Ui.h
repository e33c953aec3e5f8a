#pragma once
// The window and control layer. The program's three windows are built only
// through these interfaces, so that the wizard logic runs on Linux against
// the headless implementation (platform/Ui_headless.h) and on Windows against
// the Win32 one (platform/Ui_win.cpp).
//
// Ownership: the Application owns every window, control and timer it makes;
// the pointers it hands out stay valid until the Application is destroyed.
// Text is UTF-8. Positions, sizes and font heights are pixels at 96 DPI
// (100% display scale); a control's position is its top-left corner in its
// parent's client area. The layer lays each window out for its screen's DPI
// (see ScaleToDpi), so that the windows' own code never scales anything.
//
// Method names avoid the Win32 macro names (CreateWindow, MessageBox,
// LoadBitmap, DrawText, ...), so this header can be included after windows.h.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Callback.h"

namespace ui {

// A colour as the package writes it: either 0x00BBGGRR or a system colour
// index (GetSysColor). Resolve() turns it into 0x00BBGGRR.
struct Colour {
  uint32_t value = 0;   // 0x00BBGGRR, or the system colour index
  bool system = false;

  static constexpr Colour Rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return Colour{uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16, false};
  }
  static constexpr Colour System(int index) { return Colour{uint32_t(index) & 0xFF, true}; }
  // The package's colour value rule: non-negative is 0x00BBGGRR (the top
  // byte is dropped), negative names the system colour of its low byte.
  static constexpr Colour FromValue(int32_t value) {
    return value < 0 ? System(value & 0xFF) : Colour{uint32_t(value) & 0xFFFFFF, false};
  }
  bool operator==(const Colour&) const = default;
};

// The DPI that the windows' numbers are given at.
constexpr int kBaseDpi = 96;

// A length at 96 DPI as pixels at `dpi`: value x dpi / 96 rounded to the
// nearest, halves away from zero (as MulDiv rounds). Controls are scaled by
// their edges, not their sizes (left' = S(left), right' = S(left + width)),
// so that controls that meet at 96 DPI meet at every scale.
int ScaleToDpi(int value, int dpi);
// Pixels at `dpi` back at 96 DPI, rounded to the nearest (a place the system
// or the user chose).
int UnscaleFromDpi(int value, int dpi);
// The least length at 96 DPI that covers `value` pixels at `dpi` once scaled
// (a measured text: never cut by the rounding).
int UnscaleCovering(int value, int dpi);

// System colour indices used by the program (the Win32 COLOR_* values).
constexpr int kColourWindow = 5;       // COLOR_WINDOW
constexpr int kColourWindowText = 8;   // COLOR_WINDOWTEXT
constexpr int kColourWindowFrame = 6;  // COLOR_WINDOWFRAME
constexpr int kColourButtonFace = 15;  // COLOR_BTNFACE

// Gradient strip rule: strip i of n has each channel
// c1 + (i * (c2 - c1)) / n, the division truncating toward zero. Both colours
// are 0x00BBGGRR (system colours resolved first). n <= 0 gives `first`; an
// i outside 0..n-1 takes the colour of the nearest strip.
uint32_t GradientStripColour(uint32_t first, uint32_t second, int i, int n);

struct Font {
  // Made in one place (Ui.cpp): a font is declared in many places.
  Font();
  int height = 8;  // LOGFONT lfHeight: positive = character cell height in pixels, 0 = default
  std::string face = "MS Sans Serif";
  int charset = 1;  // DEFAULT_CHARSET
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool operator==(const Font&) const = default;
};

class Bitmap {
 public:
  virtual ~Bitmap() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The pixel at (0, 0), the top-left corner, as 0x00BBGGRR.
  virtual uint32_t TopLeftPixel() const = 0;
};

// Drawing onto a control while its paint handler runs.
class Canvas {
 public:
  virtual ~Canvas() = default;
  // Draws the bitmap with its top-left corner at (x, y), clipped to the
  // control. Transparent: pixels equal to the bitmap's top-left pixel are
  // left as they are.
  virtual void DrawBitmap(const Bitmap& bitmap, int x, int y, bool transparent) = 0;
};

enum class MouseAction { kPress, kRelease, kDoubleClick, kWheel };
enum class MouseButton { kNone, kLeft, kRight, kMiddle };

struct MouseEvent {
  MouseAction action = MouseAction::kPress;
  MouseButton button = MouseButton::kLeft;  // kNone for the wheel
  int x = 0;                                // client coordinates of the control
  int y = 0;
  int wheelDelta = 0;  // multiples of 120, positive away from the user
};

// One control or window. Every kind answers every method; a method that means
// nothing for a kind (checked state of a panel) keeps the value and does
// nothing else.
class Control {
 public:
  virtual ~Control() = default;

  // Own visibility flag: what was last set, independent of the parents.
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;

  // Caption of a window, button or label; contents of an edit. A label that
  // sizes itself resizes on every change.
  virtual void SetText(std::string_view text) = 0;
  virtual const std::string& Text() const = 0;

  // Check box and radio button. Checking a radio button clears the other
  // radio buttons of its group (the radio buttons with the same parent).
  // Setting the state never calls the click handler.
  virtual void SetChecked(bool checked) = 0;
  virtual bool Checked() const = 0;

  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual int Width() const = 0;   // outer size; for a window, the outer window size
  virtual int Height() const = 0;
  virtual void SetLeft(int left) = 0;
  virtual void SetTop(int top) = 0;
  virtual void SetSize(int width, int height) = 0;

  virtual void SetFont(const Font& font) = 0;
  virtual const Font& CurrentFont() const = 0;
  virtual void SetTextColour(Colour colour) = 0;
  virtual Colour TextColour() const = 0;
  virtual void SetBackgroundColour(Colour colour) = 0;
  virtual Colour BackgroundColour() const = 0;

  // Gradient panel: its two colours and direction (vertical = strips are
  // rows, colour 1 at the top; otherwise columns, colour 1 at the left).
  virtual void SetGradient(Colour first, Colour second, bool vertical) = 0;

  // Raises the control above its siblings.
  virtual void BringToFront() = 0;
  // Paints the control (and its children) now, not at the next idle moment.
  virtual void Repaint() = 0;

  // Immediate drawing on the control's surface (the progress bar): the brush
  // colour used by DrawRectangle, and a rectangle drawn as GDI Rectangle
  // draws it: a one-pixel black pen outline, the inside filled with the
  // brush, right and bottom exclusive. Nothing is erased first. The control
  // keeps what was drawn and draws it again when it is repainted.
  virtual void SetBrushColour(Colour colour) = 0;
  virtual void DrawRectangle(int left, int top, int right, int bottom) = 0;

  // Events. Setting a handler replaces the previous one.
  // Click: a user click on a button, check box or radio button (after the
  // state changed), or the default/cancel key that stands for the click.
  virtual void OnClick(platform::Callback<void()> handler) = 0;
  // Paint: an image holder is painted; draw on the canvas.
  virtual void OnPaint(platform::Callback<void(Canvas&)> handler) = 0;
  // Mouse press, release, double-click of any button, wheel; no movement.
  virtual void OnMouse(platform::Callback<void(const MouseEvent&)> handler) = 0;
};

// A top-level window.
class Window : public Control {
 public:
  // The client area size (Width()/Height() are the outer size).
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual void SetClientSize(int width, int height) = 0;
  // left = (screen width - outer width) / 2, top likewise, both rounded down.
  virtual void CentreOnScreen() = 0;

  // Visible, foreground and keyboard focus (the focus goes to the first
  // control that takes it, unless it is already inside the window).
  virtual void ShowInFront() = 0;
  // Visible and maximized (covers the screen's work area) at once.
  virtual void ShowMaximized() = 0;
  // Posts a close request (WM_CLOSE); the close handler runs later, from the
  // message loop.
  virtual void PostClose() = 0;

  // The outer size becomes both the minimum and the maximum tracking size,
  // and the sizing border does not react to the mouse.
  virtual void SetFixedSize() = 0;
  // Clips the window to the ellipse inscribed in the rectangle (window
  // coordinates, right and bottom exclusive: (4, 4)-(284, 80) is 280 x 76
  // pixels), redrawing at once. Nothing outside is drawn or takes the mouse.
  virtual void SetEllipticRegion(int left, int top, int right, int bottom) = 0;
  // Removes the Close command (SC_CLOSE) from the system menu.
  virtual void RemoveCloseCommand() = 0;

  // Enter clicks the default button and Escape the cancel button, while that
  // button is on screen and enabled (and, for Enter, unless the focus is on
  // another push button, which is then clicked, or in a multi-line text
  // area, which keeps Enter). The default button gets the default-button
  // look. Tab moves the focus through the controls in creation order. A
  // control that is hidden while it has the focus passes the focus on.
  virtual void SetDefaultButton(Control* button) = 0;
  virtual void SetCancelButton(Control* button) = 0;

  // Close request: return true to accept. Without a handler every close is
  // accepted. An accepted close of the main window ends Run(); of another
  // window, hides it (the object stays usable).
  virtual void OnClose(platform::Callback<bool()> handler) = 0;
  // The window became visible.
  virtual void OnShow(platform::Callback<void()> handler) = 0;
  // The window is being destroyed (the main window when the loop ends, the
  // others when the Application is destroyed).
  virtual void OnDestroy(platform::Callback<void()> handler) = 0;
};

class Timer {
 public:
  virtual ~Timer() = default;
  // Switching on (re)starts the interval; switching on a running timer
  // changes nothing.
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetInterval(int milliseconds) = 0;
  virtual int Interval() const = 0;
  virtual void OnTick(platform::Callback<void()> handler) = 0;
};

// ---- Creation arguments. A control takes over its parent's background
// colour, text colour and font when it is created; the arguments can then
// override them. Their texts are views: the control copies them, so they
// need to live only until the call that creates it returns.

enum class WindowFrame {
  kDialog,  // caption, system menu and close box, no minimise/maximise box
  kPopup,   // no caption, no border, no system menu (a plain pop-up)
};

struct WindowArgs {
  std::string_view caption{};
  int left = 0;
  int top = 0;
  // Client size under a standard caption and sizing border. A kPopup window
  // keeps the outer size that such a frame gives (so its client area is
  // larger by the caption and border sizes).
  int clientWidth = 100;
  int clientHeight = 100;
  WindowFrame frame = WindowFrame::kDialog;
  // A window starts visible or hidden; visible windows appear when Run()
  // starts the loop.
  bool visible = true;
  bool waitCursor = false;  // the hourglass over the whole window
  // The icon group's name, e.g. "MAINICON". Unlike the texts, the window
  // keeps this pointer: a literal.
  const char* iconResource = nullptr;
};

enum class Edge {
  kNone,
  kSunken,  // one-pixel sunken frame (SS_SUNKEN)
  kRaised,  // dialog frame
  kThin,    // one-pixel line in the window-frame colour (WS_BORDER)
};

struct PanelArgs {
  int left = 0;
  int top = 0;
  int width = 100;
  int height = 100;
  Edge edge = Edge::kNone;
  bool fillParent = false;  // covers the parent's client area, also after it resizes
  bool visible = true;
  std::optional<Colour> background{};  // default: the parent's
};

struct GradientArgs {
  int left = 0;
  int top = 0;
  int width = 100;
  int height = 100;
  Edge edge = Edge::kNone;
  bool fillParent = false;
  Colour first = Colour::Rgb(0, 0, 0);
  Colour second = Colour::Rgb(255, 255, 255);
  bool vertical = true;
};

struct LabelArgs {
  std::string_view text{};
  int left = 0;
  int top = 0;
  // 0: the label sizes itself to its text, and again on every SetText.
  int width = 0;
  int height = 0;
  bool transparent = false;  // the parent shows behind the letters
  bool visible = true;
  bool enabled = true;
  std::optional<Font> font{};
  std::optional<Colour> textColour{};
};

enum class Scrolling {
  kNone,                // word-wrapped, no scroll bars, no frame, parent background
  kVerticalWrapped,     // sunken edge, vertical scroll bar, words wrapped
  kBothUnwrapped,       // sunken edge, both scroll bars, no wrapping
};

struct TextAreaArgs {  // read-only multi-line text
  std::string_view text{};
  int left = 0;
  int top = 0;
  int width = 100;
  int height = 100;
  Scrolling scrolling = Scrolling::kNone;
  std::optional<Colour> background{};  // default: the parent's
  std::optional<Font> font{};
};

struct EditArgs {  // single-line, editable, sunken edge, system window colour
  std::string_view text{};
  int left = 0;
  int top = 0;
  int width = 100;
  int height = 22;
};

enum class ButtonKind { kPush, kCheck, kRadio };

struct ButtonArgs {
  ButtonKind kind = ButtonKind::kPush;
  std::string_view text{};
  int left = 0;
  int top = 0;
  // 0: check boxes and radio buttons size themselves to their text.
  int width = 0;
  int height = 0;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  std::optional<Font> font{};
};

struct ImageArgs {  // an area drawn only by its paint handler
  int left = 0;
  int top = 0;
  int width = 100;
  int height = 100;
};

struct FolderBrowserArgs {
  std::string_view title{};
  Window* owner = nullptr;
  // Preselected when not empty (BFFM_SETSELECTION); a folder that does not
  // exist leaves the dialog's own default.
  std::string initialFolder{};
};

// Message box styles and answers: the Win32 values.
constexpr uint32_t kMbOk = 0x0;
constexpr uint32_t kMbYesNo = 0x4;
constexpr uint32_t kMbIconError = 0x10;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconInformation = 0x40;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// The application object: the hidden application window that carries the
// program's single taskbar button (captioned with the title), the message
// loop, and the factory of windows and controls. Every window is owned by the
// application window and has no taskbar button of its own. The first window
// made is the main window.
class Application {
 public:
  virtual ~Application() = default;

  virtual Window* NewWindow(const WindowArgs& args) = 0;
  // Controls, in creation order (= tab order). `parent` is a window or a panel.
  virtual Control* NewPanel(Control& parent, const PanelArgs& args) = 0;
  virtual Control* NewGradientPanel(Control& parent, const GradientArgs& args) = 0;
  virtual Control* NewLabel(Control& parent, const LabelArgs& args) = 0;
  virtual Control* NewTextArea(Control& parent, const TextAreaArgs& args) = 0;
  virtual Control* NewEdit(Control& parent, const EditArgs& args) = 0;
  virtual Control* NewButton(Control& parent, const ButtonArgs& args) = 0;
  virtual Control* NewImage(Control& parent, const ImageArgs& args) = 0;
  // A timer owned by the window; it starts switched off.
  virtual Timer* NewTimer(Window& owner, int intervalMilliseconds) = 0;

  // Loads a BMP file. A file that is missing, empty or not a bitmap gives an
  // empty bitmap of the default size, without an error.
  virtual std::unique_ptr<Bitmap> LoadBitmapFile(const std::string& path, int defaultWidth,
                                                 int defaultHeight) = 0;

  // Shows the windows that are visible (and the taskbar button, when the
  // main window is one of them) and runs the message loop until the main
  // window closes; returns the exit code (SetExitCode, 0 by default).
  virtual int Run() = 0;
  virtual void SetExitCode(int code) = 0;
  // Handles every pending message, then returns.
  virtual void ProcessMessages() = 0;
  virtual void Sleep(int milliseconds) = 0;
  // Ends the process at once. The Win32 implementation does not return.
  virtual void ExitProcess(int code) = 0;

  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  // 0x00BBGGRR of a system colour (GetSysColor).
  virtual uint32_t SystemColour(int index) = 0;
  uint32_t Resolve(Colour colour) { return colour.system ? SystemColour(int(colour.value)) : colour.value; }

  // A modal message box (owner may be null); `style` is MB_* flags; returns
  // the IDOK/IDYES/IDNO... value.
  virtual int ShowMessageBox(Window* owner, std::string_view text, std::string_view caption,
                             uint32_t style) = 0;
  // The folder browser: centred on the screen, file-system folders only.
  // True and the chosen full path, or false when the user cancelled.
  virtual bool BrowseForFolder(const FolderBrowserArgs& args, std::string* chosen) = 0;
};

// The real program's application (platform/Ui_win.cpp; Win32 build only).
std::unique_ptr<Application> CreateDesktopApplication(const std::string& title);

}  // namespace ui
