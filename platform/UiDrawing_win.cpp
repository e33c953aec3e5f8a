// The Win32 backend's drawing: what our own windows paint (gradients, label
// texts, the rectangles drawn on a control, the bitmaps of paint handlers),
// the colours of the system's child controls, and the fonts, brushes and text
// measure behind them.
#include "platform/Text_win.h"
#include "platform/Ui_win.h"

namespace ui {
namespace {

using platform::Wide;

class Win32Canvas : public Canvas {
 public:
  Win32Canvas(HDC dc, int dpi) : dc_(dc), dpi_(dpi) {}
  // The picture covers the scaled place of its 96-DPI rectangle.
  void DrawBitmap(const Bitmap& bitmap, int x, int y, bool transparent) override {
    const auto& source = static_cast<const Win32Bitmap&>(bitmap);
    if (!source.handle) return;
    HDC sourceDc = CreateCompatibleDC(dc_);
    HGDIOBJ oldSource = SelectObject(sourceDc, source.handle);
    const int w = source.width, h = source.height;
    const int left = ScaleToDpi(x, dpi_), top = ScaleToDpi(y, dpi_);
    const int scaledWidth = ScaleToDpi(x + w, dpi_) - left, scaledHeight = ScaleToDpi(y + h, dpi_) - top;
    if (transparent) {
      // The key colour's pixels leave the target as it was, every other
      // pixel is copied, in one step (no masking blits on screen). Scaled,
      // each pixel is the nearest source pixel: a smoothed edge would mix
      // the key colour into the picture.
      GdiTransparentBlt(dc_, left, top, scaledWidth, scaledHeight, sourceDc, 0, 0, w, h, source.topLeft);
    } else if (scaledWidth == w && scaledHeight == h) {
      BitBlt(dc_, left, top, w, h, sourceDc, 0, 0, SRCCOPY);
    } else {
      // Smoothed: every target pixel averages the source pixels it covers.
      const int oldMode = SetStretchBltMode(dc_, HALFTONE);
      POINT oldOrigin;
      SetBrushOrgEx(dc_, 0, 0, &oldOrigin);
      StretchBlt(dc_, left, top, scaledWidth, scaledHeight, sourceDc, 0, 0, w, h, SRCCOPY);
      SetStretchBltMode(dc_, oldMode);
      SetBrushOrgEx(dc_, oldOrigin.x, oldOrigin.y, nullptr);
    }
    SelectObject(sourceDc, oldSource);
    DeleteDC(sourceDc);
  }

 private:
  HDC dc_;
  int dpi_;
};

// A rectangle as GDI Rectangle draws it: a one-pixel black pen outline, the
// inside filled with the brush; its edges scaled to the control's DPI.
void DrawRectangleOn(HDC dc, Win32Application& app, const DrawnRectangle& rect, int dpi) {
  HGDIOBJ oldBrush = SelectObject(dc, app.Brush(rect.brush));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, ScaleToDpi(rect.left, dpi), ScaleToDpi(rect.top, dpi), ScaleToDpi(rect.right, dpi),
            ScaleToDpi(rect.bottom, dpi));
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

}  // namespace

void Win32Control::PaintGradient(HDC dc, const RECT& client) {
  // Drawn into a memory bitmap first and copied in one go: no flicker.
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  const uint32_t c1 = owner.Resolve(gradientFirst), c2 = owner.Resolve(gradientSecond);
  const int n = vertical ? h : w;
  for (int i = 0; i < n; ++i) {
    SetBkColor(memory, GradientStripColour(c1, c2, i, n));
    RECT strip = vertical ? RECT{0, i, w, i + 1} : RECT{i, 0, i + 1, h};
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
  if (kind == ControlKind::kGradient) {
    PaintGradient(dc, client);
  } else if (!transparent) {
    FillRect(dc, &client, owner.Brush(owner.Resolve(background)));
  }
  if (kind == ControlKind::kLabel) {
    HGDIOBJ old = SelectObject(dc, owner.FontHandle(font, Dpi()));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? owner.Resolve(textColour) : GetSysColor(COLOR_GRAYTEXT));
    const std::wstring wide = Wide(text);
    DrawTextW(dc, wide.c_str(), int(wide.size()), &client, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  for (const DrawnRectangle& rect : drawn) DrawRectangleOn(dc, owner, rect, Dpi());
  if (paintHandler) {
    Win32Canvas canvas(dc, Dpi());
    paintHandler(canvas);
  }
}

HBRUSH Win32Control::ChildColours(HDC dc, Win32Control* child) {
  if (!child) return nullptr;
  SetTextColor(dc, owner.Resolve(child->textColour));
  const uint32_t back = owner.Resolve(child->background);
  SetBkColor(dc, back);
  return owner.Brush(back);
}

void Win32Control::PushRectangle(const DrawnRectangle& rect) {
  // Drawn at once, without erasing first; PaintSelf draws it again.
  HDC dc = GetDC(hwnd);
  DrawRectangleOn(dc, owner, rect, Dpi());
  ReleaseDC(hwnd, dc);
}

HFONT Win32Application::FontHandle(const Font& font, int fontDpi) {
  // Compared in place: a key made first would copy the font (its face) on
  // every call, also when the font is found.
  for (const auto* made = fonts_; made; made = made->next)
    if (made->key.dpi == fontDpi && made->key.font == font) return made->handle;
  LOGFONTW logfont = {};
  logfont.lfHeight = ScaledFontHeight(font, fontDpi);
  const std::wstring face = Wide(font.face);
  // "MS Sans Serif" is a raster font (drawn no smaller than 13 pixels, see
  // ScaledFontHeight) whose glyphs only cover the system's own code page: on
  // a Western system Cyrillic text would come out as question marks, and it
  // has no larger sizes for a scaled screen. Its TrueType twin, "Microsoft
  // Sans Serif", has the same look and Cyrillic letters on every system, so
  // it is used instead.
  const wchar_t* faceName = face.c_str();
  if (lstrcmpiW(faceName, L"MS Sans Serif") == 0) faceName = L"Microsoft Sans Serif";
  logfont.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  logfont.lfItalic = font.italic;
  logfont.lfUnderline = font.underline;
  logfont.lfStrikeOut = font.strikeOut;
  logfont.lfCharSet = BYTE(font.charset);
  lstrcpynW(logfont.lfFaceName, faceName, LF_FACESIZE);
  HFONT handle = CreateFontIndirectW(&logfont);
  fonts_ = new Made<FontAtDpi, HFONT>{{font, fontDpi}, handle, fonts_};
  return handle;
}

HBRUSH Win32Application::Brush(uint32_t colour) {
  for (const auto* made = brushes_; made; made = made->next)
    if (made->key == colour) return made->handle;
  HBRUSH brush = CreateSolidBrush(colour);
  brushes_ = new Made<uint32_t, HBRUSH>{colour, brush, brushes_};
  return brush;
}

TextSize Win32Application::MeasureText(const Font& font, const std::string& text, int windowDpi) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontHandle(font, windowDpi));
  const std::wstring wide = Wide(text);
  SIZE size = {0, 0};
  GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &size);
  if (wide.empty()) {
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    size.cy = metrics.tmHeight;
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return {UnscaleCovering(int(size.cx), windowDpi), UnscaleCovering(int(size.cy), windowDpi)};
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

}  // namespace ui
