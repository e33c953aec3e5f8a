#pragma once
// Ground: the optional full-screen backdrop behind the wizard, a colour or
// two-colour gradient with two texts. A click on it is its onActivated event
// (Setup/ brings the wizard to the front); closing it is leaving the
// installation, with its own question.
#include <memory>

#include "Main/engine/SetupState.h"
#include "platform/Callback.h"
#include "platform/Ui.h"

namespace setup {

// The question asked when the backdrop is closed before the installation has
// finished, "Прервать инсталяцию" / "Инсталляция не завершена. ... Вы можете
// завершить инсталяцию позже. ... Выйти?", is built by Setup/ around this
// word, the backdrop's own spelling (the wizard has its own).
inline constexpr const char* kBackgroundLeaveWord = "инсталяцию";

struct Ground {
  ui::Application& app;
  engine::SetupState& state;
  // Set by Setup/: a mouse button or the wheel on the backdrop.
  platform::Callback<void()> onActivated;

  ui::Window* window = nullptr;
  ui::Control* backgroundPanel = nullptr;
  ui::Control* label1 = nullptr;
  ui::Control* label2 = nullptr;
};

// Builds the hidden window with its gradient panel and both labels. What
// closing it means is for Setup/ to say (OnClose).
std::unique_ptr<Ground> CreateBackgroundWindow(ui::Application& app, engine::SetupState& state);

// Colours, direction and the two labels from header lines 2 to 25 and 48 of
// the shared package; Label2 is placed near the bottom of the (maximized)
// window.
void ApplyBackgroundSettings(Ground& ground);

}  // namespace setup
