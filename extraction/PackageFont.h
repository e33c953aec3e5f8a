#pragma once
// The package's font groups: eight header lines each (size, face, colour,
// character set, bold, italic, underline, strike-out) that give a control
// its look. The background labels and the licence text use one group each.
#include "extraction/Package.h"
#include "platform/Ui.h"

namespace setup {

// Sets the control's font and text colour from the group whose first line
// (the size) is header line `first`. Every field of the font comes from the
// group, so the control's previous font does not matter.
void ApplyPackageFont(ui::Control& control, const package::Package& pkg, int first);

}  // namespace setup
