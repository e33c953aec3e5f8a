#pragma once
// SetupProgram: the small oval initialization window, the program's main
// window. It shows the status texts of the extraction, its timer starts the
// extraction, and its object owns the package state that every later step
// reads. Closing it ends the program.
#include <memory>
#include <string>

#include "extraction/Package.h"
#include "platform/Ui.h"

namespace setup {

struct Program;

constexpr int kInitTimerInterval = 500;
inline constexpr const char* kInitialStatus = "Инициализация мастера установки...";

struct SetupProgram {
  ui::Window* window = nullptr;
  ui::Timer* initTimer = nullptr;
  ui::Control* initPanel = nullptr;
  ui::Control* initStatusLabel = nullptr;

  // TempDir, PackageHeader, the three entry lists, PlainLicenseText and
  // DataOffset. Kept until the program object is destroyed: the installation
  // run reads it while window messages (a close among them) are handled.
  package::Package package;
  // TopImage and LeftImage; null until the extraction loads them.
  std::unique_ptr<ui::Bitmap> topImage;
  std::unique_ptr<ui::Bitmap> leftImage;
};

// Builds the window, its panel, label and timer; the window is visible (it
// appears when the loop starts) and the timer switched on. Its tick runs the
// extraction once.
std::unique_ptr<SetupProgram> CreateSetupProgram(Program& program);

// Sets the status text, centres the label on the panel again, repaints it and
// lets the pending messages run, so that the text is on screen before the
// next slow step.
void ShowStatus(Program& program, const std::string& text);

}  // namespace setup
