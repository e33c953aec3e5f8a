#pragma once
// The window and control layer without windows, for tests on Linux: the
// shared control model (platform/UiModel.h), the same state and rules that
// the Win32 backend runs, with a backend that pushes nothing. What would
// reach the screen or the user is recorded (message boxes, folder browsers,
// posted close requests, drawing),
// and the test acts as a user would: it clicks controls that are on screen
// and enabled, presses Enter and Escape, lets posted close requests run, and
// fires timers and paint handlers.
//
// Destroy handlers run only when the main window closes, not when the
// HeadlessApplication is destroyed.
//
// Auto-sized text is measured with a fixed rule (TextWidth below), not with
// a real font; tests should compare positions computed from the controls'
// sizes, not fixed pixel values.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ui.h"
#include "platform/UiModel.h"

namespace platform {
class FileSystem;
}

namespace ui {

struct DrawCall {
  enum Kind { kRectangle, kBitmap } kind = kRectangle;
  // kRectangle: the rectangle (right/bottom exclusive) and the resolved brush.
  int left = 0, top = 0, right = 0, bottom = 0;
  uint32_t brush = 0;
  // kBitmap: what was drawn where.
  const Bitmap* bitmap = nullptr;
  int x = 0, y = 0;
  bool transparent = false;
};

class HeadlessApplication;

// One class for windows and every control kind on the shared control model;
// `kind` tells them apart. It pushes nothing: it records what reaches the
// screen (drawing, repaints) and plays what the system would do (show
// handlers, the foreground window, maximizing).
class HeadlessControl : public ControlModel {
 public:
  HeadlessControl(HeadlessApplication& app, ControlKind kind, HeadlessControl* parent);

  void Repaint() override;
  void PostClose() override;

  HeadlessApplication& owner;
  HeadlessControl* focus = nullptr;  // a window's control with the keyboard focus
  bool destroyed = false;
  std::vector<DrawCall> draws;
  int repaints = 0;

 protected:
  void PushVisible(bool wasVisible) override;
  void PushRectangle(const DrawnRectangle& rect) override;
  void PushBroughtToFront() override;
  void PushShownInFront() override;
  void PushMaximized(bool wasVisible) override;

 private:
  void RunShowHandlerIfAppearing(bool wasVisible);
};

class HeadlessTimer : public Timer {
 public:
  void SetEnabled(bool value) override { enabled = value; }
  bool Enabled() const override { return enabled; }
  void SetInterval(int milliseconds) override { interval = milliseconds; }
  int Interval() const override { return interval; }
  void OnTick(platform::Callback<void()> handler) override { tickHandler = std::move(handler); }

  HeadlessControl* owner = nullptr;
  bool enabled = false;
  int interval = 0;
  int ticks = 0;
  platform::Callback<void()> tickHandler;
};

class HeadlessBitmap : public Bitmap {
 public:
  int Width() const override { return width; }
  int Height() const override { return height; }
  uint32_t TopLeftPixel() const override { return topLeft; }

  std::string path;
  bool loaded = false;  // false: the empty bitmap of the default size
  int width = 0;
  int height = 0;
  uint32_t topLeft = 0;
};

// What a BMP file says about itself: size and top-left pixel. Handles the
// uncompressed 1-, 4-, 8-, 24- and 32-bit forms, bottom-up and top-down;
// false for anything that is not such a bitmap.
bool ReadBitmapInfo(std::string_view bytes, int* width, int* height, uint32_t* topLeft);

// Text measure of the headless layer: a character cell is the font height
// (13 when the height is 0) and each code point is half as wide, rounded up.
int TextWidth(const Font& font, std::string_view text);
int TextHeight(const Font& font);

struct MessageBoxCall {
  Window* owner;
  std::string text;
  std::string caption;
  uint32_t style;
  int answer;
};

struct FolderBrowserCall {
  FolderBrowserArgs args;
  std::optional<std::string> result;
};

class HeadlessApplication : public ApplicationModel {
 public:
  // Bitmaps are read through `files` (Windows paths) when given, otherwise
  // as POSIX paths.
  explicit HeadlessApplication(std::string title, platform::FileSystem* files = nullptr);
  ~HeadlessApplication() override;

  // Application
  Timer* NewTimer(Window& owner, int intervalMilliseconds) override;
  std::unique_ptr<Bitmap> LoadBitmapFile(const std::string& path, int defaultWidth,
                                         int defaultHeight) override;
  // Starts (see Start), then, until the main window has closed or nothing is
  // left to do: runs posted close requests, then ticks every switched-on
  // timer once. Gives up after 10000 rounds.
  int Run() override;
  void SetExitCode(int code) override { exitCode = code; }
  // Runs the posted close requests, as the real loop would.
  void ProcessMessages() override;
  void Sleep(int milliseconds) override { slept += milliseconds; }
  // Records the code and marks the program ended; returns (a test goes on).
  void ExitProcess(int code) override;
  int ScreenWidth() override { return screenWidth; }
  int ScreenHeight() override { return screenHeight; }
  uint32_t SystemColour(int index) override;
  int ShowMessageBox(Window* owner, std::string_view text, std::string_view caption,
                     uint32_t style) override;
  bool BrowseForFolder(const FolderBrowserArgs& args, std::string* chosen) override;

  // ApplicationModel: the fixed measures below.
  // A kDialog window's frame: the border on each side and the caption, scaled.
  TextSize FramedWindowSize(int clientWidth, int clientHeight, int windowDpi) override;
  // The text rule below, the same at every DPI.
  TextSize MeasureText(const Font& font, const std::string& text, int windowDpi) override;
  int ChoiceBoxSize() override { return 13; }
  int ChoiceGap() override { return 4; }

  // ---- What a test does.

  // Shows the windows that are visible (their show handlers run), as the
  // start of the message loop does. Run() calls it; idempotent.
  void Start();
  // A user click: only when the control and every parent up to its window
  // are visible and enabled (and the window shown). Check boxes toggle, radio
  // buttons become selected; then the click handler runs. False when the
  // click could not happen.
  bool Click(Control* control);
  // Keyboard focus (as Tab or a click would put it).
  void Focus(Control* control);
  // Enter/Escape in the window, by the default and cancel button rules.
  // True when a button was clicked.
  bool PressEnter(Window* window);
  bool PressEscape(Window* window);
  // Runs the close handlers of the posted requests in order (also those
  // posted meanwhile). Returns how many ran.
  int RunPostedCloses();
  // The user asks to close the window (close box): the close handler runs at once.
  void RequestClose(Window* window);
  // A timer tick: runs its handler when the timer is on.
  bool Tick(Timer* timer);
  // Runs the paint handler of the control (canvas draws are recorded in its
  // `draws`); false when it has none or is not on screen.
  bool Paint(Control* control);
  // Delivers a mouse event to the control's handler, when it is on screen.
  bool Mouse(Control* control, const MouseEvent& event);
  // Visible itself and every parent visible (and the window shown).
  static bool OnScreen(const Control* control);
  // The colours of the n strips of a gradient panel (n = client height when
  // vertical, else width), system colours resolved by the table.
  std::vector<uint32_t> GradientStrips(const Control* control);
  // The first control (creation order) whose text is exactly `text`.
  HeadlessControl* Find(std::string_view text);
  static HeadlessControl* Of(Control* control) { return static_cast<HeadlessControl*>(control); }

  std::string title;
  platform::FileSystem* files;
  // The screen at 96 DPI (pixels at the DPI are these scaled).
  int screenWidth = 1024;
  int screenHeight = 768;
  // Outer frame of a kDialog window: border on each side and caption.
  int frameWidth = 4;
  int captionHeight = 19;
  // GetSysColor values (Windows' classic scheme); tests may change entries.
  uint32_t systemColours[31];

  std::deque<int> messageAnswers;  // scripted answers, in order
  std::vector<MessageBoxCall> messageBoxes;
  // Scripted folder-browser results in order; nullopt (or none left) = cancel.
  std::deque<std::optional<std::string>> folderResults;
  std::vector<FolderBrowserCall> folderBrowsers;

  std::vector<HeadlessControl*> posted;  // close requests not yet run
  HeadlessControl* foreground = nullptr;
  bool started = false;
  bool ended = false;  // the main window closed, or ExitProcess
  std::optional<int> exitProcessCode;
  int exitCode = 0;
  int slept = 0;
  int messagePumps = 0;

  std::vector<std::unique_ptr<HeadlessTimer>> timers;

 protected:
  std::unique_ptr<ControlModel> MakeControl(ControlKind kind, ControlModel* parent) override;
  void Realize(ControlModel&) override {}

 private:
  void CloseAccepted(HeadlessControl* window);
};

}  // namespace ui
