// The manifest's other sections: [Setup] (header lines, licence, images),
// [Registry] and [Shortcut], and the cross-checks that can only warn.
#include <algorithm>

#include "platform/Text.h"
#include "tools/Manifest.h"
#include "tools/ManifestParts.h"
#include "tools/ParallelLzma.h"

namespace packwriter::manifest {

using namespace package;

namespace {

// Upper bounds handed to ReadWholeFile: 32 MiB for a picture and 16 MiB for the licence text.
constexpr uint64_t kMaxImageBytes = 32 * 1024 * 1024;
constexpr uint64_t kMaxLicenseBytes = 16 * 1024 * 1024;

// The names the two pictures bear in the header when the manifest gives none. They stand there
// even without a picture, and Setup checks them as relative paths like an author's own value.
const char* const kTopImageTempName = "TOLQ\\topimg.bmp";
const char* const kLeftImageTempName = "TOLQ\\leftimg.bmp";

// The header lines with the writer's defaults; "{Name}" stands for the
// program name. Lines the writer computes have no key.
struct HeaderDefault {
  // Index into both kHeaderLines and plan.header.
  int line;
  // UTF-8, written in the form the line is read in: "1" or "0" for a flag, decimal digits for a
  // number or colour.
  const char* value;
};
// `group` is a font's base line and `field` the offset of one property, so the three fonts share
// one set of offsets.
constexpr int FontLine(int group, int field) { return group + field; }
// Setup searches this table by line, so the order of the rows is free. The flags of kImpliedFlags
// and kCopyUninstallImage have no row, because Setup derives them after its loop. Colours are in
// the stored form 0x00BBGGRR: 16711680 is 0xFF0000, pure blue.
const HeaderDefault kHeaderDefaults[] = {
    {kShowBackground, "0"},   {kBackgroundMode, "1"},     {kBackgroundColour, "8388608"},
    {kGradientColour1, "16711680"}, {kGradientColour2, "0"},  {kShowLabel1, "1"},
    {kShowLabel2, "0"},       {kLabel1Text, "{Name}"},    {kLabel2Text, ""},
    {FontLine(kLabel1FontSize, kFontSize), "24"}, {FontLine(kLabel1FontSize, kFontFace), "Arial"},
    {FontLine(kLabel1FontSize, kFontColour), "16777215"}, {FontLine(kLabel1FontSize, kFontCharset), "204"},
    {FontLine(kLabel1FontSize, kFontBold), "1"}, {FontLine(kLabel1FontSize, kFontItalic), "0"},
    {FontLine(kLabel1FontSize, kFontUnderline), "0"}, {FontLine(kLabel1FontSize, kFontStrikeOut), "0"},
    {FontLine(kLabel2FontSize, kFontSize), "10"}, {FontLine(kLabel2FontSize, kFontFace), "MS Sans Serif"},
    {FontLine(kLabel2FontSize, kFontColour), "16777215"}, {FontLine(kLabel2FontSize, kFontCharset), "204"},
    {FontLine(kLabel2FontSize, kFontBold), "0"}, {FontLine(kLabel2FontSize, kFontItalic), "0"},
    {FontLine(kLabel2FontSize, kFontUnderline), "0"}, {FontLine(kLabel2FontSize, kFontStrikeOut), "0"},
    {kWizardCaption, "Установка {Name}"}, {kCompanyName, ""}, {kProgramGroup, "{Name}"},
    {FontLine(kLicenseFontSize, kFontSize), "8"}, {FontLine(kLicenseFontSize, kFontFace), "MS Sans Serif"},
    {FontLine(kLicenseFontSize, kFontColour), "-16777208"}, {FontLine(kLicenseFontSize, kFontCharset), "204"},
    {FontLine(kLicenseFontSize, kFontBold), "0"}, {FontLine(kLicenseFontSize, kFontItalic), "0"},
    {FontLine(kLicenseFontSize, kFontUnderline), "0"}, {FontLine(kLicenseFontSize, kFontStrikeOut), "0"},
    {kPreInstallProgram, ""}, {kPreInstallParameters, ""},
    {kPostInstallCommand, ""}, {kPostInstallParameters, ""},
    {kProgramFile, ""}, {kGradientTopToBottom, "1"}, {kReadmeFile, ""},
    {kUninstallName, "{Name}"}, {kRegisterUninstall, "1"}, {kDefaultFolder, "%PROGFS%\\{Name}"},
    {kUninstallDR, ""}, {kUninstallKM, ""}, {kUninstallFL, ""}, {kUninstallPR, ""},
    {kAskRestart, "0"}, {kRestartWithoutForce, "1"},
    {kTopImageFile, kTopImageTempName}, {kTopImageTransparent, "0"},
    {kLeftImageFile, kLeftImageTempName}, {kLeftImageTransparent, "0"},
    {kTopImageTop, "0"}, {kTopImageLeft, "0"}, {kLeftImageTop, "0"}, {kLeftImageLeft, "0"},
};

// The uninstaller's four lines had only their Uninstall.ini names before
// they had a meaning; those names still work.
const struct {
  // The header line that the old name still sets.
  int line;
  const char* oldName;
} kOldNames[] = {
    {kUninstallDR, "UninstallDR"},
    {kUninstallKM, "UninstallKM"},
    {kUninstallFL, "UninstallFL"},
    {kUninstallPR, "UninstallPR"},
};

// The part of a full path after its drive, share or leading path macro.
std::string_view BelowRoot(std::string_view path) {
  // What is left tells whether the path names anything below its root: both "C:\App" and
  // "%PROGFS%\App" leave "\App". The result is a view into the caller's text, which must outlive
  // it.
  if (LeadingPathMacro(path) != PathMacro::kNone) return path.substr(kPathMacroLength);
  if (path.size() >= 2 && path[1] == ':') return path.substr(2);
  // Other paths are read as a share. Starting at 2 skips the leading "\\": in "\\srv\share\App"
  // the first search stops at 5, the second at 11, which leaves "\App". A bare "\\srv\share" has
  // no third separator and leaves nothing.
  size_t at = path.find_first_of("\\/", 2);                              // after the server
  if (at != std::string_view::npos) at = path.find_first_of("\\/", at + 1);  // after the share
  return at == std::string_view::npos ? std::string_view() : path.substr(at);
}

// Switches that default to on when the thing they switch is given.
const struct {
  // The switch that gets a default.
  int flag;
  // The line whose text, when not empty, turns the switch on.
  int subject;
} kImpliedFlags[] = {
    {kRunPreInstall, kPreInstallProgram},
    {kRunPostInstall, kPostInstallCommand},
    {kOfferRunProgram, kProgramFile},
    {kOfferReadme, kReadmeFile},
};

// Replaces the first "{Name}" only, which is enough as no default holds two. The inserted name is
// not searched again, so a program name that itself contains "{Name}" stays as it is.
std::string ReplaceName(std::string text, const std::string& name) {
  const size_t at = text.find("{Name}");
  if (at != std::string::npos) text.replace(at, 6, name);
  return text;
}

}  // namespace

// Lines that no key sets: computed by the writer or from the named files.
bool IsComputedLine(int line) {
  switch (line) {
    case kWriterBanner: case kHasLicense: case kLicenseText: case kRegistryCount:
    case kShortcutCount: case kFileCount: case kArchivePacking: case kArchiveMethod:
    case kTopImageBlockLength: case kTopImageWidth: case kTopImageHeight: case 74:
    case kLeftImageBlockLength: case kLeftImageWidth: case kLeftImageHeight:
      return true;
    default:
      return false;
  }
}

// The order of the steps matters. The loop fills the header, the implied flags and path checks
// then read it, and Product takes the company and program names from it. RejectUnknown must come
// last, since it reports each key that no Find has asked for by then.
void Loader::Setup(const Section& section) {
  Keys keys(context, section);
  // A missing name is reported, but reading goes on with an empty or blank one so that the
  // section's other mistakes come out in the same run.
  const Setting* name = keys.Find("ProgramName");
  if (!name || Trim(name->value).empty()) {
    context.Error(section.line, "[Setup] needs ProgramName, the program's name");
  }
  const std::string programName = name ? name->value : std::string();
  std::vector<std::string>& header = plan.header;
  for (int i = 0; i < kHeaderLineCount; ++i) {
    if (IsComputedLine(i)) continue;
    const HeaderLine& format = kHeaderLines[i];
    const Setting* setting = keys.Find(format.name);
    // Takes effect only for the four uninstaller lines. Asking for the old name also makes it a
    // known key. When both names are given, the error goes to the old one's line and the current
    // name supplies the value.
    for (const auto& old : kOldNames) {
      if (old.line != i) continue;
      const Setting* byOldName = keys.Find(old.oldName);
      if (byOldName && setting) {
        context.Error(byOldName->line, std::string(old.oldName) + " is the old name of " + format.name +
                                           ", which is given too (line " + std::to_string(setting->line) + ")");
      }
      if (!setting) setting = byOldName;
    }
    // Records that the key is present, whatever its value. This is how an explicit "off" is told
    // apart from a default, both for the implied flags and for kWriteRegistry in
    // AddUninstallEntry.
    given[i] = setting != nullptr;
    std::string fallback;
    for (const HeaderDefault& entry : kHeaderDefaults) {
      // With ProgramName=Demo the default folder becomes %PROGFS%\Demo. A line without a row keeps
      // an empty fallback.
      if (entry.line == i) fallback = ReplaceName(entry.value, programName);
    }
    // Where a reader yields no flag or number, value_or puts in the default, so the line still
    // holds text of its form while the problem is on the error list.
    switch (format.form) {
      case Form::kFlag:
        header[i] = FlagLine(FlagValue(context, setting).value_or(fallback == "1"));
        break;
      case Form::kInteger:
        header[i] = std::to_string(NumberValue(context, setting, INT32_MIN, INT32_MAX)
                                       .value_or(ParseInt(fallback)));
        break;
      case Form::kColour:
        header[i] = std::to_string(ColourValue(context, setting).value_or(ParseInt(fallback)));
        break;
      case Form::kFontSize:
        header[i] = std::to_string(NumberValue(context, setting, 0, 1000).value_or(ParseInt(fallback)));
        break;
      case Form::kCharset:
        // A Windows character set number is one byte, hence the limit of 255.
        header[i] = std::to_string(NumberValue(context, setting, 0, 255).value_or(ParseInt(fallback)));
        break;
      default:
        header[i] = TextValue(context, setting, fallback);
        break;
    }
    if (i == kBackgroundMode && setting) {
      // "solid" and "gradient" read better than the stored "0" and "1".
      if (SameWord(setting->value, "solid")) header[i] = "0";
      if (SameWord(setting->value, "gradient")) header[i] = "1";
    }
    // Only path lines and the default folder are turned at this step. A slash elsewhere may belong
    // to a label or a command switch and must stay.
    if ((format.form == Form::kRelativePath || i == kDefaultFolder) && setting &&
        setting->value.find('/') != std::string::npos) {
      header[i] = Backslashes(header[i]);
    }
  }
  // Needs the filled header. Naming a program to run turns its offer on without a second key,
  // while a flag the manifest does give is kept, even if its subject is empty.
  for (const auto& implied : kImpliedFlags) {
    if (!given[implied.flag]) header[implied.flag] = FlagLine(!header[implied.subject].empty());
  }
  // The default folder is checked as written (the macro not expanded), the
  // image names as the setup program checks them.
  for (int line : {kDefaultFolder, kTopImageFile, kLeftImageFile}) {
    // The checks take UTF-8, the header holds cp1251. Defaults are checked as well, since the
    // default folder is built from the program name; without a key of its own, the fault goes to
    // the line of [Setup].
    const std::string value = text::DecodeCp1251(header[line]);
    const PathFault fault = line == kDefaultFolder ? CheckTargetPath(value) : CheckRelativePath(value);
    const Setting* setting = keys.Find(kHeaderLines[line].name);
    KeepsPathRule(context, setting ? setting->line : section.line, kHeaderLines[line].name, value, fault);
  }
  UninstallSettings(keys, section);
  header[kArchiveMethod] = "0";
  header[74] = "1";

  License(keys);
  Image(keys, "TopImage", &plan.topImage, kTopImageWidth, kTopImageHeight);
  Image(keys, "LeftImage", &plan.leftImage, kLeftImageWidth, kLeftImageHeight);
  // Has to follow Image, which fills plan.topImage or clears it when the file is not a BMP.
  if (!given[kCopyUninstallImage]) header[kCopyUninstallImage] = FlagLine(!plan.topImage.empty());
  Compression(keys.Find("Compression"));
  Product(keys);
  keys.RejectUnknown();
}

// Compression: 0 stores the archive, 1..9 deflates it at that zlib level
// (default 6), `lzma` packs it with LZMA at the strongest preset, `lzma:N`
// at preset N (0..9).
void Loader::Compression(const Setting* setting) {
  // Set before anything can fail, so that a missing or refused value leaves a valid level in the
  // plan.
  plan.compression = 6;
  plan.lzma = false;
  if (!setting) return;
  const std::string value = Trim(setting->value);
  const std::string kLzma = "lzma";
  // Any value that starts with the word comes here. "lzma5" leaves the rest "5", which lacks the
  // colon and is refused with the lzma message rather than tried as a zlib level.
  if (value.size() >= kLzma.size() && SameWord(value.substr(0, kLzma.size()), kLzma)) {
    const std::string rest = value.substr(kLzma.size());
    std::optional<int64_t> preset = kStrongestLzmaPreset;
    // "lzma" keeps the strongest preset and "lzma:5" gives 5; "lzma:12" lies outside 0 to 9 and is
    // refused.
    if (!rest.empty()) preset = rest[0] == ':' ? ParseDecimal(rest.substr(1), 0, 9) : std::nullopt;
    if (!preset) {
      context.Error(setting->line, setting->key + ": expected lzma or lzma:0 to lzma:9, not " + Quoted(setting->value));
      return;
    }
    // plan.lzma decides how plan.compression is read: as an LZMA preset when true, as a zlib level
    // when false.
    plan.lzma = true;
    plan.compression = static_cast<int>(*preset);
    return;
  }
  const std::optional<int64_t> level = ParseDecimal(value, 0, 9);
  if (!level) {
    context.Error(setting->line, setting->key + ": expected a zlib level from 0 to 9, lzma or lzma:0 to lzma:9, not " +
                                     Quoted(setting->value));
    return;
  }
  plan.compression = static_cast<int>(*level);
}

// The setting that gave a header line, by its name or its old name.
const Setting* Loader::HeaderSetting(Keys& keys, int line) {
  // The current name comes first, the same precedence as in Setup's loop, so a problem is reported
  // at the line whose value was used.
  if (const Setting* setting = keys.Find(kHeaderLines[line].name)) return setting;
  for (const auto& old : kOldNames) {
    if (old.line == line) return keys.Find(old.oldName);
  }
  return nullptr;
}

// The uninstaller runs PreUninstallProgram from the installation folder and
// offers UninstallDataPath for removal only as a full path of its own.
void Loader::UninstallSettings(Keys& keys, const Section& section) {
  std::vector<std::string>& header = plan.header;
  // Works on the header line, which Setup has already filled from either name. The setting is
  // looked up only for its line number.
  if (!header[kUninstallFL].empty()) {
    header[kUninstallFL] = Backslashes(header[kUninstallFL]);
    const Setting* setting = HeaderSetting(keys, kUninstallFL);
    const int line = setting ? setting->line : section.line;
    const std::string name = kHeaderLines[kUninstallFL].name;
    const std::string path = text::DecodeCp1251(header[kUninstallFL]);
    const PathFault fault = CheckTargetPath(path);
    const PathMacro macro = LeadingPathMacro(path);
    // Something other than backslashes must follow the root. "C:\" leaves only "\" and is refused,
    // so the uninstaller is not told to remove a whole drive; "C:\App" leaves "\App" and passes
    // this part.
    if (fault != PathFault::kNone || BelowRoot(path).find_first_not_of('\\') == std::string_view::npos) {
      context.Error(line, name + ": expected a folder or file of the program's own as a full path (C:\\...) "
                                 "or below %PROGFS%, %PROGDR% or %TMPDIR%: " +
                              (fault != PathFault::kNone ? PathFaultText(fault) : "it names a whole drive or folder") +
                              ": " + Quoted(path));
    } else if (macro == PathMacro::kWindows || macro == PathMacro::kSystem) {
      context.Error(line, name + ": the uninstaller never removes anything in the Windows folder: " + Quoted(path));
    } else if (!IsOn(header[kUninstallDR])) {
      // Only a warning: the path is well formed, but the package's own switch leaves it unused.
      context.Warn(line, name + " is removed only when " + kHeaderLines[kUninstallDR].name +
                             " is on (the uninstaller asks first)");
    }
  }
  if (!header[kUninstallPR].empty()) {
    const Setting* setting = HeaderSetting(keys, kUninstallPR);
    const int line = setting ? setting->line : section.line;
    std::string program, arguments;
    // The backslashes are put into a copy, for the check alone. The header line is not changed
    // here, so switches that begin with '/' in the arguments keep their form. Only the program
    // part has to obey the path rule.
    SplitProgram(Backslashes(text::DecodeCp1251(header[kUninstallPR])), &program, &arguments);
    const PathFault fault = CheckRelativePath(program);
    if (fault != PathFault::kNone) {
      context.Error(line, std::string(kHeaderLines[kUninstallPR].name) +
                              ": the program must be a file of the installation folder, named relative to it: " +
                              PathFaultText(fault));
    } else {
      // Kept for Check, because the [File] sections that install the program may come after
      // [Setup].
      preUninstallProgram = {program, line};
    }
  }
}

void Loader::Image(Keys& keys, const char* key, std::string* bytes, int widthLine, int heightLine) {
  // Zeros go in first, so each early return leaves two readable numbers for a picture that is
  // absent or refused.
  plan.header[widthLine] = "0";
  plan.header[heightLine] = "0";
  const Setting* setting = keys.Find(key);
  if (!setting) return;
  std::string problem;
  if (!ReadWholeFile(context.Source(setting->value), kMaxImageBytes, bytes, &problem)) {
    context.Error(setting->line, std::string(key) + ": " + problem);
    return;
  }
  int32_t width = 0, height = 0;
  if (!ReadBmpSize(*bytes, &width, &height)) {
    context.Error(setting->line, std::string(key) + ": " + setting->value + " is not a BMP file");
    // The bytes were read straight into the plan, and Setup takes a non-empty top image as a sign
    // that there is one. A file of the wrong kind must therefore be dropped.
    bytes->clear();
    return;
  }
  plan.header[widthLine] = std::to_string(width);
  plan.header[heightLine] = std::to_string(height);
}

void Loader::License(Keys& keys) {
  std::vector<std::string>& header = plan.header;
  // The header says "no licence" until the text has passed every step, so an early return leaves
  // the flag and the text in agreement.
  header[kHasLicense] = "0";
  header[kLicenseText] = "";
  const Setting* setting = keys.Find("License");
  if (!setting) return;
  std::string utf8, problem;
  if (!ReadWholeFile(context.Source(setting->value), kMaxLicenseBytes, &utf8, &problem)) {
    context.Error(setting->line, "License: " + problem);
    return;
  }
  // A UTF-8 byte order mark is not part of the text, and cp1251 has no character for it, so
  // leaving it in would make the encoding fail.
  if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
  // Lines end in CR LF in the package, whatever the author's editor wrote.
  std::string text;
  // CR LF, a lone CR and a lone LF each become one CR LF: "a\r\nb\rc\n" turns into
  // "a\r\nb\r\nc\r\n". Skipping the LF after a CR keeps a pair from counting as two line ends.
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r') {
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
      text += "\r\n";
    } else if (utf8[i] == '\n') {
      text += "\r\n";
    } else {
      text += utf8[i];
    }
  }
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  std::string plain;
  if (!text::EncodeCp1251(text, &plain)) {
    const size_t bad = plain.find('?');
    const size_t lineNumber = 1 + std::count(plain.begin(), plain.begin() + static_cast<long>(bad), '\n');
    context.Error(setting->line, "License: " + setting->value + ":" + std::to_string(lineNumber) +
                                     ": a character that code page 1251 cannot hold (or text that is not UTF-8)");
    return;
  }
  // The whole licence becomes a single header line, so it is the scrambled bytes that must be free
  // of CR, LF and byte 26. The plain text may hold line ends, which is why the check looks at
  // `stored`.
  const std::string stored = ScrambleLicense(plain);
  for (size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    if (c == '\r' || c == '\n' || c == '\x1a') {
      const size_t lineNumber = 1 + std::count(plain.begin(), plain.begin() + static_cast<long>(i), '\n');
      context.Error(setting->line, "License: " + setting->value + ":" + std::to_string(lineNumber) +
                                       ": a control character (byte " +
                                       std::to_string(static_cast<uint8_t>(plain[i])) +
                                       ") that cannot be stored in the licence line");
      return;
    }
  }
  header[kHasLicense] = "1";
  header[kLicenseText] = stored;
}

void Loader::Registry(const Section& section) {
  // The keys are read and unknown ones reported first, then each value is judged on its own, so
  // one run can list several mistakes. The five lines are pushed only at the end.
  Keys keys(context, section);
  const Setting* root = keys.Find("Root");
  const Setting* key = keys.Find("Key");
  const Setting* name = keys.Find("Name");
  const Setting* value = keys.Find("Value");
  const Setting* type = keys.Find("Type");
  keys.RejectUnknown();
  // The position of a row is the code the package stores, so the rows must keep their order. HKLM
  // stands at index 2, the code that ManifestProduct.cpp also uses for its entries.
  static const struct {
    const char* shortName;
    const char* longName;
  } kRoots[] = {
      {"HKCR", "HKEY_CLASSES_ROOT"}, {"HKCU", "HKEY_CURRENT_USER"}, {"HKLM", "HKEY_LOCAL_MACHINE"},
      {"HKU", "HKEY_USERS"},         {"HKPD", "HKEY_PERFORMANCE_DATA"}, {"HKCC", "HKEY_CURRENT_CONFIG"},
      {"HKDD", "HKEY_DYN_DATA"},
  };
  int rootCode = -1;
  if (!root) {
    context.Error(section.line, "[Registry] needs Root (HKCR, HKCU, HKLM, HKU, HKCC, ...)");
  } else {
    for (int i = 0; i < 7; ++i) {
      // "HKLM", "HKEY_LOCAL_MACHINE" and "2" all lead to code 2.
      if (SameWord(root->value, kRoots[i].shortName) || SameWord(root->value, kRoots[i].longName) ||
          root->value == std::to_string(i)) {
        rootCode = i;
      }
    }
    if (rootCode < 0) {
      context.Error(root->line, "Root: expected HKCR, HKCU, HKLM, HKU, HKPD, HKCC, HKDD or a code 0 to 6, not " +
                                    Quoted(root->value));
    }
  }
  if (!key || key->value.empty()) context.Error(key ? key->line : section.line, "[Registry] needs Key, the key path");
  // String is the default. Whatever spelling the author used, the constant is what gets stored.
  std::string typeWord = kRegistryTypeString;
  if (type) {
    if (SameWord(type->value, kRegistryTypeString)) typeWord = kRegistryTypeString;
    else if (SameWord(type->value, kRegistryTypeBinary)) typeWord = kRegistryTypeBinary;
    else if (SameWord(type->value, kRegistryTypeDword)) typeWord = kRegistryTypeDword;
    else context.Error(type->line, "Type: expected String, Binary or DWORD, not " + Quoted(type->value));
  }
  std::string valueText = value ? value->value : std::string();
  if (typeWord == kRegistryTypeDword) {
    // The range spans both the signed and the unsigned reading of 32 bits, so -1 and 4294967295
    // are both accepted and stored as given. Decimal is tried first: "10" is ten, while "0x10" is
    // stored as "16".
    std::optional<int64_t> number = ParseDecimal(valueText, INT32_MIN, UINT32_MAX);
    if (!number) number = ParseHexNumber(valueText, UINT32_MAX);
    if (!number) {
      context.Error(value ? value->line : section.line,
                    "Value: a DWORD needs a number (decimal, or hexadecimal as 0x...), not " + Quoted(valueText));
    } else {
      valueText = std::to_string(*number);
    }
  } else if (typeWord == kRegistryTypeBinary) {
    std::string bytes;
    // Parsed only to check the form. The decoded bytes are dropped and the author's text is what
    // the package stores.
    if (!ParseBinaryValue(valueText, &bytes)) {
      context.Error(value ? value->line : section.line,
                    "Value: Binary data must be hexadecimal byte pairs, optionally separated by blanks or commas (\"01 0a ff\"), not " +
                        Quoted(valueText));
    }
  }
  // Without a root or key there is no entry to build. An entry with a wrong type or value is still
  // pushed, but its error already keeps the package from being written.
  if (!root || rootCode < 0 || !key || key->value.empty()) return;
  // Root, key, name, value, type: the same five-line layout that AddUninstallEntry appends, which
  // finds its size value by counting back from the end.
  plan.registryLines.push_back(std::to_string(rootCode));
  plan.registryLines.push_back(Line(context, *key, Backslashes(key->value)));
  plan.registryLines.push_back(name ? Line(context, *name, name->value) : std::string());
  plan.registryLines.push_back(value ? Line(context, *value, valueText) : valueText);
  plan.registryLines.push_back(typeWord);
}

void Loader::Shortcut(const Section& section) {
  Keys keys(context, section);
  const Setting* location = keys.Find("Location");
  const Setting* name = keys.Find("Name");
  const Setting* target = keys.Find("Target");
  const Setting* workingDir = keys.Find("WorkingDir");
  const Setting* arguments = keys.Find("Arguments");
  const Setting* description = keys.Find("Description");
  keys.RejectUnknown();
  static const struct {
    const char* alias;
    const char* stored;
  } kLocations[] = {
      {"programs", kProgramsLocation},
      {"startmenu", kStartMenuLocation},
      {"desktop", kDesktopLocation},
      {"quicklaunch", kTaskbarLocation},
  };
  std::string locationText;
  if (!location) {
    context.Error(section.line, "[Shortcut] needs Location (programs, startmenu, desktop or quicklaunch)");
  } else {
    for (const auto& entry : kLocations) {
      // The stored form must match exactly, while the alias is compared as a word. Either way the
      // stored form goes into the package.
      if (location->value == entry.stored || SameWord(location->value, entry.alias)) {
        locationText = entry.stored;
      }
    }
    if (locationText.empty()) {
      context.Error(location->line, "Location: expected programs, startmenu, desktop, quicklaunch, " +
                                        Quoted(kProgramsLocation) + ", " + Quoted(kStartMenuLocation) + ", " +
                                        Quoted(kDesktopLocation) + " or " + Quoted(kTaskbarLocation) + ", not " +
                                        Quoted(location->value));
    }
  }
  if (!name || name->value.empty()) context.Error(name ? name->line : section.line, "[Shortcut] needs Name, the link's name");
  if (!target || target->value.empty()) {
    context.Error(target ? target->line : section.line, "[Shortcut] needs Target, the installed program it starts");
  }
  if (locationText.empty() || !name || name->value.empty() || !target || target->value.empty()) return;
  // The link's name becomes a file name, and these characters are not allowed in a Windows file
  // name. Refusing the separators also keeps Name from reaching into another folder.
  if (name->value.find_first_of("\\/:<>\"|?*") != std::string::npos) {
    context.Error(name->line, "Name: a link name cannot hold \\ / : < > \" | ? *");
  } else {
    // Checked with the extension on, as the name of the link file rather than the bare title.
    KeepsPathRule(context, name->line, "Name", name->value, CheckRelativePath(name->value + ".lnk"));
  }
  std::string locationLine;
  ToPackageLine(locationText, &locationLine, &locationText);
  // Six lines for each link. An optional key that is missing still takes an empty line, since a
  // shorter entry would shift those after it.
  plan.shortcutLines.push_back(locationLine);
  plan.shortcutLines.push_back(Line(context, *name, name->value));
  // Only the target gets backslashes. The arguments go in as written, because '/' often starts a
  // switch there.
  plan.shortcutLines.push_back(Line(context, *target, Backslashes(target->value)));
  plan.shortcutLines.push_back(workingDir ? Line(context, *workingDir, workingDir->value) : std::string());
  plan.shortcutLines.push_back(arguments ? Line(context, *arguments, arguments->value) : std::string());
  plan.shortcutLines.push_back(description ? Line(context, *description, description->value) : std::string());
  // Kept with its line for Check, as the file entries may come later in the manifest.
  shortcutTargets.push_back({Backslashes(target->value), target->line});
}

// Cross-checks that can only warn: the package still works as written.
void Loader::Check(const Section* setup) {
  // Takes a package line in cp1251 and decodes it, because fileNames holds UTF-8. Only the entry's
  // name is compared, not its Target.
  const auto installs = [&](const std::string& cp1251) {
    const std::string name = text::DecodeCp1251(cp1251);
    return std::any_of(fileNames.begin(), fileNames.end(),
                       [&](const std::string& file) { return SameWord(file, name); });
  };
  // Windows compares file names without regard to ASCII letter case: two
  // entries of one name install one file, the later one winning.
  std::vector<std::pair<std::string, size_t>> sorted;
  // The index as second member makes equal names sort in manifest order. App.exe (0), b.dll (1)
  // and app.exe (2) sort to 0, 2, 1, so the warning falls on entry 2, the later one.
  for (size_t i = 0; i < fileNames.size(); ++i) sorted.push_back({Lower(fileNames[i]), i});
  std::sort(sorted.begin(), sorted.end());
  // Starts at 1 to compare each name with the one before it, so an empty or one-element list needs
  // no case of its own. Three equal names give two warnings.
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].first == sorted[i - 1].first) {
      context.Warn(fileLines[sorted[i].second], "two file entries install " + Quoted(fileNames[sorted[i].second]) +
                                                    "; the later one replaces the earlier");
    }
  }
  for (const auto& [target, line] : shortcutTargets) {
    std::string stored, problem;
    // Converted because `installs` expects a package line; the quoted text in the warning stays
    // UTF-8.
    ToPackageLine(target, &stored, &problem);
    if (!installs(stored)) context.Warn(line, "Target: no file entry installs " + Quoted(target));
  }
  // The checks below report at the line of [Setup] or concern its values, so they need that
  // section.
  if (!setup) return;
  // Empty when no program was given or UninstallSettings refused it, so an error is not followed
  // by a warning on the same value.
  if (!preUninstallProgram.first.empty()) {
    std::string stored, problem;
    ToPackageLine(preUninstallProgram.first, &stored, &problem);
    if (!installs(stored)) {
      context.Warn(preUninstallProgram.second, std::string(kHeaderLines[kUninstallPR].name) +
                                                   ": no file entry installs " + Quoted(preUninstallProgram.first));
    }
  }
  // The plan keeps no manifest line for these two values, so the warning goes to the section's own
  // line.
  for (int line : {kProgramFile, kReadmeFile}) {
    if (!plan.header[line].empty() && !installs(plan.header[line])) {
      context.Warn(setup->line, std::string(kHeaderLines[line].name) + ": no file entry installs " +
                                    Quoted(text::DecodeCp1251(plan.header[line])));
    }
  }
  // Relies on AddUninstaller having run before: it appends to fileNames, the list searched here.
  // The constant is plain ASCII, so it reads the same in cp1251 and UTF-8.
  if (IsOn(plan.header[kRegisterUninstall]) && !installs(kUninstallerName)) {
    context.Warn(setup->line, "RegisterUninstall is on, but no file entry installs Uninstall.exe and no "
                              "uninstaller was found to add (--uninstaller, $SETUP_PACK_UNINSTALLER)");
  }
}

}  // namespace packwriter::manifest
