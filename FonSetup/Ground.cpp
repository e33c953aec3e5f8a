/*
 * Builds a hidden popup window holding a gradient panel and two labels, then fills it from the
 * package's header lines. CreateBackgroundWindow has to come first, because
 * ApplyBackgroundSettings uses the window and control pointers it stores in Ground without
 * checking them. Mouse events on the panel and on both labels end in the one onActivated callback
 * held there.
 */
#include "FonSetup/Ground.h"

#include "extraction/package/PackageFont.h"
#include "extraction/package/PackageFormat.h"

namespace setup {
namespace {

using namespace std::string_view_literals;

using package::IsOn;
using package::ParseInt;

// Label2's font height as built, before any package setting.
constexpr int kLabel2DefaultHeight = 16;

// A label that is switched off returns early, with its text, font and colour untouched.
// firstFontLine is the start of a group of header lines from which both the font and the colour
// are read.
void ApplyLabel(ui::Control& label, const package::Package& pkg, int shownLine, int textLine,
                int firstFontLine) {
  if (!IsOn(pkg, shownLine)) {
    label.Hide();
    return;
  }
  label.SetText(pkg.Line(textLine));
  label.SetFont(package::FontOfGroup(pkg, firstFontLine));
  label.SetTextColour(package::ColourOfGroup(pkg, firstFontLine));
}

// A transparent label at the left edge; a null face keeps the default one,
// no colour the default colour.
ui::Control* NewGroundLabel(ui::Application& app, ui::Control& parent, const char* text, int top, int fontHeight,
                            const char* face, std::optional<ui::Colour> textColour) {
  ui::LabelArgs args;
  args.text = text;
  args.left = 8;
  args.top = top;
  args.transparent = true;
  ui::Font& font = args.font.emplace();
  font.height = fontHeight;
  if (face) font.face = face;
  args.textColour = textColour;
  return app.NewLabel(parent, args);
}

}  // namespace

std::unique_ptr<Ground> CreateBackgroundWindow(ui::Application& app, engine::SetupState& state) {
  auto ground = std::unique_ptr<Ground>(new Ground{app, state, {}});
  // The mouse handlers keep this raw pointer. Moving the returned unique_ptr leaves the object
  // where it is, but the object must outlive any mouse event the window can still deliver.
  Ground* self = ground.get();

  ui::WindowArgs windowArgs;
  windowArgs.caption = "Ground"sv;
  windowArgs.left = 217;
  windowArgs.top = 113;
  windowArgs.clientWidth = 414;
  windowArgs.clientHeight = 270;
  windowArgs.frame = ui::WindowFrame::kPopup;
  windowArgs.visible = false;
  ground->window = app.NewWindow(windowArgs);
  ground->window->RemoveCloseCommand();

  ui::GradientArgs panelArgs;
  panelArgs.fillParent = true;
  panelArgs.edge = ui::Edge::kThin;
  panelArgs.first = ui::Colour::FromValue(0xFF0000);
  panelArgs.second = ui::Colour::FromValue(0x800000);
  panelArgs.vertical = true;
  ground->backgroundPanel = app.NewGradientPanel(*ground->window, panelArgs);

  ground->label1 =
      NewGroundLabel(app, *ground->backgroundPanel, "Label1", 8, 24, "Arial", ui::Colour::FromValue(255));
  // The top of 264 is provisional: ApplyBackgroundSettings places this label again from the
  // window's height.
  ground->label2 = NewGroundLabel(app, *ground->backgroundPanel, "Label2", 264, kLabel2DefaultHeight, nullptr, {});

  const auto activated = [self](const ui::MouseEvent&) {
    // Tested at each event, so the callback may be set after the window is built; events before
    // that do nothing.
    if (self->onActivated) self->onActivated();
  };
  ground->label2->OnMouse(activated);
  ground->label1->OnMouse(activated);
  ground->backgroundPanel->OnMouse(activated);
  return ground;
}

void ApplyBackgroundSettings(Ground& ground) {
  const package::Package& pkg = ground.state.package;
  // Compared as text: anything but exactly "0", an empty line included, selects the two-colour
  // gradient.
  if (pkg.Line(package::kBackgroundMode) == "0") {
    const ui::Colour colour = ui::Colour::FromValue(ParseInt(pkg, package::kBackgroundColour));
    // The same colour at both ends gives a plain fill.
    ground.backgroundPanel->SetGradient(colour, colour, IsOn(pkg, package::kGradientTopToBottom));
  } else {
    ground.backgroundPanel->SetGradient(
        ui::Colour::FromValue(ParseInt(pkg, package::kGradientColour1)),
        ui::Colour::FromValue(ParseInt(pkg, package::kGradientColour2)),
        IsOn(pkg, package::kGradientTopToBottom));
  }
  ApplyLabel(*ground.label1, pkg, package::kShowLabel1, package::kLabel1Text, package::kLabel1FontSize);
  ApplyLabel(*ground.label2, pkg, package::kShowLabel2, package::kLabel2Text, package::kLabel2FontSize);
  // The font height scaled once more gives the room left below the label
  // (16 -> 25 pixels); a hidden label keeps its height as built.
  const int height = ground.label2->CurrentFont().height;
  // Needs the window at its final height and the label's font already applied. In a window 600
  // high, a scaled font height of 25 puts the top at 575.
  ground.label2->SetTop(ground.window->Height() - package::FontHeight(height));
  ground.backgroundPanel->Repaint();
}

}  // namespace setup
