// The Win32 backend's controls: each made real from its state in the model,
// and every later change of state pushed to its window handle.
#include "platform/Text_win.h"
#include "platform/Ui_win.h"

namespace ui {

using platform::Wide;

Win32Control::Win32Control(Win32Application& application, ControlKind controlKind, Win32Control* parentControl)
    : ControlModel(application, controlKind, parentControl), owner(application) {}

// A control's frame (a sunken or thin edge) takes pixels from its client
// area; a window's client area is the model's.
int Win32Control::ClientWidth() const {
  if (!hwnd || kind == ControlKind::kWindow) return ControlModel::ClientWidth();
  return UnscaleFromDpi(ScaledClientSize().width, Dpi());
}

int Win32Control::ClientHeight() const {
  if (!hwnd || kind == ControlKind::kWindow) return ControlModel::ClientHeight();
  return UnscaleFromDpi(ScaledClientSize().height, Dpi());
}

TextSize Win32Control::ScaledClientSize() const {
  if (!hwnd) return ControlModel::ScaledClientSize();
  RECT r;
  GetClientRect(hwnd, &r);
  return {int(r.right), int(r.bottom)};
}

void Win32Control::Repaint() {
  if (transparent && parent) {
    InvalidateUnder();
    UpdateWindow(parentControl()->hwnd);
  }
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Win32Control::InvalidateUnder() {
  if (!parent || !hwnd) return;
  const PixelRect place = ScaledPlace();
  RECT r = {place.left, place.top, place.left + place.width, place.top + place.height};
  RedrawWindow(parentControl()->hwnd, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

bool Win32Control::HasFocus() const {
  HWND focus = hwnd ? GetFocus() : nullptr;
  return focus && (focus == hwnd || IsChild(hwnd, focus));
}

// ---- Pushes

void Win32Control::PushVisible(bool) {
  if (!hwnd) return;
  if (kind == ControlKind::kWindow) {
    // Windows appear when the loop starts; until then only the flag changes.
    if (owner.running()) ShowWindow(hwnd, visible ? SW_SHOW : SW_HIDE);
    return;
  }
  if (transparent) InvalidateUnder();
  // The keyboard focus does not stay in a control that disappears: it moves
  // on to the window's first reachable control, as a dialog would move it.
  const bool hadFocus = !visible && HasFocus();
  ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
  if (hadFocus) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    HWND next = GetNextDlgTabItem(root, nullptr, FALSE);
    SetFocus(next ? next : root);
  }
}

void Win32Control::PushEnabled() {
  if (!hwnd) return;
  // A disabled control loses the keyboard focus, and with no focus the
  // dialog keys (Tab, Enter, Escape) reach nothing: move it on first.
  if (!enabled && HasFocus()) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    HWND next = GetNextDlgTabItem(root, hwnd, FALSE);
    SetFocus(next && next != hwnd ? next : root);
  }
  EnableWindow(hwnd, enabled);
  if (kind == ControlKind::kLabel) Invalidate();
}

void Win32Control::PushText() {
  if (!hwnd) return;
  if (transparent) InvalidateUnder();
  settingText = true;
  SetWindowTextW(hwnd, Wide(text).c_str());
  settingText = false;
  if (kind == ControlKind::kLabel) {
    if (transparent) InvalidateUnder();
    Invalidate();
  }
}

void Win32Control::PushChecked() {
  if (hwnd && kind == ControlKind::kButton) SendMessageW(hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Win32Control::PushPlace() {
  if (!hwnd) return;
  if (transparent) InvalidateUnder();
  const PixelRect place = ScaledPlace();
  SetWindowPos(hwnd, nullptr, place.left, place.top, place.width, place.height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (transparent) InvalidateUnder();
}

void Win32Control::PushFont() {
  if (!hwnd) return;
  SendMessageW(hwnd, WM_SETFONT, WPARAM(owner.FontHandle(font, Dpi())), TRUE);
  Invalidate();
}

void Win32Control::PushBroughtToFront() {
  if (kind == ControlKind::kWindow) {
    SetForegroundWindow(hwnd);
    return;
  }
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Control::PushShownInFront() {
  if (!owner.running()) return;
  SetForegroundWindow(hwnd);
  HWND focus = GetFocus();
  if (!focus || !IsChild(hwnd, focus)) {
    HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    SetFocus(first ? first : hwnd);
  }
}

void Win32Control::PushMaximized(bool) { ShowWindow(hwnd, SW_SHOWMAXIMIZED); }

void Win32Control::PushRegion() {
  // GDI leaves the right and bottom edge out of a region made from a
  // rectangle; one more on each gives the ellipse the full width and height
  // asked for (280 x 76 for (4, 4)-(284, 80)). The window owns the region.
  SetWindowRgn(hwnd,
               CreateEllipticRgn(Scaled(regionLeft), Scaled(regionTop), Scaled(regionRight) + 1,
                                 Scaled(regionBottom) + 1),
               TRUE);
}

void Win32Control::PushCloseCommandRemoved() { DeleteMenu(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND); }

void Win32Control::PushDpi(const PixelRect& suggested) {
  placingForDpi = true;
  SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.width, suggested.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  placingForDpi = false;
  Invalidate();
}

void Win32Control::PushDefaultButton() {
  auto* button = static_cast<Win32Control*>(defaultButton);
  if (button && button->hwnd) SendMessageW(button->hwnd, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// ---- Making controls real

namespace {

DWORD EdgeStyle(Edge edge) { return edge == Edge::kThin ? WS_BORDER : edge == Edge::kRaised ? WS_DLGFRAME : 0; }
DWORD EdgeExStyle(Edge edge) { return edge == Edge::kSunken ? WS_EX_STATICEDGE : 0; }

}  // namespace

std::unique_ptr<ControlModel> Win32Application::MakeControl(ControlKind kind, ControlModel* parent) {
  auto control = std::make_unique<Win32Control>(*this, kind, static_cast<Win32Control*>(parent));
  control->id = nextId_++;
  return control;
}

void Win32Application::CreateChild(Win32Control& control, const wchar_t* className, DWORD style, DWORD exStyle) {
  const bool ours = className == kControlClass;
  style |= WS_CHILD | WS_CLIPSIBLINGS | (control.visible ? WS_VISIBLE : 0) | (control.enabled ? 0 : WS_DISABLED);
  const PixelRect place = control.ScaledPlace();
  HWND hwnd = CreateWindowExW(exStyle, className, Wide(control.text).c_str(), style, place.left, place.top,
                              place.width, place.height, control.parentControl()->hwnd,
                              HMENU(INT_PTR(control.id)), instance, ours ? &control : nullptr);
  if (!ours && hwnd) {
    control.hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(&control));
    control.systemProc = WNDPROC(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, LONG_PTR(SubclassProc)));
  }
}

void Win32Application::Realize(ControlModel& model) {
  auto& c = static_cast<Win32Control&>(model);
  switch (c.kind) {
    case ControlKind::kWindow: {
      // The size is that of a framed window; a popup keeps it without the frame.
      const DWORD framed = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
      const DWORD style = c.frame == WindowFrame::kPopup ? WS_POPUP | WS_CLIPCHILDREN : framed | WS_CLIPCHILDREN;
      const PixelRect place = c.ScaledPlace();
      CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, Wide(c.text).c_str(), style, place.left, place.top,
                      place.width, place.height, applicationWindow, nullptr, instance, &c);
      // Made on a screen of another DPI than the system's: laid out for it.
      const int screenDpi = c.hwnd ? WindowDpi(c.hwnd, c.dpi) : c.dpi;
      if (screenDpi != c.dpi) {
        c.dpi = screenDpi;
        c.SetSize(c.width, c.height);
      }
      if (c.icon) {
        HICON icon = LoadIconW(instance, Wide(c.icon).c_str());
        if (icon) {
          SendMessageW(c.hwnd, WM_SETICON, ICON_BIG, LPARAM(icon));
          SendMessageW(c.hwnd, WM_SETICON, ICON_SMALL, LPARAM(icon));
        }
      }
      return;
    }
    case ControlKind::kPanel:
      CreateChild(c, kControlClass, EdgeStyle(c.edge), WS_EX_CONTROLPARENT | EdgeExStyle(c.edge));
      return;
    case ControlKind::kGradient:
      // No WS_CLIPCHILDREN: transparent labels on it show the gradient.
      CreateChild(c, kControlClass, EdgeStyle(c.edge), WS_EX_CONTROLPARENT | EdgeExStyle(c.edge));
      return;
    case ControlKind::kImage:
      CreateChild(c, kControlClass, 0, 0);
      return;
    case ControlKind::kLabel:
      CreateChild(c, kControlClass, 0, c.transparent ? WS_EX_TRANSPARENT : 0);
      break;
    case ControlKind::kTextArea: {
      DWORD style = WS_TABSTOP | ES_MULTILINE | ES_READONLY;
      if (c.scrolling == Scrolling::kVerticalWrapped) style |= WS_VSCROLL | ES_AUTOVSCROLL;
      if (c.scrolling == Scrolling::kBothUnwrapped) style |= WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
      CreateChild(c, L"EDIT", style, c.scrolling == Scrolling::kNone ? 0 : WS_EX_CLIENTEDGE);
      break;
    }
    case ControlKind::kEdit:
      CreateChild(c, L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
      break;
    case ControlKind::kButton: {
      // Check boxes and radio buttons do not check themselves: the model
      // does on the click (ControlModel::Click), and a radio group is
      // exactly the radio buttons of one parent.
      const DWORD kindStyle = c.buttonKind == ButtonKind::kPush    ? BS_PUSHBUTTON
                              : c.buttonKind == ButtonKind::kCheck ? BS_CHECKBOX
                                                                   : BS_RADIOBUTTON;
      CreateChild(c, L"BUTTON", kindStyle | WS_TABSTOP, 0);
      break;
    }
  }
  // The controls that show text take their font.
  SendMessageW(c.hwnd, WM_SETFONT, WPARAM(FontHandle(c.font, c.Dpi())), TRUE);
}

}  // namespace ui
