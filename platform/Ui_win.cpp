// The Win32 backend's window classes, the one thunk that dispatches every
// message of every window and control to its Win32Control, the message
// loop, timers, and the message box and folder browser (platform/Ui_win.h).
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <utility>

#include "platform/Text_win.h"
#include "platform/Ui_win.h"

namespace ui {

using platform::Narrow;
using platform::Wide;

// WM_DPICHANGED, which the headers declare only for Windows 8.1 targets.
constexpr UINT kDpiChangedMessage = 0x02E0;

// ---- Messages

bool Win32Control::Mouse(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!mouseHandler) return false;
  MouseEvent event;
  // The button messages come in threes, press, release and double click,
  // for the left, the right and the middle button, in the order of
  // MouseAction and MouseButton.
  const UINT button = message - WM_LBUTTONDOWN;
  if (button <= WM_MBUTTONDBLCLK - WM_LBUTTONDOWN) {
    event.action = static_cast<MouseAction>(button % 3);
    event.button = static_cast<MouseButton>(button / 3 + 1);
  } else if (message == WM_MOUSEWHEEL) {
    event.action = MouseAction::kWheel;
    event.button = MouseButton::kNone;
  } else {
    return false;
  }
  POINT point = {short(LOWORD(lParam)), short(HIWORD(lParam))};
  if (message == WM_MOUSEWHEEL) {
    ScreenToClient(hwnd, &point);  // the wheel reports screen coordinates
    event.wheelDelta = short(HIWORD(wParam));
  }
  event.x = UnscaleFromDpi(point.x, Dpi());
  event.y = UnscaleFromDpi(point.y, Dpi());
  mouseHandler(event);
  return true;
}

LRESULT Win32Control::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (Mouse(message, wParam, lParam) && systemProc == nullptr && kind != ControlKind::kWindow) return 0;
  switch (message) {
    case WM_COMMAND: {
      Win32Control* child = FromHandle(HWND(lParam));
      const int command = LOWORD(wParam);
      auto* standard = static_cast<Win32Control*>(defaultButton);
      if (!lParam || command == IDOK || command == IDCANCEL) {
        // Enter and Escape, from the dialog manager.
        Win32Control* target = nullptr;
        if (command == IDCANCEL) target = static_cast<Win32Control*>(cancelButton);
        else if (command == IDOK || (standard && command == standard->id)) target = standard;
        if (target && IsWindowVisible(target->hwnd) && IsWindowEnabled(target->hwnd)) target->Click();
        if (command == IDOK || command == IDCANCEL || !child) return 0;
      }
      if (child && HIWORD(wParam) == BN_CLICKED) {
        child->Click();
        return 0;
      }
      if (child && HIWORD(wParam) == EN_CHANGE && !child->settingText) {
        // The user typed: the model takes the edit box's text as it is now.
        const int length = GetWindowTextLengthW(child->hwnd);
        std::wstring typed(size_t(length) + 1, L'\0');
        GetWindowTextW(child->hwnd, &typed[0], length + 1);
        child->UserTyped(Narrow(typed.c_str()));
        return 0;
      }
      break;
    }
    case DM_GETDEFID: {
      auto* standard = static_cast<Win32Control*>(defaultButton);
      if (standard && IsWindowVisible(standard->hwnd) && IsWindowEnabled(standard->hwnd))
        return MAKELONG(standard->id, DC_HASDEFID);
      return 0;
    }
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
      if (kind == ControlKind::kLabel) {
        const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
        Invalidate();
        return result;
      }
      break;
    case WM_NCHITTEST: {
      if (kind == ControlKind::kLabel && !mouseHandler) return HTTRANSPARENT;  // clicks go to what is below
      if (kind != ControlKind::kWindow || !fixedSize) break;
      const LRESULT hit = DefWindowProcW(hwnd, message, wParam, lParam);
      return hit >= HTLEFT && hit <= HTBOTTOMRIGHT ? HTBORDER : hit;
    }
    case WM_GETMINMAXINFO:
      // A DPI change's suggested rectangle is taken as it is.
      if (kind == ControlKind::kWindow && fixedSize && !placingForDpi) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const PixelRect place = ScaledPlace();
        info->ptMinTrackSize = {place.width, place.height};
        info->ptMaxTrackSize = {place.width, place.height};
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED:
      if (kind == ControlKind::kWindow && !placingForDpi) {
        // The system or the user moved or sized the window (maximizing,
        // dragging): the model takes its place, and filling children follow.
        RECT r, client;
        GetWindowRect(hwnd, &r);
        GetClientRect(hwnd, &client);
        PlacedBySystem(PixelRect{int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)},
                       int(client.right), int(client.bottom));
      }
      break;
    case kDpiChangedMessage:
      if (kind == ControlKind::kWindow) {
        // Moved to a screen of another DPI: the suggested rectangle keeps the
        // window under the mouse at the new size.
        const RECT* r = reinterpret_cast<const RECT*>(lParam);
        ChangeDpi(HIWORD(wParam), PixelRect{int(r->left), int(r->top), int(r->right - r->left), int(r->bottom - r->top)});
        return 0;
      }
      break;
    case WM_SIZE:
      if (kind == ControlKind::kGradient) Invalidate();
      break;
    case WM_SHOWWINDOW:
      if (kind == ControlKind::kWindow && wParam && showHandler) showHandler();
      break;
    case WM_SETCURSOR:
      if (kind == ControlKind::kWindow && waitCursor && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
        return TRUE;
      }
      break;
    case WM_TIMER: {
      Win32Timer* timer = owner.TimerById(wParam);
      if (timer && timer->tick) timer->tick();
      return 0;
    }
    case WM_CLOSE:
      // A multi-line edit posts WM_CLOSE to its parent on Escape; a panel
      // must not take that for its own end.
      if (kind != ControlKind::kWindow) return systemProc ? CallSystem(message, wParam, lParam) : 0;
      if (!AllowClose()) return 0;
      if (this == owner.mainWindow) {
        DestroyWindow(hwnd);
      } else {
        visible = false;
        ShowWindow(hwnd, SW_HIDE);
      }
      return 0;
    case WM_DESTROY:
      if (kind == ControlKind::kWindow) {
        if (destroyHandler) destroyHandler();
        destroyHandler = nullptr;
        if (this == owner.mainWindow) owner.MainDestroyed();
      }
      break;
    case WM_GETDLGCODE:
      if (kind == ControlKind::kTextArea) {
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
      if (kind == ControlKind::kButton && buttonKind == ButtonKind::kPush) {
        Win32Control* root = FromHandle(GetAncestor(hwnd, GA_ROOT));
        auto* standard = root ? static_cast<Win32Control*>(root->defaultButton) : nullptr;
        if (standard != this) {
          const WPARAM style = message == WM_SETFOCUS ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
          SendMessageW(hwnd, BM_SETSTYLE, style, TRUE);
          // The default button takes the other of the two styles.
          if (standard && standard->hwnd) SendMessageW(standard->hwnd, BM_SETSTYLE, style ^ BS_DEFPUSHBUTTON, TRUE);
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
  if (kind == ControlKind::kWindow && visible) ShowWindow(hwnd, SW_SHOW);
}

void Win32Control::Destroy() {
  if (hwnd && kind == ControlKind::kWindow) DestroyWindow(hwnd);
}

// ---- The thunk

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

namespace {

// The hidden application window's own messages.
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

}  // namespace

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
  // The DPI functions came with Windows 10 (1607); older systems have one
  // DPI for the whole session, the screen's LOGPIXELSY.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto user32Function = [user32](auto* target, const char* name) {
    *target = reinterpret_cast<decltype(+*target)>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
  };
  user32Function(&getDpiForWindow_, "GetDpiForWindow");
  user32Function(&adjustWindowRectExForDpi_, "AdjustWindowRectExForDpi");
  UINT(WINAPI * getDpiForSystem)() = nullptr;
  user32Function(&getDpiForSystem, "GetDpiForSystem");
  if (getDpiForSystem) {
    dpi = int(getDpiForSystem());
  } else {
    HDC screen = GetDC(nullptr);
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  if (dpi <= 0) dpi = kBaseDpi;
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
  for (auto& control : controls) static_cast<Win32Control&>(*control).Destroy();
  if (applicationWindow) DestroyWindow(applicationWindow);
  while (timers_) delete std::exchange(timers_, timers_->next);
  const auto deleteObjects = [](auto* made) {
    while (made) {
      DeleteObject(made->handle);
      delete std::exchange(made, made->next);
    }
  };
  deleteObjects(fonts_);
  deleteObjects(brushes_);
}

Win32Timer* Win32Application::TimerById(UINT_PTR id) {
  for (Win32Timer* timer = timers_; timer; timer = timer->next)
    if (timer->id == id) return timer;
  return nullptr;
}

TextSize Win32Application::FramedWindowSize(int clientWidth, int clientHeight, int windowDpi) {
  RECT outer = {0, 0, clientWidth, clientHeight};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  if (adjustWindowRectExForDpi_) adjustWindowRectExForDpi_(&outer, style, FALSE, WS_EX_CONTROLPARENT, UINT(windowDpi));
  else AdjustWindowRectEx(&outer, style, FALSE, WS_EX_CONTROLPARENT);
  return {int(outer.right - outer.left), int(outer.bottom - outer.top)};
}

int Win32Application::WindowDpi(HWND window, int fallback) const {
  const int windowDpi = getDpiForWindow_ ? int(getDpiForWindow_(window)) : 0;
  return windowDpi > 0 ? windowDpi : fallback;
}

Timer* Win32Application::NewTimer(Window& owner, int intervalMilliseconds) {
  auto* timer = new Win32Timer;
  timer->owner = static_cast<Win32Control&>(owner).hwnd;
  timer->id = timers_ ? timers_->id + 1 : 1;
  timer->next = timers_;
  timers_ = timer;
  timer->interval_ = intervalMilliseconds;
  return timer;
}

bool Win32Application::Dispatch(MSG& msg) {
  if (msg.message == WM_MOUSEWHEEL) {
    // The wheel goes to the control under the mouse, not to the focus, so
    // that a turn over a window in the background reaches its handler.
    HWND under = WindowFromPoint(msg.pt);
    for (auto& control : controls)
      if (static_cast<Win32Control&>(*control).hwnd == under && control->mouseHandler) msg.hwnd = under;
  }
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  bool ours = false;
  for (auto& control : controls)
    if (control->kind == ControlKind::kWindow && static_cast<Win32Control&>(*control).hwnd == root) ours = true;
  if (ours && IsDialogMessageW(root, &msg)) return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

int Win32Application::Run() {
  running_ = true;
  // The taskbar button comes with the main window: a program that starts
  // with its main window hidden (an installation without any window) shows
  // none.
  if (mainWindow && mainWindow->visible) ShowWindow(applicationWindow, SW_SHOWNA);
  for (auto& control : controls)
    if (control->kind == ControlKind::kWindow) static_cast<Win32Control&>(*control).Appear();
  if (mainWindow && mainWindow->visible) SetForegroundWindow(static_cast<Win32Control*>(mainWindow)->hwnd);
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

int Win32Application::ShowMessageBox(Window* owner, std::string_view text, std::string_view caption,
                                     uint32_t style) {
  HWND ownerWindow = owner ? static_cast<Win32Control*>(owner)->hwnd : nullptr;
  return MessageBoxW(ownerWindow, Wide(text).c_str(), Wide(caption).c_str(), style);
}

namespace {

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

}  // namespace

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

std::unique_ptr<Application> CreateDesktopApplication(const std::string& title) {
  return std::make_unique<Win32Application>(title);
}

}  // namespace ui
