// The window and control layer in memory, for tests.
#include "platform/Ui_headless.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/File.h"
#include "platform/Text.h"

namespace ui {

namespace {

HeadlessControl* WindowOf(const HeadlessControl* control) {
  const HeadlessControl* c = control;
  while (c->parent) c = c->parent;
  return const_cast<HeadlessControl*>(c);
}

uint32_t Le(std::string_view bytes, size_t pos, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= uint32_t(uint8_t(bytes[pos + i])) << (8 * i);
  return value;
}

// Records the bitmap draws of a paint handler.
class RecordingCanvas : public Canvas {
 public:
  explicit RecordingCanvas(HeadlessControl& control) : control_(control) {}
  void DrawBitmap(const Bitmap& bitmap, int x, int y, bool transparent) override {
    DrawCall call;
    call.kind = DrawCall::kBitmap;
    call.bitmap = &bitmap;
    call.x = x;
    call.y = y;
    call.transparent = transparent;
    control_.draws.push_back(call);
  }

 private:
  HeadlessControl& control_;
};

}  // namespace

bool ReadBitmapInfo(std::string_view bytes, int* width, int* height, uint32_t* topLeft) {
  // BITMAPFILEHEADER (14 bytes): "BM", file size, reserved, pixel offset.
  // BITMAPINFOHEADER (40+ bytes): size, width, height (negative: top-down),
  // planes, bit count, compression, ...; palette of RGBQUAD after it.
  if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t pixelOffset = Le(bytes, 10, 4);
  const uint32_t headerSize = Le(bytes, 14, 4);
  if (headerSize < 40 || headerSize > bytes.size() - 14) return false;
  const int32_t w = int32_t(Le(bytes, 18, 4));
  const int32_t h = int32_t(Le(bytes, 22, 4));
  const uint32_t bits = Le(bytes, 28, 2);
  const uint32_t compression = Le(bytes, 30, 4);
  if (w <= 0 || h == 0 || h == INT32_MIN) return false;
  if (compression != 0 && !(compression == 3 && bits == 32)) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  const uint64_t rows = uint64_t(h < 0 ? -int64_t(h) : h);
  const uint64_t stride = ((uint64_t(w) * bits + 31) / 32) * 4;
  // Each factor is checked first, so the product cannot wrap.
  if (pixelOffset > bytes.size() || stride > bytes.size() || rows > bytes.size() ||
      stride * rows > bytes.size() - pixelOffset)
    return false;
  // The top row is the first stored row of a top-down bitmap, the last of a
  // bottom-up one.
  const uint64_t topRow = pixelOffset + (h < 0 ? 0 : stride * (rows - 1));
  uint32_t pixel = 0;
  if (bits >= 24) {
    pixel = Le(bytes, size_t(topRow), 3);  // B, G, R
    pixel = ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
  } else {
    const uint8_t first = uint8_t(bytes[size_t(topRow)]);
    const uint32_t index = first >> (8 - bits);
    const uint64_t entry = 14 + uint64_t(headerSize) + 4 * uint64_t(index);
    if (entry + 4 > pixelOffset) return false;
    const uint32_t quad = Le(bytes, size_t(entry), 3);  // B, G, R
    pixel = ((quad & 0xFF) << 16) | (quad & 0xFF00) | ((quad >> 16) & 0xFF);
  }
  *width = w;
  *height = int(rows);
  *topLeft = pixel;
  return true;
}

int TextHeight(const Font& font) {
  const int cell = font.height > 0 ? font.height : font.height < 0 ? -font.height : 13;
  return cell;
}

int TextWidth(const Font& font, std::string_view text) {
  int count = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    text::NextCodePoint(text, &pos);
    ++count;
  }
  return count * ((TextHeight(font) + 1) / 2);
}

// ---- HeadlessControl

HeadlessControl::HeadlessControl(HeadlessApplication& owner, ControlKind controlKind,
                                 HeadlessControl* parentControl)
    : app(owner), kind(controlKind), parent(parentControl) {
  if (parent) {
    // A new control takes over its parent's colours and font.
    textColour = parent->textColour;
    background = parent->background;
    font = parent->font;
    parent->children.push_back(this);
  }
}

void HeadlessControl::SetVisible(bool value) {
  const bool appearing = value && !visible;
  visible = value;
  if (kind == ControlKind::kWindow && appearing && app.started && showHandler) showHandler();
}

void HeadlessControl::SetText(const std::string& value) {
  text = value;
  AutoSize();
}

void HeadlessControl::SetChecked(bool value) {
  checked = value;
  if (value && kind == ControlKind::kButton && buttonKind == ButtonKind::kRadio && parent) {
    for (HeadlessControl* sibling : parent->children) {
      if (sibling != this && sibling->kind == ControlKind::kButton &&
          sibling->buttonKind == ButtonKind::kRadio)
        sibling->checked = false;
    }
  }
}

void HeadlessControl::SetSize(int newWidth, int newHeight) {
  width = newWidth;
  height = newHeight;
  if (kind == ControlKind::kWindow) {
    if (frame == WindowFrame::kDialog) {
      clientWidthValue = width - 2 * app.frameWidth;
      clientHeightValue = height - 2 * app.frameWidth - app.captionHeight;
    } else {
      clientWidthValue = width;
      clientHeightValue = height;
    }
  }
  for (HeadlessControl* child : children) child->FollowParent();
}

void HeadlessControl::SetFont(const Font& value) {
  font = value;
  AutoSize();
}

void HeadlessControl::SetGradient(Colour first, Colour second, bool isVertical) {
  gradientFirst = first;
  gradientSecond = second;
  vertical = isVertical;
}

void HeadlessControl::BringToFront() {
  if (!parent) {
    app.foreground = this;
    return;
  }
  auto& siblings = parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  siblings.push_back(this);
}

void HeadlessControl::Repaint() {
  ++repaints;
  if (paintHandler) app.Paint(this);
}

void HeadlessControl::DrawRectangle(int l, int t, int r, int b) {
  DrawCall call;
  call.kind = DrawCall::kRectangle;
  call.left = l;
  call.top = t;
  call.right = r;
  call.bottom = b;
  call.brush = app.Resolve(brush);
  draws.push_back(call);
}

int HeadlessControl::ClientWidth() const {
  return kind == ControlKind::kWindow ? clientWidthValue : width;
}

int HeadlessControl::ClientHeight() const {
  return kind == ControlKind::kWindow ? clientHeightValue : height;
}

void HeadlessControl::SetClientSize(int clientWidth, int clientHeight) {
  if (kind != ControlKind::kWindow) {
    SetSize(clientWidth, clientHeight);
    return;
  }
  const int frameX = frame == WindowFrame::kDialog ? 2 * app.frameWidth : 0;
  const int frameY = frame == WindowFrame::kDialog ? 2 * app.frameWidth + app.captionHeight : 0;
  SetSize(clientWidth + frameX, clientHeight + frameY);
}

void HeadlessControl::CentreOnScreen() {
  left = (app.screenWidth - width) / 2;
  top = (app.screenHeight - height) / 2;
}

void HeadlessControl::ShowInFront() {
  SetVisible(true);
  app.foreground = this;
  if (!focus) {
    for (HeadlessControl* c : children)
      if (c->kind == ControlKind::kButton || c->kind == ControlKind::kEdit) {
        focus = c;
        break;
      }
  }
}

void HeadlessControl::ShowMaximized() {
  maximized = true;
  left = 0;
  top = 0;
  SetSize(app.screenWidth, app.screenHeight);
  SetVisible(true);
}

void HeadlessControl::PostClose() { app.posted.push_back(this); }

void HeadlessControl::SetEllipticRegion(int l, int t, int r, int b) {
  hasRegion = true;
  regionLeft = l;
  regionTop = t;
  regionRight = r;
  regionBottom = b;
}

void HeadlessControl::SetDefaultButton(Control* button) {
  defaultButton = static_cast<HeadlessControl*>(button);
}

void HeadlessControl::SetCancelButton(Control* button) {
  cancelButton = static_cast<HeadlessControl*>(button);
}

void HeadlessControl::AutoSize() {
  if (!autoSize) return;
  const int textWidth = TextWidth(font, text);
  const int textHeight = TextHeight(font);
  if (kind == ControlKind::kButton) {
    // Box or circle of 13 pixels, a gap, the text.
    width = 13 + 4 + textWidth;
    height = std::max(textHeight, 13) + 2;
  } else {
    width = textWidth;
    height = textHeight;
  }
}

void HeadlessControl::FollowParent() {
  if (!fillParent || !parent) return;
  left = 0;
  top = 0;
  SetSize(parent->ClientWidth(), parent->ClientHeight());
}

// ---- HeadlessApplication

HeadlessApplication::HeadlessApplication(std::string applicationTitle, platform::FileSystem* fileSystem)
    : title(std::move(applicationTitle)), files(fileSystem) {
  // GetSysColor in Windows' classic scheme, 0x00BBGGRR, indices 0 to 30.
  static const uint32_t kClassic[31] = {
      0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
      0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
      0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xFF6B33, 0xC8D0D4};
  std::copy(std::begin(kClassic), std::end(kClassic), systemColours);
}

// Destroy handlers are not run here: a test's handlers may refer to objects
// that are already gone. A test that needs them closes the main window.
HeadlessApplication::~HeadlessApplication() = default;

HeadlessControl* HeadlessApplication::Add(ControlKind kind, Control& parent) {
  controls.push_back(std::make_unique<HeadlessControl>(*this, kind, Of(&parent)));
  return controls.back().get();
}

Window* HeadlessApplication::NewWindow(const WindowArgs& args) {
  controls.push_back(std::make_unique<HeadlessControl>(*this, ControlKind::kWindow, nullptr));
  HeadlessControl* window = controls.back().get();
  if (!mainWindow) mainWindow = window;
  window->text = args.caption;
  window->left = args.left;
  window->top = args.top;
  window->waitCursor = args.waitCursor;
  window->icon = args.iconResource ? args.iconResource : "";
  window->visible = args.visible;
  // The outer size comes from the client size under a caption and sizing
  // border; a popup keeps that outer size.
  window->frame = WindowFrame::kDialog;
  window->SetClientSize(args.clientWidth, args.clientHeight);
  window->frame = args.frame;
  window->SetSize(window->width, window->height);
  return window;
}

Control* HeadlessApplication::NewPanel(Control& parent, const PanelArgs& args) {
  HeadlessControl* c = Add(ControlKind::kPanel, parent);
  c->left = args.left;
  c->top = args.top;
  c->edge = args.edge;
  c->visible = args.visible;
  if (args.background) c->background = *args.background;
  c->fillParent = args.fillParent;
  c->SetSize(args.width, args.height);
  c->FollowParent();
  return c;
}

Control* HeadlessApplication::NewGradientPanel(Control& parent, const GradientArgs& args) {
  HeadlessControl* c = Add(ControlKind::kGradient, parent);
  c->left = args.left;
  c->top = args.top;
  c->edge = args.edge;
  c->fillParent = args.fillParent;
  c->SetGradient(args.first, args.second, args.vertical);
  c->SetSize(args.width, args.height);
  c->FollowParent();
  return c;
}

Control* HeadlessApplication::NewLabel(Control& parent, const LabelArgs& args) {
  HeadlessControl* c = Add(ControlKind::kLabel, parent);
  c->left = args.left;
  c->top = args.top;
  c->visible = args.visible;
  c->enabled = args.enabled;
  c->transparent = args.transparent;
  if (args.font) c->font = *args.font;
  if (args.textColour) c->textColour = *args.textColour;
  c->autoSize = args.width == 0 && args.height == 0;
  c->width = args.width;
  c->height = args.height;
  c->SetText(args.text);
  return c;
}

Control* HeadlessApplication::NewTextArea(Control& parent, const TextAreaArgs& args) {
  HeadlessControl* c = Add(ControlKind::kTextArea, parent);
  c->left = args.left;
  c->top = args.top;
  c->width = args.width;
  c->height = args.height;
  c->scrolling = args.scrolling;
  c->readOnly = true;
  c->multiLine = true;
  c->edge = args.scrolling == Scrolling::kNone ? Edge::kNone : Edge::kSunken;
  if (args.background) c->background = *args.background;
  if (args.font) c->font = *args.font;
  c->text = args.text;
  return c;
}

Control* HeadlessApplication::NewEdit(Control& parent, const EditArgs& args) {
  HeadlessControl* c = Add(ControlKind::kEdit, parent);
  c->left = args.left;
  c->top = args.top;
  c->width = args.width;
  c->height = args.height;
  c->edge = Edge::kSunken;
  c->background = Colour::System(kColourWindow);
  c->text = args.text;
  return c;
}

Control* HeadlessApplication::NewButton(Control& parent, const ButtonArgs& args) {
  HeadlessControl* c = Add(ControlKind::kButton, parent);
  c->buttonKind = args.kind;
  c->left = args.left;
  c->top = args.top;
  c->visible = args.visible;
  c->enabled = args.enabled;
  if (args.font) c->font = *args.font;
  c->autoSize = args.kind != ButtonKind::kPush && args.width == 0 && args.height == 0;
  c->width = args.width;
  c->height = args.height;
  c->SetText(args.text);
  if (args.checked) c->SetChecked(true);
  return c;
}

Control* HeadlessApplication::NewImage(Control& parent, const ImageArgs& args) {
  HeadlessControl* c = Add(ControlKind::kImage, parent);
  c->left = args.left;
  c->top = args.top;
  c->width = args.width;
  c->height = args.height;
  return c;
}

Timer* HeadlessApplication::NewTimer(Window& owner, int intervalMilliseconds) {
  timers.push_back(std::make_unique<HeadlessTimer>());
  HeadlessTimer* timer = timers.back().get();
  timer->owner = Of(&owner);
  timer->interval = intervalMilliseconds;
  return timer;
}

std::unique_ptr<Bitmap> HeadlessApplication::LoadBitmapFile(const std::string& path, int defaultWidth,
                                                            int defaultHeight) {
  auto bitmap = std::make_unique<HeadlessBitmap>();
  bitmap->path = path;
  bitmap->width = defaultWidth;
  bitmap->height = defaultHeight;
  std::string bytes;
  if (files) {
    if (auto file = files->Open(path, platform::OpenMode::kRead)) {
      char buffer[65536];
      uint32_t done = 0;
      while (file->Read(buffer, sizeof buffer, &done) && done > 0) bytes.append(buffer, done);
    }
  } else {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  int width = 0, height = 0;
  uint32_t topLeft = 0;
  if (ReadBitmapInfo(bytes, &width, &height, &topLeft)) {
    bitmap->loaded = true;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->topLeft = topLeft;
  }
  return bitmap;
}

void HeadlessApplication::Start() {
  if (started) return;
  started = true;
  for (auto& control : controls)
    if (control->kind == ControlKind::kWindow && control->visible && control->showHandler)
      control->showHandler();
}

int HeadlessApplication::Run() {
  Start();
  for (int round = 0; round < 10000 && !ended; ++round) {
    bool worked = RunPostedCloses() > 0;
    if (ended) break;
    for (size_t i = 0; i < timers.size() && !ended; ++i) worked = Tick(timers[i].get()) || worked;
    if (!worked) break;
  }
  return exitCode;
}

void HeadlessApplication::ProcessMessages() {
  ++messagePumps;
  RunPostedCloses();
}

void HeadlessApplication::ExitProcess(int code) {
  exitProcessCode = code;
  ended = true;
}

uint32_t HeadlessApplication::SystemColour(int index) {
  return index >= 0 && index < 31 ? systemColours[index] : 0;
}

int HeadlessApplication::ShowMessageBox(Window* owner, const std::string& text, const std::string& caption,
                                        uint32_t style) {
  int answer;
  if (!messageAnswers.empty()) {
    answer = messageAnswers.front();
    messageAnswers.pop_front();
  } else {
    // No scripted answer: the answer that changes nothing.
    answer = (style & 0xF) == kMbYesNo ? kIdNo : kIdOk;
  }
  messageBoxes.push_back(MessageBoxCall{owner, text, caption, style, answer});
  return answer;
}

bool HeadlessApplication::BrowseForFolder(const FolderBrowserArgs& args, std::string* chosen) {
  std::optional<std::string> result;
  if (!folderResults.empty()) {
    result = folderResults.front();
    folderResults.pop_front();
  }
  folderBrowsers.push_back(FolderBrowserCall{args, result});
  if (!result) return false;
  *chosen = *result;
  return true;
}

bool HeadlessApplication::OnScreen(const Control* control) {
  for (auto* c = static_cast<const HeadlessControl*>(control); c; c = c->parent) {
    if (!c->visible || c->destroyed) return false;
    if (!c->parent && !c->app.started) return false;
  }
  return true;
}

bool HeadlessApplication::Click(Control* control) {
  HeadlessControl* c = Of(control);
  if (ended || !OnScreen(c)) return false;
  for (HeadlessControl* p = c; p; p = p->parent)
    if (!p->enabled) return false;
  if (c->kind == ControlKind::kButton) {
    if (c->buttonKind == ButtonKind::kCheck) c->SetChecked(!c->checked);
    if (c->buttonKind == ButtonKind::kRadio) c->SetChecked(true);
  }
  WindowOf(c)->focus = c;
  if (c->clickHandler) c->clickHandler();
  return true;
}

void HeadlessApplication::Focus(Control* control) {
  HeadlessControl* c = Of(control);
  WindowOf(c)->focus = c;
}

bool HeadlessApplication::PressEnter(Window* window) {
  HeadlessControl* w = Of(window);
  HeadlessControl* focus = w->focus;
  if (focus && OnScreen(focus) && focus->enabled) {
    // A focused push button takes Enter itself; a multi-line text area keeps it.
    if (focus->kind == ControlKind::kButton && focus->buttonKind == ButtonKind::kPush)
      return Click(focus);
    if (focus->multiLine) return false;
  }
  return w->defaultButton && Click(w->defaultButton);
}

bool HeadlessApplication::PressEscape(Window* window) {
  HeadlessControl* w = Of(window);
  return w->cancelButton && Click(w->cancelButton);
}

void HeadlessApplication::CloseAccepted(HeadlessControl* window) {
  if (window == mainWindow) {
    window->visible = false;
    window->destroyed = true;
    if (window->destroyHandler) window->destroyHandler();
    ended = true;
  } else {
    window->visible = false;
  }
}

int HeadlessApplication::RunPostedCloses() {
  int count = 0;
  while (!posted.empty() && !ended) {
    HeadlessControl* window = posted.front();
    posted.erase(posted.begin());
    ++count;
    if (window->destroyed) continue;
    const bool accept = window->closeHandler ? window->closeHandler() : true;
    if (accept) CloseAccepted(window);
  }
  return count;
}

void HeadlessApplication::RequestClose(Window* window) {
  HeadlessControl* w = Of(window);
  if (w->destroyed) return;
  const bool accept = w->closeHandler ? w->closeHandler() : true;
  if (accept) CloseAccepted(w);
}

bool HeadlessApplication::Tick(Timer* timer) {
  auto* t = static_cast<HeadlessTimer*>(timer);
  if (!t->enabled || (t->owner && t->owner->destroyed)) return false;
  ++t->ticks;
  if (t->tickHandler) t->tickHandler();
  return true;
}

bool HeadlessApplication::Paint(Control* control) {
  HeadlessControl* c = Of(control);
  if (!c->paintHandler || !OnScreen(c)) return false;
  RecordingCanvas canvas(*c);
  c->paintHandler(canvas);
  return true;
}

bool HeadlessApplication::Mouse(Control* control, const MouseEvent& event) {
  HeadlessControl* c = Of(control);
  if (!OnScreen(c) || !c->mouseHandler) return false;
  c->mouseHandler(event);
  return true;
}

std::vector<uint32_t> HeadlessApplication::GradientStrips(const Control* control) {
  auto* c = static_cast<const HeadlessControl*>(control);
  // The client area lies inside a border line.
  const int inset = c->edge == Edge::kNone ? 0 : 1;
  const int n = (c->vertical ? c->height : c->width) - 2 * inset;
  const uint32_t first = Resolve(c->gradientFirst);
  const uint32_t second = Resolve(c->gradientSecond);
  std::vector<uint32_t> strips;
  for (int i = 0; i < n; ++i) strips.push_back(GradientStripColour(first, second, i, n));
  return strips;
}

HeadlessControl* HeadlessApplication::Find(std::string_view text) {
  for (auto& control : controls)
    if (control->text == text) return control.get();
  return nullptr;
}

}  // namespace ui
