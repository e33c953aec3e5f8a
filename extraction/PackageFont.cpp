/*
 * Copies one font group of the package header into a ui::Font and gives it to the control, then
 * sets the text colour, which is no part of the font.
 */
#include "extraction/PackageFont.h"

#include "extraction/PackageFormat.h"

namespace setup {

void ApplyPackageFont(ui::Control& control, const package::Package& pkg, int first) {
  using package::IsOn;
  ui::Font font;
  font.height = package::FontHeightOfLine(pkg.Line(first + package::kFontSize));
  font.face = pkg.Line(first + package::kFontFace);
  font.charset = package::ParseCharset(pkg.Line(first + package::kFontCharset));
  font.bold = IsOn(pkg.Line(first + package::kFontBold));
  font.italic = IsOn(pkg.Line(first + package::kFontItalic));
  font.underline = IsOn(pkg.Line(first + package::kFontUnderline));
  font.strikeOut = IsOn(pkg.Line(first + package::kFontStrikeOut));
  control.SetFont(font);
  // The parsed number is passed on signed and unmasked, so a negative one is still negative when
  // FromValue gets it.
  control.SetTextColour(ui::Colour::FromValue(package::ParseInt(pkg.Line(first + package::kFontColour))));
}

}  // namespace setup
