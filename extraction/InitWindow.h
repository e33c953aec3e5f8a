#pragma once
// SetupProgram: the small oval initialization window, the program's main
// window. It shows the status texts of the extraction, and its timer starts
// the extraction (Setup/ sets what the tick does). Closing it ends the
// program.
#include <memory>
#include <string>

#include "platform/Ui.h"

namespace setup {

constexpr int kInitTimerInterval = 500;
inline constexpr const char* kInitialStatus = "Инициализация мастера установки...";

struct SetupProgram {
  explicit SetupProgram(ui::Application& application) : app(application) {}

  ui::Application& app;
  ui::Window* window = nullptr;
  ui::Timer* initTimer = nullptr;
  ui::Control* initPanel = nullptr;
  ui::Control* initStatusLabel = nullptr;
};

// Builds the window, its panel, label and timer; the window is visible (it
// appears when the loop starts) and the timer switched on. Each time the
// window appears the timer runs again; the extraction switches it off at its
// start, so it runs once.
std::unique_ptr<SetupProgram> CreateSetupProgram(ui::Application& app);

// Sets the status text, centres the label on the panel again, repaints it and
// lets the pending messages run, so that the text is on screen before the
// next slow step.
void ShowStatus(SetupProgram& init, std::string_view text);

}  // namespace setup
