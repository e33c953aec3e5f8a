#pragma once
// The window and control layer over Win32 (wide functions only): the
// backend of the shared control model (platform/UiModel.h). Internal to the
// three files that implement it:
//
//   Ui_win.cpp          the window classes, the one thunk that dispatches
//                       every message to its control, the message loop,
//                       timers and the two dialogs
//   UiControls_win.cpp  making each control real from its state, and pushing
//                       every later change of state to its window handle
//   UiDrawing_win.cpp   painting (gradients, labels, rectangles, bitmaps),
//                       fonts, brushes and text measure
//
// Every window and control is one Win32Control holding one HWND. Windows,
// panels, gradient panels, labels and image holders are windows of our own
// class, painted here; edit boxes, text areas and buttons are the system's
// EDIT and BUTTON controls, subclassed so that their mouse messages reach the
// same handlers.
//
// Display scale: the program is per-monitor DPI aware (its manifest says
// so), so Windows draws nothing scaled for it. Each window has the DPI of
// its screen; the model scales the 96-DPI numbers (ControlModel::ScaledPlace,
// ScaledFontHeight) and this backend pushes those pixels, scales what it
// draws (bitmaps, rectangles, the oval region), and scales back what the
// system reports (mouse points, a moved window). WM_DPICHANGED lays a window
// out again at its new screen's DPI.
//
// Keyboard: the loop passes each message through IsDialogMessageW of its
// top-level window, which moves the focus with Tab (WS_TABSTOP, and
// WS_EX_CONTROLPARENT on windows and panels) and turns Enter and Escape into
// WM_COMMAND: Enter asks DM_GETDEFID and then clicks the default button (or
// sends IDOK), Escape sends IDCANCEL. A focused push button takes Enter
// itself; a multi-line edit keeps it (DLGC_WANTALLKEYS).
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Callback.h"
#include "platform/Ui.h"
#include "platform/UiModel.h"

namespace ui {

inline constexpr wchar_t kApplicationClass[] = L"TolqApplication";
inline constexpr wchar_t kWindowClass[] = L"TolqWindow";
inline constexpr wchar_t kControlClass[] = L"TolqControl";

class Win32Application;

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

class Win32Control : public ControlModel {
 public:
  Win32Control(Win32Application& application, ControlKind controlKind, Win32Control* parentControl);

  int ClientWidth() const override;
  int ClientHeight() const override;
  TextSize ScaledClientSize() const override;
  void Repaint() override;
  void PostClose() override { PostMessageW(hwnd, WM_CLOSE, 0, 0); }

  // Ui_win.cpp: every message of the control's window.
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // Shows a window whose flag says visible, when the loop starts.
  void Appear();
  void Destroy();

  // UiDrawing_win.cpp
  void PaintSelf(HDC dc);
  // The colours of a system child control (WM_CTLCOLOR*): its text and
  // background colours from the model, and the background brush.
  HBRUSH ChildColours(HDC dc, Win32Control* child);

  Win32Control* parentControl() const { return static_cast<Win32Control*>(parent); }

  Win32Application& owner;
  HWND hwnd = nullptr;
  WNDPROC systemProc = nullptr;  // the subclassed system control's own procedure
  int id = 0;
  // Our own SetWindowTextW is running: the EN_CHANGE it sends is not typing.
  bool settingText = false;
  // The window takes the rectangle that a DPI change suggests: the place it
  // reports then is not a move that changes the layout.
  bool placingForDpi = false;

 protected:
  void PushVisible(bool wasVisible) override;
  void PushEnabled() override;
  void PushText() override;
  void PushChecked() override;
  void PushPlace() override;
  void PushFont() override;
  void PushColours() override { Invalidate(); }
  void PushBroughtToFront() override;
  void PushRectangle(const DrawnRectangle& rect) override;
  void PushShownInFront() override;
  void PushMaximized(bool wasVisible) override;
  void PushRegion() override;
  void PushCloseCommandRemoved() override;
  void PushDefaultButton() override;
  void PushDpi(const PixelRect& suggested) override;

 private:
  // The parent paints what shows through a transparent control; it and the
  // children above it are redrawn, the parent first.
  void InvalidateUnder();
  // Redraws the control and its children (a panel paints over its children,
  // which must then paint again).
  void Invalidate() {
    if (hwnd) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  // The keyboard focus is in the control or one of its children.
  bool HasFocus() const;
  void PaintGradient(HDC dc, const RECT& client);
  bool Mouse(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT CallSystem(UINT message, WPARAM wParam, LPARAM lParam) {
    return systemProc ? CallWindowProcW(systemProc, hwnd, message, wParam, lParam)
                      : DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

class Win32Timer : public Timer {
 public:
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return enabled_; }
  void SetInterval(int milliseconds) override;
  int Interval() const override { return interval_; }
  void OnTick(platform::Callback<void()> handler) override { tick = std::move(handler); }

  HWND owner = nullptr;
  UINT_PTR id = 0;
  platform::Callback<void()> tick;
  bool enabled_ = false;
  int interval_ = 0;
  Win32Timer* next = nullptr;  // the application's list of its timers
};

class Win32Application : public ApplicationModel {
 public:
  explicit Win32Application(const std::string& title);
  ~Win32Application() override;

  Timer* NewTimer(Window& owner, int intervalMilliseconds) override;
  std::unique_ptr<Bitmap> LoadBitmapFile(const std::string& path, int defaultWidth, int defaultHeight) override;
  int Run() override;
  void SetExitCode(int code) override { exitCode_ = code; }
  void ProcessMessages() override;
  void Sleep(int milliseconds) override { ::Sleep(DWORD(milliseconds)); }
  void ExitProcess(int code) override { ::ExitProcess(UINT(code)); }
  int ScreenWidth() override { return UnscaleFromDpi(GetSystemMetrics(SM_CXSCREEN), dpi); }
  int ScreenHeight() override { return UnscaleFromDpi(GetSystemMetrics(SM_CYSCREEN), dpi); }
  uint32_t SystemColour(int index) override { return GetSysColor(index); }
  int ShowMessageBox(Window* owner, std::string_view text, std::string_view caption, uint32_t style) override;
  bool BrowseForFolder(const FolderBrowserArgs& args, std::string* chosen) override;

  TextSize FramedWindowSize(int clientWidth, int clientHeight, int windowDpi) override;
  TextSize MeasureText(const Font& font, const std::string& text, int windowDpi) override;
  // The system's metrics are at the system DPI, which new windows start at.
  int ChoiceBoxSize() override { return UnscaleCovering(GetSystemMetrics(SM_CXMENUCHECK), dpi); }
  int ChoiceGap() override { return 6; }

  // UiDrawing_win.cpp: GDI objects, made once per font (and DPI) and colour.
  HFONT FontHandle(const Font& font, int fontDpi);
  HBRUSH Brush(uint32_t colour);

  // The DPI of a window's screen (Windows 10 1607 and later); `fallback`
  // where the system cannot tell.
  int WindowDpi(HWND window, int fallback) const;

  Win32Timer* TimerById(UINT_PTR id);
  bool running() const { return running_; }
  void MainDestroyed() { PostQuitMessage(exitCode_); }

  HWND applicationWindow = nullptr;
  HINSTANCE instance = nullptr;

 protected:
  std::unique_ptr<ControlModel> MakeControl(ControlKind kind, ControlModel* parent) override;
  // UiControls_win.cpp
  void Realize(ControlModel& control) override;

 private:
  bool Dispatch(MSG& msg);
  void CreateChild(Win32Control& control, const wchar_t* className, DWORD style, DWORD exStyle);

  // The timers, fonts and brushes made so far (fonts and brushes each made
  // once). There are a few of each, so a list does: a vector would bring its
  // growing code once per type.
  Win32Timer* timers_ = nullptr;
  template <typename Key, typename Handle>
  struct Made {
    Key key;
    Handle handle;
    Made* next;
  };
  struct FontAtDpi {
    Font font;
    int dpi;
  };
  Made<FontAtDpi, HFONT>* fonts_ = nullptr;
  // user32's DPI functions, where this Windows has them.
  UINT(WINAPI* getDpiForWindow_)(HWND) = nullptr;
  BOOL(WINAPI* adjustWindowRectExForDpi_)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
  Made<uint32_t, HBRUSH>* brushes_ = nullptr;
  int exitCode_ = 0;
  int nextId_ = 100;  // above IDOK/IDCANCEL, which the dialog manager sends
  bool running_ = false;
};

inline Win32Control* FromHandle(HWND hwnd) {
  return hwnd ? reinterpret_cast<Win32Control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ui
