#pragma once
// The package's font groups: eight header lines each (size, face, colour,
// character set, bold, italic, underline, strike-out) that give a text its
// look. The background labels and the licence text use one group each.
#include "extraction/package/Package.h"
#include "platform/Ui.h"

namespace package {

// The font of the group whose first line (the size) is header line `first`.
// Every field comes from the group, so a control's previous font does not
// matter.
ui::Font FontOfGroup(const Package& pkg, int first);
// The group's text colour.
ui::Colour ColourOfGroup(const Package& pkg, int first);

}  // namespace package
