#pragma once
// Ground: the optional full-screen backdrop behind the wizard, a colour or
// two-colour gradient with two texts. A click on it brings the wizard to the
// front; closing it is leaving the installation.
#include <memory>

#include "extraction/Package.h"
#include "platform/Ui.h"

namespace setup {

struct Program;

inline constexpr const char* kLeaveQuestionTitle = "Прервать инсталяцию";
inline constexpr const char* kBackgroundLeaveQuestion =
    "Инсталляция не завершена. Если Вы выйдете, программа не будет\r\nинсталлирована.\r\n\r\n"
    "Вы можете завершить инсталяцию позже.\r\n\r\nВыйти?";

struct Ground {
  Program& program;
  ui::Window* window = nullptr;
  ui::Control* backgroundPanel = nullptr;
  ui::Control* label1 = nullptr;
  ui::Control* label2 = nullptr;
};

// Builds the hidden window with its gradient panel and both labels.
std::unique_ptr<Ground> CreateBackgroundWindow(Program& program);

// Colours, direction and the two labels from header lines 2 to 25 and 48;
// Label2 is placed near the bottom of the (maximized) window.
void ApplyBackgroundSettings(Ground& ground, const package::Package& pkg);

// Mouse handler: the wizard window visible and in the foreground.
void BringWizardToFront(Ground& ground);

// Close handler: true (and the program ends) on the finish page, or when the
// user answers Yes to the question; false keeps everything as it was.
bool ConfirmBackgroundClose(Ground& ground);

}  // namespace setup
