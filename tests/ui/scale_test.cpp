// The display scale of the window layer: the windows give 96-DPI numbers,
// the layer turns them into pixels at the window's DPI, by edges, so that
// what meets at 96 DPI meets at every scale.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Ui.h"
#include "platform/Ui_headless.h"

namespace {

using ui::Control;
using ui::HeadlessApplication;
using ui::PixelRect;
using ui::ScaleToDpi;
using ui::Window;

constexpr int kDpis[] = {96, 120, 144, 192};

struct ScaleRow {
  const char* what;
  int value, dpi, expected;
};

const ScaleRow kScaleRows[] = {
    {"96 DPI changes nothing", 359, 96, 359},
    {"125%: a button width", 81, 120, 101},
    {"125%: a half rounds away from zero", 2, 120, 3},
    {"125%: negative halves too", -2, 120, -3},
    {"150%: the client width, half up", 489, 144, 734},
    {"150%: one pixel becomes two", 1, 144, 2},
    {"150%: an even number exactly", 326, 144, 489},
    {"200%: doubles", 312, 192, 624},
    {"125%: below a half rounds down", 9, 120, 11},
    {"175%: above a half rounds up", 13, 168, 23},
    {"zero stays zero", 0, 192, 0},
};

TEST(Scale, MultipliesByDpiOver96RoundingAsMulDiv) {
  for (const ScaleRow& row : kScaleRows) EXPECT_EQ(ScaleToDpi(row.value, row.dpi), row.expected) << row.what;
}

TEST(Scale, CoveringLengthIsTheLeastThatHoldsThePixels) {
  for (int dpi : kDpis) {
    for (int pixels = 0; pixels < 400; ++pixels) {
      const int length = ui::UnscaleCovering(pixels, dpi);
      ASSERT_GE(ScaleToDpi(length, dpi), pixels) << dpi << " " << pixels;
      if (length > 0) ASSERT_LT(ScaleToDpi(length - 1, dpi), pixels) << dpi << " " << pixels;
    }
  }
}

TEST(Scale, FontHeights) {
  ui::Font standard;  // MS Sans Serif 8: drawn at its 13-pixel cell
  ui::Font arial;
  arial.face = "Arial";
  arial.height = 22;
  ui::Font systemDefault;
  systemDefault.height = 0;
  const struct {
    int dpi, standard, arial;
  } rows[] = {{96, 13, 22}, {120, 16, 28}, {144, 20, 33}, {192, 26, 44}};
  for (const auto& row : rows) {
    EXPECT_EQ(ui::ScaledFontHeight(standard, row.dpi), row.standard) << row.dpi;
    EXPECT_EQ(ui::ScaledFontHeight(arial, row.dpi), row.arial) << row.dpi;
    EXPECT_EQ(ui::ScaledFontHeight(systemDefault, row.dpi), 0) << row.dpi;
  }
}

// Buttons and panels of odd places and sizes side by side and one below the
// other, as the wizard's are: at every DPI each one starts where the one
// before it ends, and the row spans exactly the scaled total.
TEST(Scale, AdjacentControlsLeaveNoGapOrOverlap) {
  const int widths[] = {81, 7, 1, 33, 489, 13, 2};
  for (int dpi : kDpis) {
    SCOPED_TRACE(dpi);
    HeadlessApplication app("Setup");
    app.dpi = dpi;
    Window* window = app.NewWindow({.clientWidth = 800, .clientHeight = 700});
    std::vector<Control*> row, column;
    int x = 3;
    for (int width : widths) {
      row.push_back(app.NewPanel(*window, {.left = x, .top = 5, .width = width, .height = 9}));
      column.push_back(app.NewButton(*window, {.text = "b", .left = 11, .top = x, .width = 24, .height = width}));
      x += width;
    }
    for (size_t i = 1; i < row.size(); ++i) {
      const PixelRect before = HeadlessApplication::Of(row[i - 1])->ScaledPlace();
      const PixelRect after = HeadlessApplication::Of(row[i])->ScaledPlace();
      EXPECT_EQ(before.left + before.width, after.left) << "after " << widths[i - 1];
      const PixelRect above = HeadlessApplication::Of(column[i - 1])->ScaledPlace();
      const PixelRect below = HeadlessApplication::Of(column[i])->ScaledPlace();
      EXPECT_EQ(above.top + above.height, below.top) << "below " << widths[i - 1];
    }
    const PixelRect first = HeadlessApplication::Of(row.front())->ScaledPlace();
    const PixelRect last = HeadlessApplication::Of(row.back())->ScaledPlace();
    EXPECT_EQ(first.left, ScaleToDpi(3, dpi));
    EXPECT_EQ(last.left + last.width, ScaleToDpi(x, dpi));
  }
}

TEST(Scale, WindowsKeepTheir96DpiNumbersAndScaleTheirClientArea) {
  for (int dpi : kDpis) {
    SCOPED_TRACE(dpi);
    HeadlessApplication app("Setup");
    app.dpi = dpi;
    Window* dialog = app.NewWindow({.left = 205, .top = 111, .clientWidth = 489, .clientHeight = 359});
    Control* page = app.NewPanel(*dialog, {.top = 48, .width = 489, .height = 264});
    Control* fill = app.NewGradientPanel(*page, {.fillParent = true});
    EXPECT_EQ(dialog->ClientWidth(), 489);
    EXPECT_EQ(dialog->ClientHeight(), 359);
    EXPECT_EQ(page->Width(), 489);
    auto* model = HeadlessApplication::Of(dialog);
    const ui::TextSize frame = app.FramedWindowSize(0, 0, dpi);
    const PixelRect place = model->ScaledPlace();
    EXPECT_EQ(place.left, ScaleToDpi(205, dpi));
    EXPECT_EQ(place.width - frame.width, ScaleToDpi(489, dpi)) << "the client area scaled exactly";
    EXPECT_EQ(place.height - frame.height, ScaleToDpi(359, dpi));
    const PixelRect filled = HeadlessApplication::Of(fill)->ScaledPlace();
    EXPECT_EQ(filled, (PixelRect{0, 0, ScaleToDpi(489, dpi), ScaleToDpi(48 + 264, dpi) - ScaleToDpi(48, dpi)}));
  }
}

// A text's measure is scaled whole: at odd places the rounding of its edges
// would take a pixel off the text.
TEST(Scale, SelfSizedTextKeepsItsWholeScaledSize) {
  for (int dpi : kDpis) {
    HeadlessApplication app("Setup");
    app.dpi = dpi;
    Window* window = app.NewWindow({.clientWidth = 300, .clientHeight = 200});
    for (int left = 0; left < 4; ++left) {
      Control* label = app.NewLabel(*window, {.text = "Статус:", .left = left, .top = left});
      const PixelRect place = HeadlessApplication::Of(label)->ScaledPlace();
      EXPECT_EQ(place.width, ScaleToDpi(label->Width(), dpi)) << dpi << " at " << left;
      EXPECT_EQ(place.height, ScaleToDpi(label->Height(), dpi)) << dpi << " at " << left;
    }
  }
}

// A window dragged to a screen of another DPI: the same layout again at the
// new scale, at the rectangle the system suggests; nothing drifts.
TEST(Scale, ADpiChangeLaysTheWindowOutAgain) {
  HeadlessApplication app("Setup");
  Window* dialog = app.NewWindow({.left = 205, .top = 111, .clientWidth = 489, .clientHeight = 359});
  Control* next = app.NewButton(*dialog, {.text = "Next", .left = 400, .top = 326, .width = 81, .height = 24});
  Control* label = app.NewLabel(*dialog, {.text = "Status:", .left = 16, .top = 210});
  auto* model = HeadlessApplication::Of(dialog);
  const int labelWidth = label->Width();

  model->ChangeDpi(144, PixelRect{1200, 150, 745, 580});
  EXPECT_EQ(model->Dpi(), 144);
  EXPECT_EQ(HeadlessApplication::Of(next)->Dpi(), 144);
  EXPECT_EQ(HeadlessApplication::Of(next)->ScaledPlace(), (PixelRect{600, 489, 122, 36}));
  EXPECT_EQ(HeadlessApplication::Of(label)->ScaledFontHeight(label->CurrentFont()), 20);
  EXPECT_EQ(label->Width(), labelWidth) << "the headless text measure is the same at every DPI";
  EXPECT_EQ(dialog->Left(), 800);
  EXPECT_EQ(dialog->Top(), 100);
  EXPECT_EQ(dialog->ClientWidth(), 489) << "the layout keeps its 96-DPI client area";
  EXPECT_EQ(next->Left(), 400);

  model->ChangeDpi(96, PixelRect{800, 100, 497, 386});
  EXPECT_EQ(HeadlessApplication::Of(next)->ScaledPlace(), (PixelRect{400, 326, 81, 24}));
  EXPECT_EQ(dialog->ClientHeight(), 359);
}

}  // namespace
