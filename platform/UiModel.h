#pragma once
// The control model: the state of every window and control of the window
// layer, and the rules over it, written once for both backends. A control
// takes over its parent's font and colours when it is made; checking a radio
// button clears the other radio buttons of its parent; a label, check box or
// radio button made without a size sizes itself to its text, again on every
// change of text or font; a panel that fills its parent follows the parent's
// size; a user's click toggles a check box or selects a radio button before
// the click handler runs.
//
// A backend derives its controls from ControlModel and its application from
// ApplicationModel. It only pushes each change out (Push* below: the Win32
// backend to its window handle, the headless one to nothing or to its
// records) and answers what only it can measure: text extents, frame sizes,
// client areas, the screen. What a user or the system changes (typing into an
// edit box, moving or maximizing a window, clicking) it reports back through
// the rule methods (Click, UserTyped, PlacedBySystem, AllowClose).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Callback.h"
#include "platform/Ui.h"

namespace ui {

enum class ControlKind { kWindow, kPanel, kGradient, kLabel, kTextArea, kEdit, kButton, kImage };

class ApplicationModel;
class ControlModel;

// A font's height (LOGFONT lfHeight) in pixels at `dpi`. "MS Sans Serif", a
// raster font, is drawn no smaller than its 13-pixel cell at 96 DPI, so it is
// scaled from there; 0 (the default height) stays 0.
int ScaledFontHeight(const Font& font, int dpi);

struct TextSize {
  int width = 0;
  int height = 0;
};

// A control's rectangle in pixels at its window's DPI: a window's on the
// screen (outer), a control's in its parent's client area.
struct PixelRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// A rectangle drawn with DrawRectangle (right and bottom exclusive) and the
// resolved brush colour; kept so that a repaint draws it again.
struct DrawnRectangle {
  int left = 0, top = 0, right = 0, bottom = 0;
  uint32_t brush = 0;
  bool operator==(const DrawnRectangle&) const = default;
};

// The part of a control's state whose every field starts at zero (false,
// null, the first enumerator): the model's constructor value-initializes
// it, which clears it as one block instead of field by field. The fields are
// ControlModel's (see there).
struct ControlState {
  bool checked;
  int left, top, width, height;  // a window's outer rectangle on the screen
  int clientWidth, clientHeight;  // a window's client area

  // As created.
  ButtonKind buttonKind;  // kPush
  Edge edge;              // kNone
  Scrolling scrolling;    // kNone
  bool autoSize;
  bool transparent;
  bool fillParent;
  bool readOnly;
  bool multiLine;
  Colour gradientFirst, gradientSecond;

  // Window settings.
  WindowFrame frame;  // kDialog
  bool waitCursor;
  const char* icon;  // the icon group's resource name; null for none
  bool fixedSize;
  int fixedWidth, fixedHeight;
  bool maximized;
  bool closeCommandRemoved;
  bool hasRegion;
  int regionLeft, regionTop, regionRight, regionBottom;
  ControlModel* defaultButton;
  ControlModel* cancelButton;
};

class ControlModel : public Window, public ControlState {
 public:
  ControlModel(ApplicationModel& owner, ControlKind controlKind, ControlModel* parentControl);
  ControlModel(const ControlModel&) = delete;
  ControlModel& operator=(const ControlModel&) = delete;

  // ---- Control
  void SetVisible(bool value) override;
  bool Visible() const override { return visible; }
  void SetEnabled(bool value) override;
  bool Enabled() const override { return enabled; }
  void SetText(std::string_view value) override;
  const std::string& Text() const override { return text; }
  void SetChecked(bool value) override;
  bool Checked() const override { return checked; }
  // A window's client area; a control's own size (a backend whose controls
  // have frames answers for them).
  int ClientWidth() const override { return kind == ControlKind::kWindow ? clientWidth : width; }
  int ClientHeight() const override { return kind == ControlKind::kWindow ? clientHeight : height; }
  int Left() const override { return left; }
  int Top() const override { return top; }
  int Width() const override { return width; }
  int Height() const override { return height; }
  void SetLeft(int value) override;
  void SetTop(int value) override;
  void SetSize(int newWidth, int newHeight) override;
  void SetFont(const Font& value) override;
  const Font& CurrentFont() const override { return font; }
  void SetTextColour(Colour colour) override;
  Colour TextColour() const override { return textColour; }
  void SetBackgroundColour(Colour colour) override;
  Colour BackgroundColour() const override { return background; }
  void SetGradient(Colour first, Colour second, bool isVertical) override;
  void BringToFront() override;
  void SetBrushColour(Colour colour) override { brush = colour; }
  void DrawRectangle(int l, int t, int r, int b) override;
  void OnClick(platform::Callback<void()> handler) override { clickHandler = std::move(handler); }
  void OnPaint(platform::Callback<void(Canvas&)> handler) override { paintHandler = std::move(handler); }
  void OnMouse(platform::Callback<void(const MouseEvent&)> handler) override { mouseHandler = std::move(handler); }

  // ---- Window
  void SetClientSize(int newClientWidth, int newClientHeight) override;
  void CentreOnScreen() override;
  void ShowInFront() override;
  void ShowMaximized() override;
  void SetFixedSize() override;
  void SetEllipticRegion(int l, int t, int r, int b) override;
  void RemoveCloseCommand() override;
  void SetDefaultButton(Control* button) override;
  void SetCancelButton(Control* button) override { cancelButton = static_cast<ControlModel*>(button); }
  void OnClose(platform::Callback<bool()> handler) override { closeHandler = std::move(handler); }
  void OnShow(platform::Callback<void()> handler) override { showHandler = std::move(handler); }
  void OnDestroy(platform::Callback<void()> handler) override { destroyHandler = std::move(handler); }

  // ---- What the user or the system did, reported by the backend.
  // A click on a button, check box or radio button (or the key that stands
  // for it): a check box toggles, a radio button is selected, then the click
  // handler runs.
  void Click();
  // The close handler's answer to a close request (true without a handler).
  bool AllowClose();
  // An edit box's text as the user left it (nothing is pushed back).
  void UserTyped(const std::string& value) { text = value; }
  // A window moved or resized by the system or the user: the new outer
  // rectangle on the screen and the client size, in pixels at its DPI; the
  // children that fill it follow. What did not change keeps its 96-DPI
  // numbers (no drift from rounding there and back).
  void PlacedBySystem(const PixelRect& screen, int screenClientWidth, int screenClientHeight);
  // The window moved to a screen of another DPI: it takes the rectangle the
  // system suggests (pixels at the new DPI) and its controls the same
  // 96-DPI layout again, every place and font scaled anew.
  void ChangeDpi(int newDpi, const PixelRect& suggested);

  // ---- The scale: the one place where the 96-DPI numbers become pixels.
  // The control's window, and its DPI.
  const ControlModel* Root() const;
  int Dpi() const;
  int Scaled(int value) const { return ScaleToDpi(value, Dpi()); }
  // Where the control is in pixels (see PixelRect): edges scaled, a control
  // that fills its parent covers the parent's client area in pixels, a
  // framed window is the frame around its scaled client area, a control
  // sized to its text has its size scaled whole.
  PixelRect ScaledPlace() const;
  // A font's height in pixels at the control's DPI.
  int ScaledFontHeight(const Font& value) const { return ui::ScaledFontHeight(value, Dpi()); }
  // The client area in pixels at the control's DPI.
  virtual TextSize ScaledClientSize() const;

  // ---- The state. Backends and tests read it; the wizard sees only the
  // interfaces. The fields that start at zero are ControlState's (checked,
  // the place, how it was created, the window settings); these are the rest.
  ApplicationModel& app;
  const ControlKind kind;
  ControlModel* const parent;
  std::vector<ControlModel*> children;  // back to front: the last is in front

  bool visible = true;
  bool enabled = true;
  std::string text;
  int dpi = kBaseDpi;  // a window's DPI (its controls take it)
  Font font;
  Colour textColour = Colour::System(kColourWindowText);
  Colour background = Colour::System(kColourButtonFace);
  Colour brush = Colour::Rgb(255, 255, 255);
  bool vertical = true;  // a gradient's direction

  // Rectangles drawn with DrawRectangle, oldest first; one that covers the
  // last replaces it, so that a progress bar keeps one rectangle.
  std::vector<DrawnRectangle> drawn;

  platform::Callback<void()> clickHandler;
  platform::Callback<void(Canvas&)> paintHandler;
  platform::Callback<void(const MouseEvent&)> mouseHandler;
  platform::Callback<bool()> closeHandler;
  platform::Callback<void()> showHandler;
  platform::Callback<void()> destroyHandler;

  // Sizes a self-sizing control to its text in its font (and pushes it).
  void AutoSize();
  // Applies fillParent: the parent's client area.
  void FollowParent();

 protected:
  // ---- Pushes: each change of state, after it is made. A backend that
  // has nothing to show leaves them empty.
  virtual void PushVisible(bool /*wasVisible*/) {}
  virtual void PushEnabled() {}
  virtual void PushText() {}
  virtual void PushChecked() {}
  virtual void PushPlace() {}  // left, top, width, height
  virtual void PushFont() {}
  virtual void PushColours() {}  // text, background and gradient colours
  virtual void PushBroughtToFront() {}
  virtual void PushRectangle(const DrawnRectangle&) {}
  virtual void PushShownInFront() {}  // after the window was made visible
  virtual void PushMaximized(bool /*wasVisible*/) {}
  virtual void PushRegion() {}
  virtual void PushCloseCommandRemoved() {}
  virtual void PushDefaultButton() {}
  // A window at a new DPI: its outer rectangle, in pixels at that DPI.
  virtual void PushDpi(const PixelRect& /*suggested*/) {}

 private:
  void Move(int newLeft, int newTop, int newWidth, int newHeight);
};

// The application's half of the model: the factory of windows and controls,
// which turns the creation arguments into the state of a new control before
// the backend makes it real.
class ApplicationModel : public Application {
 public:
  ApplicationModel() = default;
  ApplicationModel(const ApplicationModel&) = delete;
  ApplicationModel& operator=(const ApplicationModel&) = delete;
  ~ApplicationModel() override;

  Window* NewWindow(const WindowArgs& args) override;
  Control* NewPanel(Control& parent, const PanelArgs& args) override;
  Control* NewGradientPanel(Control& parent, const GradientArgs& args) override;
  Control* NewLabel(Control& parent, const LabelArgs& args) override;
  Control* NewTextArea(Control& parent, const TextAreaArgs& args) override;
  Control* NewEdit(Control& parent, const EditArgs& args) override;
  Control* NewButton(Control& parent, const ButtonArgs& args) override;
  Control* NewImage(Control& parent, const ImageArgs& args) override;

  // ---- What only the backend can measure.
  // The outer size of a window whose client area under a standard caption
  // and sizing border is clientWidth x clientHeight, all in pixels at `dpi`.
  virtual TextSize FramedWindowSize(int clientWidth, int clientHeight, int dpi) = 0;
  // The extent of one line of text in the font drawn at `dpi`, at 96 DPI
  // (covering the pixels); an empty text has the font's line height.
  virtual TextSize MeasureText(const Font& font, const std::string& text, int dpi) = 0;
  // The box of a check box (the circle of a radio button) and the gap
  // before its text, at 96 DPI.
  virtual int ChoiceBoxSize() = 0;
  virtual int ChoiceGap() = 0;

  // The DPI that new windows start at (the system's).
  int dpi = kBaseDpi;

  // Every window and control, in creation order (= tab order); the first
  // window made is the main window. Owned here: deleted with the
  // application. (Plain pointers, like each control's `children`: one kind
  // of list in the programs.)
  std::vector<ControlModel*> controls;
  ControlModel* mainWindow = nullptr;

 protected:
  // A new control of the backend's own type, joined to its parent.
  virtual std::unique_ptr<ControlModel> MakeControl(ControlKind kind, ControlModel* parent) = 0;
  // Makes the control real from its state, once every field is set.
  virtual void Realize(ControlModel& control) = 0;

 private:
  ControlModel* Add(ControlKind kind, Control* parent);
};

}  // namespace ui
