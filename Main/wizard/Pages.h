#pragma once
// What the package puts into the wizard: the composed page texts, the
// licence with its font, the default folder and group, which shortcut and
// finish boxes exist, the summary, and the two pictures.
#include <string>

#include "platform/Ui.h"

namespace setup {

struct Wizard;

// The finish page's text; `name` is the program name (header line 28).
std::string FinishPageText(const std::string& name, bool startMenuSentence);

// Fills the wizard from the package once, during the extraction, while the
// window is still hidden; may start the pre-install program. The command
// line's folder and group replace the package's, /NOICONS unchecks the four
// shortcut boxes, and unattended the finish page offers nothing to start.
void PrepareWizard(Wizard& wizard);

// Writes the summary page from the folder, the group and the boxes as they
// are now.
void ComposeSummary(Wizard& wizard);

// Paint handlers of the three image holders: the top image on the banner,
// the left image on the welcome and finish pages, at the package's offsets.
void PaintBannerImage(Wizard& wizard, ui::Canvas& canvas);
void PaintWelcomeImage(Wizard& wizard, ui::Canvas& canvas);
void PaintFinishImage(Wizard& wizard, ui::Canvas& canvas);

}  // namespace setup
