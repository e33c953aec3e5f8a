#include "extraction/InitWindow.h"

namespace setup {
namespace {

using namespace std::string_view_literals;

// The panel's one-pixel border takes that much from each side of its client area.
constexpr int kPanelBorder = 1;

void CentreStatusLabel(SetupProgram& init) {
  const int clientWidth = init.initPanel->Width() - 2 * kPanelBorder;
  const int clientHeight = init.initPanel->Height() - 2 * kPanelBorder;
  init.initStatusLabel->SetLeft((clientWidth - init.initStatusLabel->Width()) / 2);
  init.initStatusLabel->SetTop((clientHeight - init.initStatusLabel->Height()) / 2);
}

}  // namespace

std::unique_ptr<SetupProgram> CreateSetupProgram(ui::Application& app) {
  auto init = std::make_unique<SetupProgram>(app);
  SetupProgram* self = init.get();

  ui::WindowArgs windowArgs;
  windowArgs.caption = "SetupProgram"sv;
  windowArgs.left = 318;
  windowArgs.top = 200;
  windowArgs.clientWidth = 280;
  windowArgs.clientHeight = 59;
  windowArgs.frame = ui::WindowFrame::kPopup;
  windowArgs.visible = true;
  windowArgs.waitCursor = true;
  init->window = app.NewWindow(windowArgs);

  // Each time the window appears the timer runs; the extraction switches it
  // off at its start, so it runs once.
  init->window->OnShow([self] { self->initTimer->SetEnabled(true); });

  init->initTimer = app.NewTimer(*init->window, kInitTimerInterval);

  ui::GradientArgs panelArgs;
  panelArgs.fillParent = true;
  panelArgs.edge = ui::Edge::kThin;
  panelArgs.first = ui::Colour::Rgb(0, 0, 0);
  panelArgs.second = ui::Colour::Rgb(255, 255, 255);
  panelArgs.vertical = true;
  init->initPanel = app.NewGradientPanel(*init->window, panelArgs);

  ui::LabelArgs labelArgs;
  labelArgs.text = kInitialStatus;
  labelArgs.transparent = true;
  ui::Font& font = labelArgs.font.emplace();
  font.face = "verdana";
  font.height = 13;
  labelArgs.textColour = ui::Colour::Rgb(255, 255, 255);
  init->initStatusLabel = app.NewLabel(*init->initPanel, labelArgs);
  CentreStatusLabel(*init);

  init->initTimer->SetEnabled(true);
  init->window->CentreOnScreen();
  init->window->SetFixedSize();
  // The oval: what lies outside it is neither drawn nor clicked, so no
  // caption, border or corner ever shows.
  init->window->SetEllipticRegion(4, 4, 284, 80);
  CentreStatusLabel(*init);
  init->initStatusLabel->Repaint();
  return init;
}

void ShowStatus(SetupProgram& init, std::string_view text) {
  init.initStatusLabel->SetText(text);
  CentreStatusLabel(init);
  init.initPanel->Repaint();
  init.app.ProcessMessages();
}

}  // namespace setup
