// The window and control layer over Win32 (wide functions only).
//
// Every window and control is one Win32Control holding one HWND. Windows,
// panels, gradient panels, labels and image holders are windows of our own
// class, painted here; edit boxes, text areas and buttons are the system's
// EDIT and BUTTON controls, subclassed so that their mouse messages reach the
// same handlers. One thunk (ControlProc) dispatches every message of every
// window to its Win32Control.
//
// Keyboard: the loop passes each message through IsDialogMessageW of its
// top-level window, which moves the focus with Tab (WS_TABSTOP, and
// WS_EX_CONTROLPARENT on windows and panels) and turns Enter and Escape into
// WM_COMMAND: Enter asks DM_GETDEFID and then clicks the default button (or
// sends IDOK), Escape sends IDCANCEL. A focused push button takes Enter
// itself; a multi-line edit keeps it (DLGC_WANTALLKEYS).
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Ui.h"
#include "platform/Text_win.h"

namespace ui {
namespace {

using platform::Narrow;
using platform::Wide;

const wchar_t kApplicationClass[] = L"TolqApplication";
const wchar_t kWindowClass[] = L"TolqWindow";
const wchar_t kControlClass[] = L"TolqControl";

enum class Kind { kWindow, kPanel, kGradient, kLabel, kTextArea, kEdit, kButton, kImage };

class Win32Application;

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

struct Rect4 {
  int left, top, right, bottom;
};

class Win32Bitmap : public Bitmap {
 public:
  ~Win32Bitmap() override {
    if (handle) DeleteObject(handle);
  }
  int Width() const override { return width; }
  int Height() const override { return height; }
  uint32_t TopLeftPixel() const override { return topLeft; }

  HBITMAP handle = nullptr;  // null: an empty bitmap, drawn as nothing
  int width = 0;
  int height = 0;
  uint32_t topLeft = 0;
};

class Win32Control : public Window {
 public:
  Win32Control(Win32Application& owner, Kind controlKind, Win32Control* parentControl);

  // Control
  void SetVisible(bool visible) override;
  bool Visible() const override { return visible_; }
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return enabled_; }
  void SetText(const std::string& text) override;
  std::string Text() const override;
  void SetChecked(bool checked) override;
  bool Checked() const override;
  int Left() const override;
  int Top() const override;
  int Width() const override;
  int Height() const override;
  void SetLeft(int left) override;
  void SetTop(int top) override;
  void SetSize(int width, int height) override;
  void SetFont(const Font& font) override;
  Font CurrentFont() const override { return font_; }
  void SetTextColour(Colour colour) override;
  Colour TextColour() const override { return textColour_; }
  void SetBackgroundColour(Colour colour) override;
  Colour BackgroundColour() const override { return background_; }
  void SetGradient(Colour first, Colour second, bool vertical) override;
  void BringToFront() override;
  void Repaint() override;
  void SetBrushColour(Colour colour) override { brush_ = colour; }
  void DrawRectangle(int left, int top, int right, int bottom) override;
  void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
  void OnPaint(std::function<void(Canvas&)> handler) override { paint_ = std::move(handler); }
  void OnMouse(std::function<void(const MouseEvent&)> handler) override { mouse_ = std::move(handler); }

  // Window
  int ClientWidth() const override;
  int ClientHeight() const override;
  void SetClientSize(int width, int height) override;
  void CentreOnScreen() override;
  void ShowInFront() override;
  void ShowMaximized() override;
  void PostClose() override { PostMessageW(hwnd, WM_CLOSE, 0, 0); }
  void SetFixedSize() override;
  void SetEllipticRegion(int left, int top, int right, int bottom) override;
  void RemoveCloseCommand() override { DeleteMenu(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND); }
  void SetDefaultButton(Control* button) override;
  void SetCancelButton(Control* button) override { cancelButton_ = static_cast<Win32Control*>(button); }
  void OnClose(std::function<bool()> handler) override { close_ = std::move(handler); }
  void OnShow(std::function<void()> handler) override { show_ = std::move(handler); }
  void OnDestroy(std::function<void()> handler) override { destroy_ = std::move(handler); }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool HasMouseHandler() const { return bool(mouse_); }
  // Shows a window whose flag says visible, when the loop starts.
  void Appear();
  void Destroy();

  Win32Application& app;
  Kind kind;
  Win32Control* parent;
  HWND hwnd = nullptr;
  WNDPROC systemProc = nullptr;  // the subclassed system control's own procedure
  int id = 0;
  bool autoSize = false;
  bool transparent = false;
  bool fillParent = false;
  bool popup = false;
  bool waitCursor = false;
  ButtonKind buttonKind = ButtonKind::kPush;

 private:
  void ApplyFont();
  void AutoSize();
  void Move();
  void Fire();
  void PaintSelf(HDC dc);
  void PaintGradient(HDC dc, const RECT& client);
  void InvalidateUnder();
  // Redraws the control and its children (a panel paints over its children,
  // which must then paint again).
  void Invalidate() {
    if (hwnd) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  HBRUSH ChildColours(HDC dc, Win32Control* child);
  bool Mouse(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT CallSystem(UINT message, WPARAM wParam, LPARAM lParam) {
    return systemProc ? CallWindowProcW(systemProc, hwnd, message, wParam, lParam)
                      : DefWindowProcW(hwnd, message, wParam, lParam);
  }

  bool visible_ = true;
  bool enabled_ = true;
  bool checked_ = false;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  Font font_;
  Colour textColour_ = Colour::System(kColourWindowText);
  Colour background_ = Colour::System(kColourButtonFace);
  Colour brush_ = Colour::Rgb(255, 255, 255);
  Colour first_, second_;
  bool vertical_ = true;
  // Rectangles drawn with DrawRectangle, kept so that a repaint shows them
  // again; one that covers an earlier one replaces it.
  std::vector<std::pair<Rect4, uint32_t>> drawn_;
  bool fixedSize_ = false;
  int fixedWidth_ = 0, fixedHeight_ = 0;
  Win32Control* defaultButton_ = nullptr;
  Win32Control* cancelButton_ = nullptr;
  std::function<void()> click_;
  std::function<void(Canvas&)> paint_;
  std::function<void(const MouseEvent&)> mouse_;
  std::function<bool()> close_;
  std::function<void()> show_;
  std::function<void()> destroy_;
};

class Win32Timer : public Timer {
 public:
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return enabled_; }
  void SetInterval(int milliseconds) override;
  int Interval() const override { return interval_; }
  void OnTick(std::function<void()> handler) override { tick = std::move(handler); }

  HWND owner = nullptr;
  UINT_PTR id = 0;
  std::function<void()> tick;
  bool enabled_ = false;
  int interval_ = 0;
};

class Win32Application : public Application {
 public:
  explicit Win32Application(const std::string& title);
  ~Win32Application() override;

  Window* NewWindow(const WindowArgs& args) override;
  Control* NewPanel(Control& parent, const PanelArgs& args) override;
  Control* NewGradientPanel(Control& parent, const GradientArgs& args) override;
  Control* NewLabel(Control& parent, const LabelArgs& args) override;
  Control* NewTextArea(Control& parent, const TextAreaArgs& args) override;
  Control* NewEdit(Control& parent, const EditArgs& args) override;
  Control* NewButton(Control& parent, const ButtonArgs& args) override;
  Control* NewImage(Control& parent, const ImageArgs& args) override;
  Timer* NewTimer(Window& owner, int intervalMilliseconds) override;
  std::unique_ptr<Bitmap> LoadBitmapFile(const std::string& path, int defaultWidth, int defaultHeight) override;
  int Run() override;
  void SetExitCode(int code) override { exitCode_ = code; }
  void ProcessMessages() override;
  void Sleep(int milliseconds) override { ::Sleep(DWORD(milliseconds)); }
  void ExitProcess(int code) override { ::ExitProcess(UINT(code)); }
  int ScreenWidth() override { return GetSystemMetrics(SM_CXSCREEN); }
  int ScreenHeight() override { return GetSystemMetrics(SM_CYSCREEN); }
  uint32_t SystemColour(int index) override { return GetSysColor(index); }
  int ShowMessageBox(Window* owner, const std::string& text, const std::string& caption, uint32_t style) override;
  bool BrowseForFolder(const FolderBrowserArgs& args, std::string* chosen) override;

  HFONT FontHandle(const Font& font);
  HBRUSH Brush(uint32_t colour);
  Win32Control* Make(Kind kind, Control* parent);
  void CreateChild(Win32Control* control, const wchar_t* className, DWORD style, DWORD exStyle, int left,
                   int top, int width, int height, const std::string& text);
  Win32Timer* TimerById(UINT_PTR id);
  bool running() const { return running_; }
  void MainDestroyed() { PostQuitMessage(exitCode_); }
  Win32Control* mainWindow = nullptr;
  HWND applicationWindow = nullptr;
  HINSTANCE instance = nullptr;

 private:
  bool Dispatch(MSG& msg);

  std::vector<std::unique_ptr<Win32Control>> controls_;
  std::vector<std::unique_ptr<Win32Timer>> timers_;
  std::vector<std::pair<Font, HFONT>> fonts_;
  std::vector<std::pair<uint32_t, HBRUSH>> brushes_;
  int exitCode_ = 0;
  int nextId_ = 100;  // above IDOK/IDCANCEL, which the dialog manager sends
  bool running_ = false;
};

Win32Control* FromHandle(HWND hwnd) {
  return hwnd ? reinterpret_cast<Win32Control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

// ---- Drawing a bitmap in a paint handler.

class Win32Canvas : public Canvas {
 public:
  explicit Win32Canvas(HDC dc) : dc_(dc) {}
  void DrawBitmap(const Bitmap& bitmap, int x, int y, bool transparent) override {
    const auto& source = static_cast<const Win32Bitmap&>(bitmap);
    if (!source.handle) return;
    HDC sourceDc = CreateCompatibleDC(dc_);
    HGDIOBJ oldSource = SelectObject(sourceDc, source.handle);
    const int w = source.width, h = source.height;
    if (!transparent) {
      BitBlt(dc_, x, y, w, h, sourceDc, 0, 0, SRCCOPY);
    } else {
      // A monochrome mask, white where the source has the key colour, then
      // the classic invert-and-mask blits: the key pixels leave the target
      // as it was, every other pixel is copied.
      HDC maskDc = CreateCompatibleDC(dc_);
      HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
      HGDIOBJ oldMask = SelectObject(maskDc, mask);
      SetBkColor(sourceDc, source.topLeft);
      BitBlt(maskDc, 0, 0, w, h, sourceDc, 0, 0, SRCCOPY);
      const COLORREF oldText = SetTextColor(dc_, RGB(0, 0, 0));
      const COLORREF oldBack = SetBkColor(dc_, RGB(255, 255, 255));
      BitBlt(dc_, x, y, w, h, sourceDc, 0, 0, SRCINVERT);
      BitBlt(dc_, x, y, w, h, maskDc, 0, 0, SRCAND);
      BitBlt(dc_, x, y, w, h, sourceDc, 0, 0, SRCINVERT);
      SetTextColor(dc_, oldText);
      SetBkColor(dc_, oldBack);
      SelectObject(maskDc, oldMask);
      DeleteObject(mask);
      DeleteDC(maskDc);
    }
    SelectObject(sourceDc, oldSource);
    DeleteDC(sourceDc);
  }

 private:
  HDC dc_;
};

// ---- Win32Control

Win32Control::Win32Control(Win32Application& owner, Kind controlKind, Win32Control* parentControl)
    : app(owner), kind(controlKind), parent(parentControl) {
  if (parent) {
    // A new control takes over its parent's colours and font.
    textColour_ = parent->textColour_;
    background_ = parent->background_;
    font_ = parent->font_;
  }
}

void Win32Control::SetVisible(bool visible) {
  visible_ = visible;
  if (!hwnd) return;
  if (kind == Kind::kWindow) {
    // Windows appear when the loop starts; until then only the flag changes.
    if (app.running()) ShowWindow(hwnd, visible ? SW_SHOW : SW_HIDE);
    return;
  }
  if (transparent) InvalidateUnder();
  // The keyboard focus does not stay in a control that disappears: it moves
  // on to the window's first reachable control, as a dialog would move it.
  HWND focus = GetFocus();
  const bool hadFocus = !visible && focus && (focus == hwnd || IsChild(hwnd, focus));
  ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
  if (hadFocus) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    HWND next = GetNextDlgTabItem(root, nullptr, FALSE);
    SetFocus(next ? next : root);
  }
}

void Win32Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  // A disabled control loses the keyboard focus, and with no focus the
  // dialog keys (Tab, Enter, Escape) reach nothing: move it on first.
  HWND focus = hwnd ? GetFocus() : nullptr;
  if (!enabled && focus && (focus == hwnd || IsChild(hwnd, focus))) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    HWND next = GetNextDlgTabItem(root, hwnd, FALSE);
    SetFocus(next && next != hwnd ? next : root);
  }
  if (hwnd) EnableWindow(hwnd, enabled);
  if (kind == Kind::kLabel) Invalidate();
}

void Win32Control::SetText(const std::string& text) {
  if (transparent) InvalidateUnder();
  SetWindowTextW(hwnd, Wide(text).c_str());
  AutoSize();
  if (kind == Kind::kLabel) {
    if (transparent) InvalidateUnder();
    Invalidate();
  }
}

std::string Win32Control::Text() const {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring buffer(size_t(length) + 1, L'\0');
  GetWindowTextW(hwnd, &buffer[0], length + 1);
  return Narrow(buffer.c_str());
}

void Win32Control::SetChecked(bool checked) {
  checked_ = checked;
  if (kind != Kind::kButton) return;
  SendMessageW(hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (checked && buttonKind == ButtonKind::kRadio) {
    // One radio button of a parent is selected at a time.
    for (HWND sibling = GetWindow(parent->hwnd, GW_CHILD); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
      Win32Control* other = FromHandle(sibling);
      if (other && other != this && other->kind == Kind::kButton && other->buttonKind == ButtonKind::kRadio) {
        other->checked_ = false;
        SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
      }
    }
  }
}

bool Win32Control::Checked() const {
  if (kind == Kind::kButton && buttonKind != ButtonKind::kPush)
    return SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return checked_;
}

namespace {
// A top-level window's outer rectangle on the screen, read afresh: the user
// and the system move windows; child controls keep their own place.
RECT ScreenRect(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  return r;
}
}  // namespace

int Win32Control::Left() const { return kind != Kind::kWindow ? left_ : ScreenRect(hwnd).left; }

int Win32Control::Top() const { return kind != Kind::kWindow ? top_ : ScreenRect(hwnd).top; }

int Win32Control::Width() const {
  if (kind != Kind::kWindow) return width_;
  const RECT r = ScreenRect(hwnd);
  return r.right - r.left;
}

int Win32Control::Height() const {
  if (kind != Kind::kWindow) return height_;
  const RECT r = ScreenRect(hwnd);
  return r.bottom - r.top;
}

void Win32Control::Move() {
  if (!hwnd) return;
  if (transparent) InvalidateUnder();
  SetWindowPos(hwnd, nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
  if (transparent) InvalidateUnder();
}

void Win32Control::SetLeft(int left) {
  if (kind == Kind::kWindow) {
    SetWindowPos(hwnd, nullptr, left, Top(), 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  left_ = left;
  Move();
}

void Win32Control::SetTop(int top) {
  if (kind == Kind::kWindow) {
    SetWindowPos(hwnd, nullptr, Left(), top, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  top_ = top;
  Move();
}

void Win32Control::SetSize(int width, int height) {
  if (kind == Kind::kWindow) {
    SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    return;
  }
  width_ = width;
  height_ = height;
  Move();
}

void Win32Control::ApplyFont() {
  SendMessageW(hwnd, WM_SETFONT, WPARAM(app.FontHandle(font_)), TRUE);
}

void Win32Control::SetFont(const Font& font) {
  font_ = font;
  ApplyFont();
  AutoSize();
  Invalidate();
}

void Win32Control::SetTextColour(Colour colour) {
  textColour_ = colour;
  Invalidate();
}

void Win32Control::SetBackgroundColour(Colour colour) {
  background_ = colour;
  Invalidate();
}

void Win32Control::SetGradient(Colour first, Colour second, bool vertical) {
  first_ = first;
  second_ = second;
  vertical_ = vertical;
  Invalidate();
}

void Win32Control::BringToFront() {
  if (kind == Kind::kWindow) {
    SetForegroundWindow(hwnd);
    return;
  }
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Control::Repaint() {
  if (transparent && parent) {
    InvalidateUnder();
    UpdateWindow(parent->hwnd);
  }
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The parent paints what shows through a transparent control; it and the
// children above it are redrawn, the parent first.
void Win32Control::InvalidateUnder() {
  if (!parent || !hwnd) return;
  RECT r = {left_, top_, left_ + width_, top_ + height_};
  RedrawWindow(parent->hwnd, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Win32Control::DrawRectangle(int left, int top, int right, int bottom) {
  const uint32_t colour = app.Resolve(brush_);
  const Rect4 rect{left, top, right, bottom};
  if (!drawn_.empty()) {
    const Rect4& last = drawn_.back().first;
    if (left <= last.left && top <= last.top && right >= last.right && bottom >= last.bottom) drawn_.pop_back();
  }
  drawn_.push_back({rect, colour});
  HDC dc = GetDC(hwnd);
  HGDIOBJ oldBrush = SelectObject(dc, app.Brush(colour));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, left, top, right, bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  ReleaseDC(hwnd, dc);
}

int Win32Control::ClientWidth() const {
  RECT r;
  GetClientRect(hwnd, &r);
  return r.right;
}

int Win32Control::ClientHeight() const {
  RECT r;
  GetClientRect(hwnd, &r);
  return r.bottom;
}

void Win32Control::SetClientSize(int width, int height) {
  RECT r = {0, 0, width, height};
  AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
  SetSize(r.right - r.left, r.bottom - r.top);
}

void Win32Control::CentreOnScreen() {
  SetWindowPos(hwnd, nullptr, (app.ScreenWidth() - Width()) / 2, (app.ScreenHeight() - Height()) / 2, 0, 0,
               SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Control::ShowInFront() {
  visible_ = true;
  if (!app.running()) return;
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  HWND focus = GetFocus();
  if (!focus || !IsChild(hwnd, focus)) {
    HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    SetFocus(first ? first : hwnd);
  }
}

void Win32Control::ShowMaximized() {
  visible_ = true;
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
}

void Win32Control::SetFixedSize() {
  fixedSize_ = true;
  fixedWidth_ = Width();
  fixedHeight_ = Height();
}

void Win32Control::SetEllipticRegion(int left, int top, int right, int bottom) {
  // GDI leaves the right and bottom edge out of a region made from a
  // rectangle; one more on each gives the ellipse the full width and height
  // asked for (280 x 76 for (4, 4)-(284, 80)). The window owns the region.
  SetWindowRgn(hwnd, CreateEllipticRgn(left, top, right + 1, bottom + 1), TRUE);
}

void Win32Control::SetDefaultButton(Control* button) {
  defaultButton_ = static_cast<Win32Control*>(button);
  if (defaultButton_) SendMessageW(defaultButton_->hwnd, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void Win32Control::AutoSize() {
  if (!autoSize || !hwnd) return;
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, app.FontHandle(font_));
  const std::wstring text = Wide(Text());
  SIZE size = {0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  if (text.empty()) {
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    size.cy = metrics.tmHeight;
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  if (kind == Kind::kButton) {
    // The box or circle, the gap the control leaves before its text.
    const int box = GetSystemMetrics(SM_CXMENUCHECK);
    width_ = box + 6 + size.cx;
    height_ = (size.cy > box ? size.cy : box) + 2;
  } else {
    width_ = size.cx;
    height_ = size.cy;
  }
  Move();
}

void Win32Control::Fire() {
  if (kind == Kind::kButton && buttonKind == ButtonKind::kRadio) SetChecked(true);
  if (kind == Kind::kButton && buttonKind == ButtonKind::kCheck) checked_ = Checked();
  if (click_) click_();
}

void Win32Control::PaintGradient(HDC dc, const RECT& client) {
  // Drawn into a memory bitmap first and copied in one go: no flicker.
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  const uint32_t c1 = app.Resolve(first_), c2 = app.Resolve(second_);
  const int n = vertical_ ? h : w;
  for (int i = 0; i < n; ++i) {
    SetBkColor(memory, GradientStripColour(c1, c2, i, n));
    RECT strip = vertical_ ? RECT{0, i, w, i + 1} : RECT{i, 0, i + 1, h};
    ExtTextOutW(memory, 0, 0, ETO_OPAQUE, &strip, nullptr, 0, nullptr);
  }
  BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

void Win32Control::PaintSelf(HDC dc) {
  RECT client;
  GetClientRect(hwnd, &client);
  if (kind == Kind::kGradient) {
    PaintGradient(dc, client);
  } else if (!transparent) {
    FillRect(dc, &client, app.Brush(app.Resolve(background_)));
  }
  if (kind == Kind::kLabel) {
    HGDIOBJ old = SelectObject(dc, app.FontHandle(font_));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled_ ? app.Resolve(textColour_) : GetSysColor(COLOR_GRAYTEXT));
    const std::wstring text = Wide(Text());
    DrawTextW(dc, text.c_str(), int(text.size()), &client, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  for (const auto& [rect, colour] : drawn_) {
    HGDIOBJ oldBrush = SelectObject(dc, app.Brush(colour));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
  }
  if (paint_) {
    Win32Canvas canvas(dc);
    paint_(canvas);
  }
}

HBRUSH Win32Control::ChildColours(HDC dc, Win32Control* child) {
  if (!child) return nullptr;
  SetTextColor(dc, app.Resolve(child->textColour_));
  const uint32_t back = app.Resolve(child->background_);
  SetBkColor(dc, back);
  return app.Brush(back);
}

bool Win32Control::Mouse(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!mouse_) return false;
  MouseEvent event;
  switch (message) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: event.action = MouseAction::kPress; break;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: event.action = MouseAction::kRelease; break;
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
      event.action = MouseAction::kDoubleClick;
      break;
    case WM_MOUSEWHEEL: event.action = MouseAction::kWheel; break;
    default: return false;
  }
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: event.button = MouseButton::kLeft; break;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: event.button = MouseButton::kRight; break;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: event.button = MouseButton::kMiddle; break;
    default: event.button = MouseButton::kNone; break;
  }
  POINT point = {short(LOWORD(lParam)), short(HIWORD(lParam))};
  if (message == WM_MOUSEWHEEL) {
    ScreenToClient(hwnd, &point);  // the wheel reports screen coordinates
    event.wheelDelta = short(HIWORD(wParam));
  }
  event.x = point.x;
  event.y = point.y;
  mouse_(event);
  return true;
}

LRESULT Win32Control::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (Mouse(message, wParam, lParam) && systemProc == nullptr && kind != Kind::kWindow) return 0;
  switch (message) {
    case WM_COMMAND: {
      Win32Control* child = FromHandle(HWND(lParam));
      const int command = LOWORD(wParam);
      if (!lParam || command == IDOK || command == IDCANCEL) {
        // Enter and Escape, from the dialog manager.
        Win32Control* target = nullptr;
        if (command == IDCANCEL) target = cancelButton_;
        else if (command == IDOK || (defaultButton_ && command == defaultButton_->id)) target = defaultButton_;
        if (target && IsWindowVisible(target->hwnd) && IsWindowEnabled(target->hwnd)) target->Fire();
        if (command == IDOK || command == IDCANCEL || !child) return 0;
      }
      if (child && HIWORD(wParam) == BN_CLICKED) {
        child->Fire();
        return 0;
      }
      break;
    }
    case DM_GETDEFID:
      if (defaultButton_ && IsWindowVisible(defaultButton_->hwnd) && IsWindowEnabled(defaultButton_->hwnd))
        return MAKELONG(defaultButton_->id, DC_HASDEFID);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      return LRESULT(ChildColours(HDC(wParam), FromHandle(HWND(lParam))));
    case WM_ERASEBKGND:
      if (systemProc) break;
      return 1;  // WM_PAINT paints everything
    case WM_PAINT: {
      if (systemProc) break;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintSelf(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT:
      if (kind == Kind::kLabel) {
        const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
        Invalidate();
        return result;
      }
      break;
    case WM_NCHITTEST: {
      if (kind == Kind::kLabel && !mouse_) return HTTRANSPARENT;  // clicks go to what is below
      if (kind != Kind::kWindow || !fixedSize_) break;
      const LRESULT hit = DefWindowProcW(hwnd, message, wParam, lParam);
      return hit >= HTLEFT && hit <= HTBOTTOMRIGHT ? HTBORDER : hit;
    }
    case WM_GETMINMAXINFO:
      if (kind == Kind::kWindow && fixedSize_) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {fixedWidth_, fixedHeight_};
        info->ptMaxTrackSize = {fixedWidth_, fixedHeight_};
        return 0;
      }
      break;
    case WM_SIZE:
      if (systemProc) break;
      for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        Win32Control* control = FromHandle(child);
        if (control && control->fillParent) control->SetSize(LOWORD(lParam), HIWORD(lParam));
      }
      if (kind == Kind::kGradient) Invalidate();
      break;
    case WM_SHOWWINDOW:
      if (kind == Kind::kWindow && wParam && show_) show_();
      break;
    case WM_SETCURSOR:
      if (kind == Kind::kWindow && waitCursor && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
        return TRUE;
      }
      break;
    case WM_TIMER: {
      Win32Timer* timer = app.TimerById(wParam);
      if (timer && timer->tick) timer->tick();
      return 0;
    }
    case WM_CLOSE:
      // A multi-line edit posts WM_CLOSE to its parent on Escape; a panel
      // must not take that for its own end.
      if (kind != Kind::kWindow) return systemProc ? CallSystem(message, wParam, lParam) : 0;
      if (close_ && !close_()) return 0;
      if (this == app.mainWindow) {
        DestroyWindow(hwnd);
      } else {
        visible_ = false;
        ShowWindow(hwnd, SW_HIDE);
      }
      return 0;
    case WM_DESTROY:
      if (kind == Kind::kWindow) {
        if (destroy_) destroy_();
        destroy_ = nullptr;
        if (this == app.mainWindow) app.MainDestroyed();
      }
      break;
    case WM_GETDLGCODE:
      if (kind == Kind::kTextArea) {
        // A read-only text area keeps Enter, but Escape (the cancel button)
        // and Tab (the next control) go to the window.
        const LRESULT code = CallSystem(message, wParam, lParam);
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        if (key && (key->message == WM_KEYDOWN || key->message == WM_CHAR) &&
            (key->wParam == VK_ESCAPE || key->wParam == VK_TAB))
          return code & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
        return code;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // As a dialog does: a focused push button shows the default look and
      // takes Enter (DLGC_DEFPUSHBUTTON); the default button has it back when
      // the focus leaves.
      if (kind == Kind::kButton && buttonKind == ButtonKind::kPush) {
        Win32Control* root = FromHandle(GetAncestor(hwnd, GA_ROOT));
        Win32Control* standard = root ? root->defaultButton_ : nullptr;
        if (standard != this) {
          const bool gaining = message == WM_SETFOCUS;
          SendMessageW(hwnd, BM_SETSTYLE, gaining ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
          if (standard && standard->hwnd)
            SendMessageW(standard->hwnd, BM_SETSTYLE, gaining ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON, TRUE);
        }
      }
      break;
    case WM_NCDESTROY: {
      const LRESULT result = CallSystem(message, wParam, lParam);
      hwnd = nullptr;
      return result;
    }
    default:
      break;
  }
  return CallSystem(message, wParam, lParam);
}

void Win32Control::Appear() {
  if (kind == Kind::kWindow && visible_) ShowWindow(hwnd, SW_SHOW);
}

void Win32Control::Destroy() {
  if (hwnd && kind == Kind::kWindow) DestroyWindow(hwnd);
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* control = static_cast<Win32Control*>(create->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(control));
    if (control) control->hwnd = hwnd;
  }
  Win32Control* control = FromHandle(hwnd);
  if (!control || control->hwnd != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  return control->Handle(message, wParam, lParam);
}

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      // The taskbar button activates the hidden application window: pass the
      // activation on to the window the user last worked in.
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND last = GetLastActivePopup(hwnd);
        if (last && last != hwnd && IsWindowVisible(last)) SetForegroundWindow(last);
      }
      return 0;
    case WM_CLOSE: {
      // Closing from the taskbar asks the window in front, as its close box
      // would (with its confirmation).
      HWND last = GetLastActivePopup(hwnd);
      if (last && last != hwnd) PostMessageW(last, WM_CLOSE, 0, 0);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Win32Control* control = FromHandle(hwnd);
  if (!control) return DefWindowProcW(hwnd, message, wParam, lParam);
  return control->Handle(message, wParam, lParam);
}

// ---- Timers

void Win32Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled) SetTimer(owner, id, UINT(interval_), nullptr);
  else KillTimer(owner, id);
}

void Win32Timer::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  if (enabled_) SetTimer(owner, id, UINT(interval_), nullptr);
}

// ---- Win32Application

Win32Application::Win32Application(const std::string& title) {
  // The program's manifest asks for the version 6 common controls (themed
  // buttons and edits); Windows XP creates those classes only after this.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ApplicationProc;
  wc.hInstance = instance;
  wc.lpszClassName = kApplicationClass;
  wc.hIcon = LoadIconW(instance, L"MAINICON");
  RegisterClassExW(&wc);

  wc.lpfnWndProc = ControlProc;
  wc.style = CS_DBLCLKS;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);
  wc.hIcon = nullptr;
  wc.lpszClassName = kControlClass;
  RegisterClassExW(&wc);

  // The application window carries the taskbar button: a visible popup of
  // no size, shown when the loop starts.
  applicationWindow = CreateWindowExW(0, kApplicationClass, Wide(title).c_str(),
                                      WS_POPUP | WS_SYSMENU, 0, 0, 0, 0,
                                      nullptr, nullptr, instance, nullptr);
  SetWindowLongPtrW(applicationWindow, GWLP_USERDATA, LONG_PTR(this));
}

Win32Application::~Win32Application() {
  for (auto& control : controls_) control->Destroy();
  if (applicationWindow) DestroyWindow(applicationWindow);
  for (auto& [font, handle] : fonts_) DeleteObject(handle);
  for (auto& [colour, brush] : brushes_) DeleteObject(brush);
}

HFONT Win32Application::FontHandle(const Font& font) {
  for (auto& [known, handle] : fonts_)
    if (known == font) return handle;
  LOGFONTW logfont = {};
  logfont.lfHeight = font.height;
  std::wstring face = Wide(font.face);
  // "MS Sans Serif" is a raster font whose smallest cell is 13 pixels, so
  // Windows draws a smaller request at 13. Its raster glyphs only cover the
  // system's own code page: on a Western system Cyrillic text would come out
  // as question marks. Its TrueType twin, "Microsoft Sans Serif", has the
  // same look and Cyrillic letters on every system, so it is used instead, at
  // the height the raster font would have been drawn.
  if (lstrcmpiW(face.c_str(), L"MS Sans Serif") == 0) {
    face = L"Microsoft Sans Serif";
    if (font.height > 0 && font.height < 13) logfont.lfHeight = 13;
  }
  logfont.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  logfont.lfItalic = font.italic;
  logfont.lfUnderline = font.underline;
  logfont.lfStrikeOut = font.strikeOut;
  logfont.lfCharSet = BYTE(font.charset);
  lstrcpynW(logfont.lfFaceName, face.c_str(), LF_FACESIZE);
  HFONT handle = CreateFontIndirectW(&logfont);
  fonts_.push_back({font, handle});
  return handle;
}

HBRUSH Win32Application::Brush(uint32_t colour) {
  for (auto& [known, brush] : brushes_)
    if (known == colour) return brush;
  HBRUSH brush = CreateSolidBrush(colour);
  brushes_.push_back({colour, brush});
  return brush;
}

Win32Control* Win32Application::Make(Kind kind, Control* parent) {
  controls_.push_back(std::make_unique<Win32Control>(*this, kind, static_cast<Win32Control*>(parent)));
  Win32Control* control = controls_.back().get();
  control->id = nextId_++;
  return control;
}

void Win32Application::CreateChild(Win32Control* control, const wchar_t* className, DWORD style, DWORD exStyle,
                                   int left, int top, int width, int height, const std::string& text) {
  const bool ours = className == kControlClass;
  HWND hwnd = CreateWindowExW(exStyle, className, Wide(text).c_str(), style | WS_CHILD | WS_CLIPSIBLINGS, left,
                              top, width, height, control->parent->hwnd, HMENU(INT_PTR(control->id)), instance,
                              ours ? control : nullptr);
  if (!ours && hwnd) {
    control->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(control));
    control->systemProc = WNDPROC(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, LONG_PTR(SubclassProc)));
  }
}

Win32Timer* Win32Application::TimerById(UINT_PTR id) {
  for (auto& timer : timers_)
    if (timer->id == id) return timer.get();
  return nullptr;
}

Window* Win32Application::NewWindow(const WindowArgs& args) {
  Win32Control* window = Make(Kind::kWindow, nullptr);
  if (!mainWindow) mainWindow = window;
  window->popup = args.frame == WindowFrame::kPopup;
  // The outer size is that of the client size under a caption and sizing
  // border; a popup keeps that outer size without them.
  const DWORD framed = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  RECT outer = {0, 0, args.clientWidth, args.clientHeight};
  AdjustWindowRectEx(&outer, framed, FALSE, WS_EX_CONTROLPARENT);
  const DWORD style = window->popup ? WS_POPUP | WS_CLIPCHILDREN : framed | WS_CLIPCHILDREN;
  CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, Wide(args.caption).c_str(), style, args.left, args.top,
                  outer.right - outer.left, outer.bottom - outer.top, applicationWindow, nullptr, instance, window);
  window->waitCursor = args.waitCursor;
  if (args.iconResource) {
    HICON icon = LoadIconW(instance, Wide(args.iconResource).c_str());
    if (icon) {
      SendMessageW(window->hwnd, WM_SETICON, ICON_BIG, LPARAM(icon));
      SendMessageW(window->hwnd, WM_SETICON, ICON_SMALL, LPARAM(icon));
    }
  }
  window->SetVisible(args.visible);
  return window;
}

namespace {
DWORD EdgeStyle(Edge edge) { return edge == Edge::kThin ? WS_BORDER : edge == Edge::kRaised ? WS_DLGFRAME : 0; }
DWORD EdgeExStyle(Edge edge) { return edge == Edge::kSunken ? WS_EX_STATICEDGE : 0; }

struct Placement {
  int left;
  int top;
  int width;
  int height;
};

// A panel's place: its parent's client area when it fills the parent,
// otherwise the one its arguments give (PanelArgs or GradientArgs).
template <typename PanelArgsType>
Placement PanelPlacement(Control& parent, const PanelArgsType& args) {
  if (!args.fillParent) return {args.left, args.top, args.width, args.height};
  const auto& area = static_cast<Win32Control&>(parent);
  return {0, 0, area.ClientWidth(), area.ClientHeight()};
}

// Records a new control's place through the setters, which keep the
// position and size that later moves start from.
void Place(Win32Control* c, const Placement& at) {
  c->SetLeft(at.left);
  c->SetTop(at.top);
  c->SetSize(at.width, at.height);
}
}  // namespace

Control* Win32Application::NewPanel(Control& parent, const PanelArgs& args) {
  Win32Control* c = Make(Kind::kPanel, &parent);
  if (args.background) c->SetBackgroundColour(*args.background);
  c->fillParent = args.fillParent;
  const Placement at = PanelPlacement(parent, args);
  CreateChild(c, kControlClass, EdgeStyle(args.edge) | (args.visible ? WS_VISIBLE : 0),
              WS_EX_CONTROLPARENT | EdgeExStyle(args.edge), at.left, at.top, at.width, at.height, "");
  c->SetVisible(args.visible);
  Place(c, at);
  return c;
}

Control* Win32Application::NewGradientPanel(Control& parent, const GradientArgs& args) {
  Win32Control* c = Make(Kind::kGradient, &parent);
  c->fillParent = args.fillParent;
  c->SetGradient(args.first, args.second, args.vertical);
  const Placement at = PanelPlacement(parent, args);
  // No WS_CLIPCHILDREN: transparent labels on it show the gradient.
  CreateChild(c, kControlClass, EdgeStyle(args.edge) | WS_VISIBLE, WS_EX_CONTROLPARENT | EdgeExStyle(args.edge),
              0, 0, at.width, at.height, "");
  Place(c, at);
  return c;
}

Control* Win32Application::NewLabel(Control& parent, const LabelArgs& args) {
  Win32Control* c = Make(Kind::kLabel, &parent);
  c->transparent = args.transparent;
  c->autoSize = args.width == 0 && args.height == 0;
  CreateChild(c, kControlClass, (args.visible ? WS_VISIBLE : 0) | (args.enabled ? 0 : WS_DISABLED),
              args.transparent ? WS_EX_TRANSPARENT : 0, args.left, args.top, args.width, args.height, args.text);
  if (args.textColour) c->SetTextColour(*args.textColour);
  c->SetVisible(args.visible);
  c->SetEnabled(args.enabled);
  Place(c, {args.left, args.top, args.width, args.height});
  c->SetFont(args.font ? *args.font : c->CurrentFont());
  return c;
}

Control* Win32Application::NewTextArea(Control& parent, const TextAreaArgs& args) {
  Win32Control* c = Make(Kind::kTextArea, &parent);
  if (args.background) c->SetBackgroundColour(*args.background);
  DWORD style = WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY;
  DWORD exStyle = 0;
  if (args.scrolling == Scrolling::kVerticalWrapped) {
    style |= WS_VSCROLL | ES_AUTOVSCROLL;
    exStyle = WS_EX_CLIENTEDGE;
  } else if (args.scrolling == Scrolling::kBothUnwrapped) {
    style |= WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
    exStyle = WS_EX_CLIENTEDGE;
  }
  CreateChild(c, L"EDIT", style, exStyle, args.left, args.top, args.width, args.height, "");
  Place(c, {args.left, args.top, args.width, args.height});
  c->SetFont(args.font ? *args.font : c->CurrentFont());
  c->SetText(args.text);
  return c;
}

Control* Win32Application::NewEdit(Control& parent, const EditArgs& args) {
  Win32Control* c = Make(Kind::kEdit, &parent);
  c->SetBackgroundColour(Colour::System(kColourWindow));
  CreateChild(c, L"EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, args.left, args.top,
              args.width, args.height, "");
  Place(c, {args.left, args.top, args.width, args.height});
  c->SetFont(c->CurrentFont());
  c->SetText(args.text);
  return c;
}

Control* Win32Application::NewButton(Control& parent, const ButtonArgs& args) {
  Win32Control* c = Make(Kind::kButton, &parent);
  c->buttonKind = args.kind;
  c->autoSize = args.kind != ButtonKind::kPush && args.width == 0 && args.height == 0;
  // Radio buttons check themselves here (SetChecked), so that a group is
  // exactly the radio buttons of one parent.
  const DWORD kindStyle = args.kind == ButtonKind::kPush    ? BS_PUSHBUTTON
                          : args.kind == ButtonKind::kCheck ? BS_AUTOCHECKBOX
                                                            : BS_RADIOBUTTON;
  CreateChild(c, L"BUTTON", kindStyle | WS_TABSTOP | (args.visible ? WS_VISIBLE : 0), 0, args.left, args.top,
              args.width, args.height, args.text);
  c->SetVisible(args.visible);
  c->SetEnabled(args.enabled);
  Place(c, {args.left, args.top, args.width, args.height});
  c->SetFont(args.font ? *args.font : c->CurrentFont());
  if (args.checked) c->SetChecked(true);
  return c;
}

Control* Win32Application::NewImage(Control& parent, const ImageArgs& args) {
  Win32Control* c = Make(Kind::kImage, &parent);
  CreateChild(c, kControlClass, WS_VISIBLE, 0, args.left, args.top, args.width, args.height, "");
  Place(c, {args.left, args.top, args.width, args.height});
  return c;
}

Timer* Win32Application::NewTimer(Window& owner, int intervalMilliseconds) {
  timers_.push_back(std::make_unique<Win32Timer>());
  Win32Timer* timer = timers_.back().get();
  timer->owner = static_cast<Win32Control&>(owner).hwnd;
  timer->id = timers_.size();
  timer->interval_ = intervalMilliseconds;
  return timer;
}

std::unique_ptr<Bitmap> Win32Application::LoadBitmapFile(const std::string& path, int defaultWidth,
                                                          int defaultHeight) {
  auto bitmap = std::make_unique<Win32Bitmap>();
  bitmap->width = defaultWidth;
  bitmap->height = defaultHeight;
  HANDLE image = LoadImageW(nullptr, Wide(path).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  if (!image) return bitmap;
  bitmap->handle = HBITMAP(image);
  BITMAP info;
  if (GetObjectW(bitmap->handle, sizeof info, &info)) {
    bitmap->width = info.bmWidth;
    bitmap->height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap->handle);
  bitmap->topLeft = GetPixel(dc, 0, 0) & 0xFFFFFF;
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

bool Win32Application::Dispatch(MSG& msg) {
  if (msg.message == WM_MOUSEWHEEL) {
    // The wheel goes to the control under the mouse, not to the focus, so
    // that a turn over a window in the background reaches its handler.
    HWND under = WindowFromPoint(msg.pt);
    for (auto& control : controls_)
      if (control->hwnd == under && control->HasMouseHandler()) msg.hwnd = under;
  }
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  bool ours = false;
  for (auto& control : controls_)
    if (control->kind == Kind::kWindow && control->hwnd == root) ours = true;
  if (ours && IsDialogMessageW(root, &msg)) return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

int Win32Application::Run() {
  running_ = true;
  ShowWindow(applicationWindow, SW_SHOWNA);
  for (auto& control : controls_)
    if (control->kind == Kind::kWindow) control->Appear();
  if (mainWindow && mainWindow->Visible()) SetForegroundWindow(mainWindow->hwnd);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
  return exitCode_;
}

void Win32Application::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave it for the loop in Run().
      PostQuitMessage(int(msg.wParam));
      return;
    }
    Dispatch(msg);
  }
}

int Win32Application::ShowMessageBox(Window* owner, const std::string& text, const std::string& caption,
                                     uint32_t style) {
  HWND ownerWindow = owner ? static_cast<Win32Control*>(owner)->hwnd : nullptr;
  return MessageBoxW(ownerWindow, Wide(text).c_str(), Wide(caption).c_str(), style);
}

struct BrowseState {
  std::wstring initial;
};

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    RECT r;
    GetWindowRect(dialog, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2,
                 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    const auto* state = reinterpret_cast<const BrowseState*>(data);
    if (!state->initial.empty()) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, LPARAM(state->initial.c_str()));
  }
  return 0;
}

bool Win32Application::BrowseForFolder(const FolderBrowserArgs& args, std::string* chosen) {
  BrowseState state{Wide(args.initialFolder)};
  const std::wstring title = Wide(args.title);
  wchar_t display[MAX_PATH] = {};
  BROWSEINFOW info = {};
  info.hwndOwner = args.owner ? static_cast<Win32Control*>(args.owner)->hwnd : nullptr;
  info.pszDisplayName = display;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = BrowseCallback;
  info.lParam = LPARAM(&state);
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  if (!list) return false;
  wchar_t path[MAX_PATH] = {};
  const bool ok = SHGetPathFromIDListW(list, path);
  CoTaskMemFree(list);
  if (!ok) return false;
  *chosen = Narrow(path);
  return true;
}

}  // namespace

std::unique_ptr<Application> CreateDesktopApplication(const std::string& title) {
  return std::make_unique<Win32Application>(title);
}

}  // namespace ui
