/*
 * Holds the tables of the package format and the conversions between its text lines and typed
 * values. Numbers, flags, colours and font heights start from a line's text; the overloads that
 * take a Package fetch the line first and then apply the same rule. Malformed numbers and unknown
 * root key codes fall back to a default, while ParseBinaryValue reports failure. The functions
 * share no changing state, so they can be called in any order.
 */
#include "extraction/package/PackageFormat.h"

#include "extraction/package/Package.h"

namespace package {

const HeaderLine kHeaderLines[kHeaderLineCount] = {
    {"WriterBanner", Form::kText, false},
    {"ShowBackground", Form::kFlag, true},
    {"BackgroundMode", Form::kText, true},
    {"BackgroundColour", Form::kColour, true},
    {"GradientColour1", Form::kColour, true},
    {"GradientColour2", Form::kColour, true},
    {"ShowLabel1", Form::kFlag, true},
    {"ShowLabel2", Form::kFlag, true},
    {"Label1Text", Form::kText, true},
    {"Label2Text", Form::kText, true},
    {"Label1FontSize", Form::kFontSize, true},
    {"Label1FontFace", Form::kText, true},
    {"Label1Colour", Form::kColour, true},
    {"Label1Charset", Form::kCharset, true},
    {"Label1Bold", Form::kFlag, true},
    {"Label1Italic", Form::kFlag, true},
    {"Label1Underline", Form::kFlag, true},
    {"Label1StrikeOut", Form::kFlag, true},
    {"Label2FontSize", Form::kFontSize, true},
    {"Label2FontFace", Form::kText, true},
    {"Label2Colour", Form::kColour, true},
    {"Label2Charset", Form::kCharset, true},
    {"Label2Bold", Form::kFlag, true},
    {"Label2Italic", Form::kFlag, true},
    {"Label2Underline", Form::kFlag, true},
    {"Label2StrikeOut", Form::kFlag, true},
    {"WizardCaption", Form::kText, true},
    {"CompanyName", Form::kText, true},
    {"ProgramName", Form::kText, true},
    {"ProgramGroup", Form::kText, true},
    {"HasLicense", Form::kFlag, true},
    {"LicenseText", Form::kScrambled, true},
    {"LicenseFontSize", Form::kFontSize, true},
    {"LicenseFontFace", Form::kText, true},
    {"LicenseColour", Form::kColour, true},
    {"LicenseCharset", Form::kCharset, true},
    {"LicenseBold", Form::kFlag, true},
    {"LicenseItalic", Form::kFlag, true},
    {"LicenseUnderline", Form::kFlag, true},
    {"LicenseStrikeOut", Form::kFlag, true},
    {"RunPreInstall", Form::kFlag, true},
    {"PreInstallProgram", Form::kPath, true},
    {"PreInstallParameters", Form::kText, true},
    {"RunPostInstall", Form::kFlag, true},
    {"PostInstallCommand", Form::kPath, true},
    {"PostInstallParameters", Form::kText, true},
    {"OfferRunProgram", Form::kFlag, true},
    {"ProgramFile", Form::kRelativePath, true},
    {"GradientTopToBottom", Form::kFlag, true},
    {"WriteRegistry", Form::kFlag, true},
    {"RegistryCount", Form::kInteger, true},
    {"OfferReadme", Form::kFlag, true},
    {"ReadmeFile", Form::kRelativePath, true},
    {"CreateShortcuts", Form::kFlag, true},
    {"ShortcutCount", Form::kInteger, true},
    {"UninstallName", Form::kText, true},
    {"RegisterUninstall", Form::kFlag, true},
    {"FileCount", Form::kInteger, true},
    {"DefaultFolder", Form::kPath, true},
    // Lines 59 to 62 pass through to Uninstall.ini (DR, KM, FL, PR) for the
    // uninstaller; their names say what it does with them.
    {"UninstallAskData", Form::kFlag, true},
    {"UninstallFinishText", Form::kText, true},
    {"UninstallDataPath", Form::kPath, true},
    {"PreUninstallProgram", Form::kText, true},
    {"AskRestart", Form::kFlag, true},
    {"RestartWithoutForce", Form::kFlag, true},
    {"ArchivePacking", Form::kInteger, true},
    {"ArchiveMethod", Form::kInteger, true},
    {"KeepFolderWritable", Form::kFlag, true},
    {"CopyUninstallImage", Form::kFlag, true},
    {"TopImageFile", Form::kRelativePath, true},
    {"TopImageBlockLength", Form::kInteger, true},
    {"TopImageTransparent", Form::kFlag, true},
    {"TopImageWidth", Form::kInteger, false},
    {"TopImageHeight", Form::kInteger, false},
    {"Reserved74", Form::kFlag, false},
    {"LeftImageFile", Form::kRelativePath, true},
    {"LeftImageBlockLength", Form::kInteger, true},
    {"LeftImageTransparent", Form::kFlag, true},
    {"LeftImageWidth", Form::kInteger, false},
    {"LeftImageHeight", Form::kInteger, false},
    {"TopImageTop", Form::kInteger, true},
    {"TopImageLeft", Form::kInteger, true},
    {"LeftImageTop", Form::kInteger, true},
    {"LeftImageLeft", Form::kInteger, true},
};

const char* const kPathMacroNames[5] = {"%PROGFS%", "%WINDIR%", "%SYSDIR%", "%PROGDR%", "%TMPDIR%"};

// Compares the first eight bytes with each name in turn, so "%windir%\x" gives kWindows, while a
// macro further along the path is not found.
PathMacro LeadingPathMacro(std::string_view path) {
  if (path.size() < kPathMacroLength) return PathMacro::kNone;
  for (size_t macro = 0; macro < 5; ++macro) {
    size_t i = 0;
    for (; i < kPathMacroLength; ++i) {
      char c = path[i];
      // Folds ASCII letters by hand, so the result does not depend on the locale and bytes of
      // UTF-8 sequences stay as they are.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != kPathMacroNames[macro][i]) break;
    }
    // The names start at index 0 but kNone takes the value 0, hence the + 1: "%WINDIR%" at index 1
    // becomes kWindows, value 2.
    if (i == kPathMacroLength) return static_cast<PathMacro>(macro + 1);
  }
  return PathMacro::kNone;
}

// Stops quietly at the first byte that does not fit: "12abc" gives 12, while "-", " 7" and an
// empty line give 0, since leading blanks are not skipped.
int32_t ParseInt(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  uint32_t value = 0;  // unsigned: wrap-around is defined
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10u + static_cast<uint32_t>(text[pos] - '0');
  }
  // Negating while still unsigned keeps "-2147483648" defined; "4294967295" wraps to -1 without a
  // sign.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int32_t ParseInt(const Package& pkg, int line) { return ParseInt(pkg.Line(line)); }

bool IsOn(const Package& pkg, int line) { return IsOn(pkg.Line(line)); }

Colour ParseColour(std::string_view line) {
  const int32_t value = ParseInt(line);
  // The low byte of the two's complement form is the index, so -1 gives 255, not 1.
  if (value < 0) return {true, static_cast<uint32_t>(value) & 0xFFu};
  // The top byte is dropped: 16777216 (0x1000000) becomes 0, black.
  return {false, static_cast<uint32_t>(value) & 0xFFFFFFu};
}

int32_t FontHeight(int32_t size) {
  // size x 155 / 100 in exact integer arithmetic, so that 10 -> 15.5 -> 16
  // and 30 -> 46.5 -> 46 come out as halves, not as binary approximations.
  // With |size| = 100q + r the product is 155q + 155r / 100, which needs no
  // more than 32 bits (and so no 64-bit division code in the programs).
  const bool negative = size < 0;
  // Subtracting from 0u gives the right magnitude even for INT32_MIN, whose negation does not fit
  // in int32_t.
  const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(size) : static_cast<uint32_t>(size);
  // For 12 this is 0 + 1860 / 100 = 18 with a rest of 60, which rounds up to 19. The largest
  // magnitude, 2^31, gives about 3.33 billion, which still fits in 32 unsigned bits.
  uint32_t whole = magnitude / 100 * 155 + magnitude % 100 * 155 / 100;
  const uint32_t rest = magnitude % 100 * 155 % 100;
  // Rounds the magnitude before the sign returns, so -12 gives -19, the mirror of 12. Only an
  // exact half looks at whether `whole` is odd.
  if (rest > 50 || (rest == 50 && (whole & 1) != 0)) ++whole;
  int64_t height = negative ? -int64_t{whole} : int64_t{whole};
  // Sizes beyond about 1.385 billion either way exceed int32_t once scaled, so they are held at
  // its limits.
  if (height > INT32_MAX) height = INT32_MAX;
  if (height < INT32_MIN) height = INT32_MIN;
  return static_cast<int32_t>(height);
}

std::string ScrambleLicense(std::string_view plain) {
  std::string out(plain);
  for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(c) + kLicenseScrambleOffset);
  return out;
}

// Undoes ScrambleLicense byte by byte, with the same wrap-around: 0xFF is stored as 0x06, and 0x06
// - 7 comes back as 0xFF.
std::string DescrambleLicense(std::string_view stored) {
  std::string out(stored);
  for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(c) - kLicenseScrambleOffset);
  return out;
}

// Builds the result in `out` and hands it over only at the end, so a failure halfway leaves *bytes
// empty. `text` must not be a view into *bytes, which is cleared first. Text that is empty or only
// separators succeeds with no bytes.
bool ParseBinaryValue(std::string_view text, std::string* bytes) {
  bytes->clear();
  const auto hexDigit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    // Separators may be repeated or absent, but only between pairs: "0A,ff" and "0Aff" both give
    // two bytes, while "0 A" fails because the blank is taken as the low digit.
    if (c == ' ' || c == ',') {
      ++pos;
      continue;
    }
    // A single digit left at the end is an error, not a byte with a missing half.
    if (pos + 1 >= text.size()) return false;
    const int high = hexDigit(c);
    const int low = hexDigit(text[pos + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<char>(high * 16 + low));
    pos += 2;
  }
  *bytes = std::move(out);
  return true;
}

platform::RootKey RootKeyOfCode(int32_t code) {
  using platform::RootKey;
  switch (code) {
    case 1: return RootKey::kCurrentUser;
    case 2: return RootKey::kLocalMachine;
    case 3: return RootKey::kUsers;
    case 4: return RootKey::kPerformanceData;
    case 5: return RootKey::kCurrentConfig;
    case 6: return RootKey::kDynData;
    default: return RootKey::kClassesRoot;
  }
}

// Indexed by the numeric value of platform::RootKey, so the order has to follow that enum.
const RootKeyName kRootKeyNames[kRootKeyCount] = {
    {"HKCR", "HKEY_CLASSES_ROOT"},  {"HKCU", "HKEY_CURRENT_USER"},     {"HKLM", "HKEY_LOCAL_MACHINE"},
    {"HKU", "HKEY_USERS"},          {"HKPD", "HKEY_PERFORMANCE_DATA"}, {"HKCC", "HKEY_CURRENT_CONFIG"},
    {"HKDD", "HKEY_DYN_DATA"},
};

const RootKeyName& NameOfRootKey(platform::RootKey root) {
  const int code = static_cast<int>(root);
  // A value outside the table gets the name of entry 0, HKCR, the same fallback as RootKeyOfCode.
  return kRootKeyNames[code >= 0 && code < kRootKeyCount ? code : 0];
}

// Only the space character separates; a tab stays part of the text. `program` must not be the same
// string as `command`, because it is written before the arguments are cut from `command`.
void SplitProgram(const std::string& command, std::string* program, std::string* arguments) {
  size_t at = command.find_first_not_of(' ');
  if (at == std::string::npos) {
    program->clear();
    arguments->clear();
    return;
  }
  size_t end;
  // With an opening quotation mark the name runs to the next one, blanks included. If none
  // follows, the whole rest is the program and the arguments are empty.
  if (command[at] == '"') {
    ++at;
    end = command.find('"', at);
    *program = command.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Steps over the closing mark, which would otherwise become the first character of the
    // arguments.
    if (end != std::string::npos) ++end;
  } else {
    end = command.find(' ', at);
    *program = command.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  // Blanks before the arguments are dropped, those inside or after them are kept: `clean.exe  /all
  // /q` gives `/all /q`.
  const size_t rest = end == std::string::npos ? std::string::npos : command.find_first_not_of(' ', end);
  *arguments = rest == std::string::npos ? std::string() : command.substr(rest);
}

}  // namespace package
