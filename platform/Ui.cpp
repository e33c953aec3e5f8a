// Portable half of the window and control layer: the gradient rule and the
// control model that both backends share (platform/UiModel.h).
#include "platform/Ui.h"

#include <algorithm>

#include "platform/UiModel.h"

namespace ui {

Font::Font() = default;

int ScaleToDpi(int value, int dpi) {
  // Halves away from zero, as MulDiv. No 64-bit division: a place times a
  // DPI stays far below 2^31.
  const int product = value * dpi;
  return product >= 0 ? (product + kBaseDpi / 2) / kBaseDpi : -((-product + kBaseDpi / 2) / kBaseDpi);
}

int UnscaleFromDpi(int value, int dpi) {
  if (dpi <= 0) return value;
  const int product = value * kBaseDpi;
  return product >= 0 ? (product + dpi / 2) / dpi : -((-product + dpi / 2) / dpi);
}

int UnscaleCovering(int value, int dpi) {
  int length = UnscaleFromDpi(value, dpi);
  while (ScaleToDpi(length, dpi) < value) ++length;
  while (length > 0 && ScaleToDpi(length - 1, dpi) >= value) --length;
  return length;
}

uint32_t GradientStripColour(uint32_t first, uint32_t second, int i, int n) {
  if (n <= 0) return first;
  i = std::clamp(i, 0, n - 1);
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int c1 = (first >> shift) & 0xFF;
    const int c2 = (second >> shift) & 0xFF;
    // i x (c2 - c1) needs up to 39 bits. A double holds it exactly, and the
    // quotient is exact or at least 1/n away from a whole number, so its
    // rounding never crosses one: the cast truncates toward zero as the rule
    // asks, with no 64-bit division code linked into the programs.
    const int channel = c1 + static_cast<int>(static_cast<double>(i) * (c2 - c1) / n);
    result |= uint32_t(channel & 0xFF) << shift;
  }
  return result;
}

// ---- ControlModel

ControlModel::ControlModel(ApplicationModel& owner, ControlKind controlKind, ControlModel* parentControl)
    : ControlState(), app(owner), kind(controlKind), parent(parentControl) {
  if (parent) {
    // A new control takes over its parent's colours and font.
    textColour = parent->textColour;
    background = parent->background;
    font = parent->font;
    parent->children.push_back(this);
  }
}

void ControlModel::SetVisible(bool value) {
  const bool wasVisible = visible;
  visible = value;
  PushVisible(wasVisible);
}

void ControlModel::SetEnabled(bool value) {
  enabled = value;
  PushEnabled();
}

void ControlModel::SetText(std::string_view value) {
  text = value;
  PushText();
  AutoSize();
}

void ControlModel::SetChecked(bool value) {
  checked = value;
  PushChecked();
  if (!value || kind != ControlKind::kButton || buttonKind != ButtonKind::kRadio || !parent) return;
  // One radio button of a parent is selected at a time.
  for (ControlModel* sibling : parent->children) {
    if (sibling != this && sibling->kind == ControlKind::kButton && sibling->buttonKind == ButtonKind::kRadio &&
        sibling->checked) {
      sibling->checked = false;
      sibling->PushChecked();
    }
  }
}

void ControlModel::Move(int newLeft, int newTop, int newWidth, int newHeight) {
  if (kind == ControlKind::kWindow) {
    // A window's frame keeps its size: the client area takes the change.
    clientWidth += newWidth - width;
    clientHeight += newHeight - height;
  }
  left = newLeft;
  top = newTop;
  width = newWidth;
  height = newHeight;
  PushPlace();
  for (ControlModel* child : children) child->FollowParent();
}

void ControlModel::SetLeft(int value) { Move(value, top, width, height); }
void ControlModel::SetTop(int value) { Move(left, value, width, height); }
void ControlModel::SetSize(int newWidth, int newHeight) { Move(left, top, newWidth, newHeight); }

void ControlModel::PlacedBySystem(const PixelRect& screen, int screenClientWidth, int screenClientHeight) {
  const PixelRect now = ScaledPlace();
  const int windowDpi = Dpi();
  if (screen.left != now.left) left = UnscaleFromDpi(screen.left, windowDpi);
  if (screen.top != now.top) top = UnscaleFromDpi(screen.top, windowDpi);
  if (screen.width != now.width || screen.height != now.height) {
    width = UnscaleFromDpi(screen.width, windowDpi);
    height = UnscaleFromDpi(screen.height, windowDpi);
    clientWidth = UnscaleFromDpi(screenClientWidth, windowDpi);
    clientHeight = UnscaleFromDpi(screenClientHeight, windowDpi);
  }
  for (ControlModel* child : children) child->FollowParent();
}

void ControlModel::ChangeDpi(int newDpi, const PixelRect& suggested) {
  if (newDpi <= 0) return;
  dpi = newDpi;
  // The client area keeps its 96-DPI size: the layout is the same.
  left = UnscaleFromDpi(suggested.left, dpi);
  top = UnscaleFromDpi(suggested.top, dpi);
  width = UnscaleFromDpi(suggested.width, dpi);
  height = UnscaleFromDpi(suggested.height, dpi);
  PushDpi(suggested);
  PushFont();
  // Parents come before their children in creation order, so a child that
  // fills its parent finds the parent in place.
  for (ControlModel* c : app.controls) {
    if (c == this || c->Root() != this) continue;
    c->PushFont();
    if (c->autoSize) c->AutoSize();
    else c->PushPlace();
  }
  if (hasRegion) PushRegion();
}

const ControlModel* ControlModel::Root() const {
  const ControlModel* root = this;
  while (root->parent) root = root->parent;
  return root;
}

int ControlModel::Dpi() const { return Root()->dpi; }

PixelRect ControlModel::ScaledPlace() const {
  const int windowDpi = Dpi();
  PixelRect place;
  place.left = ScaleToDpi(left, windowDpi);
  place.top = ScaleToDpi(top, windowDpi);
  if (kind == ControlKind::kWindow && frame == WindowFrame::kDialog) {
    const TextSize outer =
        app.FramedWindowSize(ScaleToDpi(clientWidth, windowDpi), ScaleToDpi(clientHeight, windowDpi), windowDpi);
    place.width = outer.width;
    place.height = outer.height;
    return place;
  }
  if (fillParent && parent) {
    const TextSize client = parent->ScaledClientSize();
    return PixelRect{0, 0, client.width, client.height};
  }
  if (autoSize) {
    // A measured text, not a table's edges: scaled whole, so that the
    // rounding of its edges never cuts a pixel off the text.
    place.width = ScaleToDpi(width, windowDpi);
    place.height = ScaleToDpi(height, windowDpi);
    return place;
  }
  place.width = ScaleToDpi(left + width, windowDpi) - place.left;
  place.height = ScaleToDpi(top + height, windowDpi) - place.top;
  return place;
}

TextSize ControlModel::ScaledClientSize() const {
  if (kind == ControlKind::kWindow) return {Scaled(clientWidth), Scaled(clientHeight)};
  const PixelRect place = ScaledPlace();
  return {place.width, place.height};
}

int ScaledFontHeight(const Font& font, int dpi) {
  constexpr std::string_view kRasterFace = "ms sans serif";
  bool raster = font.face.size() == kRasterFace.size();
  for (size_t i = 0; raster && i < kRasterFace.size(); ++i)
    raster = (font.face[i] | 0x20) == kRasterFace[i];  // ASCII letters and blanks only
  const int height = raster && font.height > 0 && font.height < 13 ? 13 : font.height;
  return ScaleToDpi(height, dpi);
}

void ControlModel::SetFont(const Font& value) {
  font = value;
  PushFont();
  AutoSize();
}

void ControlModel::SetTextColour(Colour colour) {
  textColour = colour;
  PushColours();
}

void ControlModel::SetBackgroundColour(Colour colour) {
  background = colour;
  PushColours();
}

void ControlModel::SetGradient(Colour first, Colour second, bool isVertical) {
  gradientFirst = first;
  gradientSecond = second;
  vertical = isVertical;
  PushColours();
}

void ControlModel::BringToFront() {
  if (parent) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    siblings.push_back(this);
  }
  PushBroughtToFront();
}

void ControlModel::DrawRectangle(int l, int t, int r, int b) {
  const DrawnRectangle rect{l, t, r, b, app.Resolve(brush)};
  if (!drawn.empty()) {
    const DrawnRectangle& last = drawn.back();
    if (l <= last.left && t <= last.top && r >= last.right && b >= last.bottom) drawn.pop_back();
  }
  drawn.push_back(rect);
  PushRectangle(rect);
}

void ControlModel::SetClientSize(int newClientWidth, int newClientHeight) {
  // The frame around the client area keeps its size.
  SetSize(newClientWidth + (width - ClientWidth()), newClientHeight + (height - ClientHeight()));
}

void ControlModel::CentreOnScreen() {
  Move((app.ScreenWidth() - width) / 2, (app.ScreenHeight() - height) / 2, width, height);
}

void ControlModel::ShowInFront() {
  SetVisible(true);
  PushShownInFront();
}

void ControlModel::ShowMaximized() {
  const bool wasVisible = visible;
  maximized = true;
  visible = true;
  PushMaximized(wasVisible);
}

void ControlModel::SetFixedSize() {
  fixedSize = true;
  fixedWidth = width;
  fixedHeight = height;
}

void ControlModel::SetEllipticRegion(int l, int t, int r, int b) {
  hasRegion = true;
  regionLeft = l;
  regionTop = t;
  regionRight = r;
  regionBottom = b;
  PushRegion();
}

void ControlModel::RemoveCloseCommand() {
  closeCommandRemoved = true;
  PushCloseCommandRemoved();
}

void ControlModel::SetDefaultButton(Control* button) {
  defaultButton = static_cast<ControlModel*>(button);
  PushDefaultButton();
}

void ControlModel::Click() {
  if (kind == ControlKind::kButton && buttonKind == ButtonKind::kCheck) SetChecked(!checked);
  if (kind == ControlKind::kButton && buttonKind == ButtonKind::kRadio) SetChecked(true);
  if (clickHandler) clickHandler();
}

bool ControlModel::AllowClose() { return closeHandler ? closeHandler() : true; }

void ControlModel::AutoSize() {
  if (!autoSize) return;
  const TextSize size = app.MeasureText(font, text, Dpi());
  if (kind == ControlKind::kButton) {
    // The box or circle, the gap before the text, the text.
    const int box = app.ChoiceBoxSize();
    width = box + app.ChoiceGap() + size.width;
    height = std::max(size.height, box) + 2;
  } else {
    width = size.width;
    height = size.height;
  }
  PushPlace();
}

void ControlModel::FollowParent() {
  if (!fillParent || !parent) return;
  Move(0, 0, parent->ClientWidth(), parent->ClientHeight());
}

// ---- ApplicationModel

ApplicationModel::~ApplicationModel() {
  for (ControlModel* control : controls) delete control;
}

ControlModel* ApplicationModel::Add(ControlKind kind, Control* parent) {
  controls.push_back(MakeControl(kind, static_cast<ControlModel*>(parent)).release());
  return controls.back();
}

namespace {

// A panel's place: its parent's client area when it fills the parent,
// otherwise the one its arguments give (PanelArgs or GradientArgs).
template <typename PanelArgsType>
void PlacePanel(ControlModel& c, const PanelArgsType& args) {
  c.fillParent = args.fillParent;
  c.edge = args.edge;
  c.left = args.left;
  c.top = args.top;
  c.width = args.width;
  c.height = args.height;
  if (c.fillParent && c.parent) {
    c.left = 0;
    c.top = 0;
    c.width = c.parent->ClientWidth();
    c.height = c.parent->ClientHeight();
  }
}

template <typename ArgsType>
void Place(ControlModel& c, const ArgsType& args) {
  c.left = args.left;
  c.top = args.top;
  c.width = args.width;
  c.height = args.height;
}

}  // namespace

Window* ApplicationModel::NewWindow(const WindowArgs& args) {
  ControlModel* window = Add(ControlKind::kWindow, nullptr);
  if (!mainWindow) mainWindow = window;
  window->text = args.caption;
  window->left = args.left;
  window->top = args.top;
  // The outer size is that of the client size under a caption and sizing
  // border; a popup keeps that outer size without them.
  window->dpi = dpi;
  const TextSize outer =
      FramedWindowSize(ScaleToDpi(args.clientWidth, dpi), ScaleToDpi(args.clientHeight, dpi), dpi);
  window->width = UnscaleFromDpi(outer.width, dpi);
  window->height = UnscaleFromDpi(outer.height, dpi);
  window->frame = args.frame;
  window->clientWidth = args.frame == WindowFrame::kDialog ? args.clientWidth : window->width;
  window->clientHeight = args.frame == WindowFrame::kDialog ? args.clientHeight : window->height;
  window->waitCursor = args.waitCursor;
  window->icon = args.iconResource;
  window->visible = args.visible;
  Realize(*window);
  return window;
}

Control* ApplicationModel::NewPanel(Control& parent, const PanelArgs& args) {
  ControlModel* c = Add(ControlKind::kPanel, &parent);
  PlacePanel(*c, args);
  c->visible = args.visible;
  if (args.background) c->background = *args.background;
  Realize(*c);
  return c;
}

Control* ApplicationModel::NewGradientPanel(Control& parent, const GradientArgs& args) {
  ControlModel* c = Add(ControlKind::kGradient, &parent);
  PlacePanel(*c, args);
  c->gradientFirst = args.first;
  c->gradientSecond = args.second;
  c->vertical = args.vertical;
  Realize(*c);
  return c;
}

Control* ApplicationModel::NewLabel(Control& parent, const LabelArgs& args) {
  ControlModel* c = Add(ControlKind::kLabel, &parent);
  Place(*c, args);
  c->visible = args.visible;
  c->enabled = args.enabled;
  c->transparent = args.transparent;
  if (args.font) c->font = *args.font;
  if (args.textColour) c->textColour = *args.textColour;
  c->autoSize = args.width == 0 && args.height == 0;
  c->text = args.text;
  c->AutoSize();
  Realize(*c);
  return c;
}

Control* ApplicationModel::NewTextArea(Control& parent, const TextAreaArgs& args) {
  ControlModel* c = Add(ControlKind::kTextArea, &parent);
  Place(*c, args);
  c->scrolling = args.scrolling;
  c->readOnly = true;
  c->multiLine = true;
  c->edge = args.scrolling == Scrolling::kNone ? Edge::kNone : Edge::kSunken;
  if (args.background) c->background = *args.background;
  if (args.font) c->font = *args.font;
  c->text = args.text;
  Realize(*c);
  return c;
}

Control* ApplicationModel::NewEdit(Control& parent, const EditArgs& args) {
  ControlModel* c = Add(ControlKind::kEdit, &parent);
  Place(*c, args);
  c->edge = Edge::kSunken;
  c->background = Colour::System(kColourWindow);
  c->text = args.text;
  Realize(*c);
  return c;
}

Control* ApplicationModel::NewButton(Control& parent, const ButtonArgs& args) {
  ControlModel* c = Add(ControlKind::kButton, &parent);
  Place(*c, args);
  c->buttonKind = args.kind;
  c->visible = args.visible;
  c->enabled = args.enabled;
  if (args.font) c->font = *args.font;
  c->autoSize = args.kind != ButtonKind::kPush && args.width == 0 && args.height == 0;
  c->text = args.text;
  c->AutoSize();
  Realize(*c);
  // Checked once it is real, so that a radio button clears its group.
  if (args.checked) c->SetChecked(true);
  return c;
}

Control* ApplicationModel::NewImage(Control& parent, const ImageArgs& args) {
  ControlModel* c = Add(ControlKind::kImage, &parent);
  Place(*c, args);
  Realize(*c);
  return c;
}

}  // namespace ui
