#pragma once
// The one-time extraction, run by the first tick of the initialization
// window's timer: the package is copied out of the program file and read
// into the shared state, the images and the file archive are unpacked, and
// the status texts are shown on the way. What the other windows do at its
// steps, Setup/ tells it through ExtractionSteps.
#include <string>

#include "Main/engine/SetupState.h"
#include "extraction/InitWindow.h"
#include "extraction/package/Package.h"
#include "platform/Callback.h"
#include "platform/Services.h"

namespace setup {

inline constexpr std::string_view kDamagedPackageMessage = "Данные повреждены или отсутствуют!";
inline constexpr std::string_view kDamagedPackageCaption = "Ошибка";

struct ExtractionSteps {
  platform::Callback<void()> textRead;        // the wizard is filled from the package
  platform::Callback<void()> imagesUnpacked;  // the bitmaps are loaded
  platform::Callback<void()> done;            // the screen is handed over
};

// The extraction proper. True when the package was read; otherwise *error
// says why.
bool ExtractInto(package::Package& pkg, SetupProgram& init, const platform::Services& services,
                 const ExtractionSteps& steps, std::string* error);

// The timer's tick: switches the timer off, extracts into the shared
// package, logs its size and check, and calls steps.done. When the package
// cannot be read, logs why, shows "Данные повреждены или отсутствуют!" (no
// owner, caption "Ошибка", error icon; only logged where the options keep
// boxes away) and ends the process with exit code 1; temporary files written
// so far stay.
void RunExtraction(engine::SetupState& state, SetupProgram& init, const platform::Services& services,
                   const ExtractionSteps& steps);

}  // namespace setup
