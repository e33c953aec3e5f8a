#pragma once
// The one-time extraction, run by the first tick of the initialization
// window's timer: the package is copied out of the program file and read,
// the wizard is filled from it, the images and the file archive are
// unpacked, and the screen is handed over to the wizard.
namespace setup {

struct Program;

inline constexpr const char* kDamagedPackageMessage = "Данные повреждены или отсутствуют!";
inline constexpr const char* kDamagedPackageCaption = "Ошибка";

// Default sizes of the two bitmaps: those of their holders on the wizard.
constexpr int kTopImageWidth = 60;
constexpr int kTopImageHeight = 48;
constexpr int kLeftImageWidth = 146;
constexpr int kLeftImageHeight = 314;

// The extraction proper. True when the package was read; the wizard is then
// prepared and the bitmaps loaded. Shows the status texts on the way.
bool ExtractIntoProgram(Program& program);

// The timer's tick: switches the timer off, extracts, and hands over. When
// the package cannot be read, shows "Данные повреждены или отсутствуют!"
// (no owner, caption "Ошибка", error icon) and ends the process with exit
// code 1; temporary files written so far stay.
void RunExtraction(Program& program);

}  // namespace setup
