/*
 * Turns one font group of the package header into a ui::Font and, separately, a ui::Colour.
 */
#include "extraction/package/PackageFont.h"

#include "extraction/package/PackageFormat.h"

namespace package {

ui::Font FontOfGroup(const Package& pkg, int first) {
  ui::Font font;
  font.height = FontHeightOfLine(pkg.Line(first + kFontSize));
  font.face = pkg.Line(first + kFontFace);
  font.charset = ParseCharset(pkg.Line(first + kFontCharset));
  font.bold = IsOn(pkg, first + kFontBold);
  font.italic = IsOn(pkg, first + kFontItalic);
  font.underline = IsOn(pkg, first + kFontUnderline);
  font.strikeOut = IsOn(pkg, first + kFontStrikeOut);
  return font;
}

// The font carries no colour, so a caller that wants the group's whole look needs this besides
// FontOfGroup, with the same `first`.
ui::Colour ColourOfGroup(const Package& pkg, int first) {
  return ui::Colour::FromValue(ParseInt(pkg, first + kFontColour));
}

}  // namespace package
