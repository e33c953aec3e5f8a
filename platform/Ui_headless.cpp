// The window and control layer in memory, for tests.
#include "platform/Ui_headless.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/File.h"
#include "platform/Text.h"

namespace ui {

namespace {

// Simulates windows, controls, timers and dialogs in memory: the shared control model holds the
// state, and the code here records what would reach a screen or a user. A test drives it through
// calls such as Click, PressEnter, Tick and Paint, which run handlers synchronously, inside the
// call. A close request either waits in `posted` until Run or ProcessMessages drains the queue, or
// acts at once through RequestClose; both ways end in CloseAccepted. Clicks, painting and mouse
// events need a control that OnScreen accepts, so Start or Run has to come first. Once `ended` is
// set, clicks, queued closes and the loop stop.
HeadlessControl* WindowOf(const HeadlessControl* control) {
  const ControlModel* c = control;
  while (c->parent) c = c->parent;
  return static_cast<HeadlessControl*>(const_cast<ControlModel*>(c));
}

// Reads little-endian: bytes 0x34 0x12 give 0x1234. The cast to uint8_t keeps a negative char from
// filling the upper bits. There is no bounds check, so the caller must have verified pos + size,
// with size at most 4.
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
    // Only the address is kept, so the bitmap must outlive any use of this record.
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

// The outputs are written only on success, so a caller's values survive a false return.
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
  // INT32_MIN is refused because its magnitude does not fit the int that returns the height.
  if (w <= 0 || h == 0 || h == INT32_MIN) return false;
  if (compression != 0 && !(compression == 3 && bits == 32)) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  const uint64_t rows = uint64_t(h < 0 ? -int64_t(h) : h);
  // Stored rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
  // words, so 32 bytes.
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
    // Swaps red and blue to get 0x00BBGGRR, the order of the system colours: stored bytes 10 20 30
    // (hex) read as 0x302010 and become 0x102030.
    pixel = ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
  } else {
    const uint8_t first = uint8_t(bytes[size_t(topRow)]);
    // The leftmost pixel sits in the highest bits of the byte: with 4 bits per pixel, 0xA3 >> 4
    // gives index 10.
    const uint32_t index = first >> (8 - bits);
    const uint64_t entry = 14 + uint64_t(headerSize) + 4 * uint64_t(index);
    // The palette entry must end before the pixel data, which also keeps the read inside the file.
    // Index 10 after a 40-byte header starts at 14 + 40 + 40 = 94, so the pixels may not begin
    // before 98.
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
  // The + 1 rounds the half cell up: a height of 13 gives 7 per code point, so "abc" measures 21.
  return count * ((TextHeight(font) + 1) / 2);
}

// ---- HeadlessControl

HeadlessControl::HeadlessControl(HeadlessApplication& app, ControlKind controlKind, HeadlessControl* parentControl)
    : ControlModel(app, controlKind, parentControl), owner(app) {}

// Only a change from hidden to visible counts. Before the start nothing runs here, because Start
// calls the handlers of the windows that are visible by then.
void HeadlessControl::RunShowHandlerIfAppearing(bool wasVisible) {
  if (kind == ControlKind::kWindow && visible && !wasVisible && owner.started && showHandler) showHandler();
}

void HeadlessControl::PushVisible(bool wasVisible) { RunShowHandlerIfAppearing(wasVisible); }

void HeadlessControl::Repaint() {
  ++repaints;
  // The request is counted even when Paint then declines because the control is off screen.
  if (paintHandler) owner.Paint(this);
}

void HeadlessControl::PushRectangle(const DrawnRectangle& rect) {
  DrawCall call;
  call.kind = DrawCall::kRectangle;
  call.left = rect.left;
  call.top = rect.top;
  call.right = rect.right;
  call.bottom = rect.bottom;
  call.brush = rect.brush;
  draws.push_back(call);
}

void HeadlessControl::PushBroughtToFront() {
  if (!parent) owner.foreground = this;
}

void HeadlessControl::PushShownInFront() {
  owner.foreground = this;
  // A focus already set is kept. Otherwise the first button or edit among the direct children gets
  // it; children of nested panels are not searched.
  if (!focus) {
    for (ControlModel* c : children)
      if (c->kind == ControlKind::kButton || c->kind == ControlKind::kEdit) {
        focus = static_cast<HeadlessControl*>(c);
        break;
      }
  }
}

void HeadlessControl::PushMaximized(bool wasVisible) {
  // The screen in pixels at the window's DPI; a dialog's frame stays around
  // the client area.
  const PixelRect screen{0, 0, Scaled(owner.screenWidth), Scaled(owner.screenHeight)};
  // A frame around an empty client area is the frame alone. At 96 DPI with the default measures
  // that is 8 by 27, so a dialog on the 1024 by 768 screen gets a client area of 1016 by 741.
  const TextSize frameSize = frame == WindowFrame::kDialog ? owner.FramedWindowSize(0, 0, Dpi()) : TextSize{};
  PlacedBySystem(screen, screen.width - frameSize.width, screen.height - frameSize.height);
  // Runs after the placing, so the show handler sees the maximized size.
  RunShowHandlerIfAppearing(wasVisible);
}

// Only queues the window, so the handler that asked for the close finishes before the close
// handler runs.
void HeadlessControl::PostClose() { owner.posted.push_back(this); }

// ---- HeadlessApplication

HeadlessApplication::HeadlessApplication(std::string applicationTitle, platform::FileSystem* fileSystem)
    : title(std::move(applicationTitle)), files(fileSystem) {
  // GetSysColor in Windows' classic scheme, 0x00BBGGRR, indices 0 to 30.
  static const uint32_t kClassic[31] = {
      0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
      0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
      0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xFF6B33, 0xC8D0D4};
  // Each application gets its own copy, so an entry changed by one test does not carry over to the
  // next.
  std::copy(std::begin(kClassic), std::end(kClassic), systemColours);
}

// Destroy handlers are not run here: a test's handlers may refer to objects
// that are already gone. A test that needs them closes the main window.
HeadlessApplication::~HeadlessApplication() = default;

std::unique_ptr<ControlModel> HeadlessApplication::MakeControl(ControlKind kind, ControlModel* parent) {
  // The casts from ControlModel to HeadlessControl in this backend rely on controls being created
  // here.
  return std::make_unique<HeadlessControl>(*this, kind, static_cast<HeadlessControl*>(parent));
}

TextSize HeadlessApplication::FramedWindowSize(int clientWidth, int clientHeight, int windowDpi) {
  const int border = ScaleToDpi(frameWidth, windowDpi);
  // A client area of 200 by 100 at 96 DPI becomes 208 by 127 with the default measures.
  return {clientWidth + 2 * border, clientHeight + 2 * border + ScaleToDpi(captionHeight, windowDpi)};
}

TextSize HeadlessApplication::MeasureText(const Font& font, const std::string& text, int) {
  return {TextWidth(font, text), TextHeight(font)};
}

Timer* HeadlessApplication::NewTimer(Window& owner, int intervalMilliseconds) {
  // The application owns the timer. The separate allocation keeps the returned pointer valid when
  // the vector grows. A new timer is off until SetEnabled(true).
  timers.push_back(std::make_unique<HeadlessTimer>());
  HeadlessTimer* timer = timers.back().get();
  timer->owner = Of(&owner);
  timer->interval = intervalMilliseconds;
  return timer;
}

std::unique_ptr<Bitmap> HeadlessApplication::LoadBitmapFile(const std::string& path, int defaultWidth,
                                                            int defaultHeight) {
  // The result is never null: a missing or unreadable file yields the default size with `loaded`
  // false.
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
  // Set before the handlers run, so a nested Start returns at once and controls already count as
  // on screen inside them.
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
    // Tick stands before `|| worked` so that short-circuiting cannot skip a timer. The index loop
    // allows a handler to add timers. Intervals are not waited for, and a timer left on counts as
    // work in each round, so only the round limit or `ended` stops it.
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

int HeadlessApplication::ShowMessageBox(Window* owner, std::string_view text, std::string_view caption,
                                        uint32_t style) {
  int answer;
  if (!messageAnswers.empty()) {
    answer = messageAnswers.front();
    messageAnswers.pop_front();
  } else {
    // No scripted answer: the answer that changes nothing.
    answer = (style & 0xF) == kMbYesNo ? kIdNo : kIdOk;
  }
  messageBoxes.push_back(MessageBoxCall{owner, std::string(text), std::string(caption), style, answer});
  return answer;
}

bool HeadlessApplication::BrowseForFolder(const FolderBrowserArgs& args, std::string* chosen) {
  std::optional<std::string> result;
  if (!folderResults.empty()) {
    result = folderResults.front();
    folderResults.pop_front();
  }
  // Recorded before the cancel check, so cancelled calls appear too.
  folderBrowsers.push_back(FolderBrowserCall{args, result});
  if (!result) return false;
  *chosen = *result;
  return true;
}

bool HeadlessApplication::OnScreen(const Control* control) {
  for (auto* c = static_cast<const HeadlessControl*>(control); c; c = static_cast<const HeadlessControl*>(c->parent)) {
    if (!c->visible || c->destroyed) return false;
    if (!c->parent && !c->owner.started) return false;
  }
  return true;
}

bool HeadlessApplication::Click(Control* control) {
  HeadlessControl* c = Of(control);
  if (ended || !OnScreen(c)) return false;
  for (ControlModel* p = c; p; p = p->parent)
    if (!p->enabled) return false;
  // The focus moves first, so the click handler already finds its control focused.
  WindowOf(c)->focus = c;
  c->Click();
  return true;
}

void HeadlessApplication::Focus(Control* control) {
  HeadlessControl* c = Of(control);
  WindowOf(c)->focus = c;
}

bool HeadlessApplication::PressEnter(Window* window) {
  HeadlessControl* w = Of(window);
  HeadlessControl* focus = w->focus;
  // A hidden or disabled focus has no say here, and Enter falls through to the default button.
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
    // Marked before the destroy handler runs, so a close requested from inside it is ignored.
    // Other windows are only hidden and can be shown again.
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
    // Removed before its handler runs, so a nested ProcessMessages does not handle the same
    // request again.
    posted.erase(posted.begin());
    // Counts every request taken, including one for a destroyed window, whose close handler is
    // skipped.
    ++count;
    if (window->destroyed) continue;
    if (window->AllowClose()) CloseAccepted(window);
  }
  return count;
}

void HeadlessApplication::RequestClose(Window* window) {
  HeadlessControl* w = Of(window);
  if (w->destroyed) return;
  if (w->AllowClose()) CloseAccepted(w);
}

bool HeadlessApplication::Tick(Timer* timer) {
  auto* t = static_cast<HeadlessTimer*>(timer);
  // A timer outlives its destroyed window but no longer fires; a merely hidden owner does not stop
  // it.
  if (!t->enabled || (t->owner && t->owner->destroyed)) return false;
  ++t->ticks;
  if (t->tickHandler) t->tickHandler();
  return true;
}

bool HeadlessApplication::Paint(Control* control) {
  HeadlessControl* c = Of(control);
  if (!c->paintHandler || !OnScreen(c)) return false;
  // The canvas lives only for this call, so a handler must not keep it. Its draws are added after
  // those already recorded.
  RecordingCanvas canvas(*c);
  c->paintHandler(canvas);
  return true;
}

bool HeadlessApplication::Mouse(Control* control, const MouseEvent& event) {
  HeadlessControl* c = Of(control);
  // Unlike Click, this does not ask whether the control is enabled.
  if (!OnScreen(c) || !c->mouseHandler) return false;
  c->mouseHandler(event);
  return true;
}

std::vector<uint32_t> HeadlessApplication::GradientStrips(const Control* control) {
  auto* c = static_cast<const HeadlessControl*>(control);
  // The client area lies inside a border line.
  const int inset = c->edge == Edge::kNone ? 0 : 1;
  // With an edge, a vertical panel 100 high has 98 strips. A size of zero or less gives an empty
  // list.
  const int n = (c->vertical ? c->height : c->width) - 2 * inset;
  const uint32_t first = Resolve(c->gradientFirst);
  const uint32_t second = Resolve(c->gradientSecond);
  std::vector<uint32_t> strips;
  for (int i = 0; i < n; ++i) strips.push_back(GradientStripColour(first, second, i, n));
  return strips;
}

// Hidden controls match too. The pointer stays owned by the application, and null means no match.
HeadlessControl* HeadlessApplication::Find(std::string_view text) {
  for (auto& control : controls)
    if (control->text == text) return static_cast<HeadlessControl*>(control);
  return nullptr;
}

}  // namespace ui
