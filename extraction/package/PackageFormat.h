#pragma once
// The package format shared by the setup program and the package writer:
// the header line table, the value forms, the number rule and the licence
// scrambling. Both sides use these definitions, so they cannot drift apart.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace package {

constexpr int kHeaderLineCount = 84;
constexpr int kRegistryEntryLines = 5;
constexpr int kShortcutEntryLines = 6;
constexpr int kFileEntryLines = 5;

// Licence line 31 is stored with every byte raised by this offset (mod 256).
// With 7, no byte of licence text (CR, LF, tab and 0x20..0xFF) scrambles
// into CR, LF or 26, which would end the line or the text.
constexpr uint8_t kLicenseScrambleOffset = 7;

enum class Form : uint8_t {
  kText,
  kFlag,
  kInteger,
  kColour,
  kFontSize,
  kCharset,
  kPath,          // may begin with a path macro
  kRelativePath,  // relative to a folder named by the line's meaning
  kScrambled,     // licence text, stored scrambled
};

struct HeaderLine {
  const char* name;  // manifest key of the package writer and label of `inspect`
  Form form;
  bool readBySetup;  // false for lines the setup program never reads
};

// Indices of the lines the program reads; the table below gives all 84.
enum Line : int {
  kWriterBanner = 0,
  kShowBackground = 1,
  kBackgroundMode = 2,
  kBackgroundColour = 3,
  kGradientColour1 = 4,
  kGradientColour2 = 5,
  kShowLabel1 = 6,
  kShowLabel2 = 7,
  kLabel1Text = 8,
  kLabel2Text = 9,
  kLabel1FontSize = 10,  // lines 10..17 describe Label1's font
  kLabel2FontSize = 18,  // lines 18..25 the same for Label2
  kWizardCaption = 26,
  kCompanyName = 27,
  kProgramName = 28,
  kProgramGroup = 29,
  kHasLicense = 30,
  kLicenseText = 31,
  kLicenseFontSize = 32,  // lines 32..39 describe the licence font
  kRunPreInstall = 40,
  kPreInstallProgram = 41,
  kPreInstallParameters = 42,
  kRunPostInstall = 43,
  kPostInstallCommand = 44,
  kPostInstallParameters = 45,
  kOfferRunProgram = 46,
  kProgramFile = 47,
  kGradientTopToBottom = 48,
  kWriteRegistry = 49,
  kRegistryCount = 50,
  kOfferReadme = 51,
  kReadmeFile = 52,
  kCreateShortcuts = 53,
  kShortcutCount = 54,
  kUninstallName = 55,
  kRegisterUninstall = 56,
  kFileCount = 57,
  kDefaultFolder = 58,
  kUninstallDR = 59,
  kUninstallKM = 60,
  kUninstallFL = 61,
  kUninstallPR = 62,
  kAskRestart = 63,
  kRestartWithoutForce = 64,
  kArchivePacking = 65,
  kArchiveMethod = 66,  // 0 (or empty) zlib, 1 LZMA (extraction/package/LzmaBlock.h)
  // 1: the installation folder keeps the rules of the folder above it (any
  // user may then change its files); 0 or empty: a folder the run creates
  // outside Program Files gets Program Files' access rules.
  kKeepFolderWritable = 67,
  kCopyUninstallImage = 68,
  kTopImageFile = 69,
  kTopImageBlockLength = 70,
  kTopImageTransparent = 71,
  kTopImageWidth = 72,
  kTopImageHeight = 73,
  kLeftImageFile = 75,
  kLeftImageBlockLength = 76,
  kLeftImageTransparent = 77,
  kLeftImageWidth = 78,
  kLeftImageHeight = 79,
  kTopImageTop = 80,
  kTopImageLeft = 81,
  kLeftImageTop = 82,
  kLeftImageLeft = 83,
};

// The system's list of installed programs; a package's entry is the key of
// this name followed by header line 55 (kUninstallName), in HKLM.
inline constexpr const char* kUninstallKeyPrefix = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Root key code of a registry entry (its line 0, read by the number rule;
// also H_Key in Uninstall.ini): 1 HKCU, 2 HKLM, 3 HKU, 4 performance data,
// 5 current config, 6 dynamic data; 0 and every other number HKCR.
platform::RootKey RootKeyOfCode(int32_t code);

// The names of the root keys, by code (and by platform::RootKey): short for
// logs and manifests, long as Windows' own tools show them.
struct RootKeyName {
  const char* shortName;  // "HKCU"
  const char* longName;   // "HKEY_CURRENT_USER"
};
inline constexpr int kRootKeyCount = 7;
extern const RootKeyName kRootKeyNames[kRootKeyCount];
const RootKeyName& NameOfRootKey(platform::RootKey root);

// A program line of the form `program arguments` (PreUninstallProgram):
// the program, in quotation marks when its name holds blanks
// (`"tools\clean up.exe" /all`, `clean.exe /all`), and the arguments after
// the blanks that follow it.
void SplitProgram(const std::string& command, std::string* program, std::string* arguments);

// The value of the uninstall key (HKLM, written with administrator rights)
// that holds the SHA-256 of the Uninstall.ini the setup program wrote, as
// lowercase hexadecimal text: Uninstall.ini lies in the installation folder,
// which ordinary users may be able to change, and the uninstaller acts on
// it with administrator rights.
inline constexpr const char* kUninstallIniDigestValue = "UninstallIniSha256";

// Type words, line 4 of a registry entry (case-sensitive); any other word
// writes nothing.
inline constexpr const char* kRegistryTypeString = "String";
inline constexpr const char* kRegistryTypeBinary = "Binary";
inline constexpr const char* kRegistryTypeDword = "DWORD";

// Location names, line 0 of a shortcut entry: where the link is made. The
// wizard's four shortcut boxes carry them as their captions.
inline constexpr const char* kProgramsLocation = "Пуск->Программы";
inline constexpr const char* kStartMenuLocation = "Пуск";
inline constexpr const char* kDesktopLocation = "Рабочий стол";
inline constexpr const char* kTaskbarLocation = "Панель задач";

// Path macros: a path may begin with one of these eight-character names,
// matched without regard to ASCII letter case. Only a leading macro counts;
// the setup program replaces it by its folder.
enum class PathMacro : uint8_t {
  kNone,
  kProgramFiles,   // %PROGFS%
  kWindows,        // %WINDIR%
  kSystem,         // %SYSDIR%
  kInstallFolder,  // %PROGDR%
  kTemp,           // %TMPDIR%
};
constexpr size_t kPathMacroLength = 8;
// The five names, in the order of PathMacro (after kNone).
extern const char* const kPathMacroNames[5];
PathMacro LeadingPathMacro(std::string_view path);

// Offsets inside a font group (lines 10..17, 18..25, 32..39).
enum FontField : int {
  kFontSize = 0,
  kFontFace = 1,
  kFontColour = 2,
  kFontCharset = 3,
  kFontBold = 4,
  kFontItalic = 5,
  kFontUnderline = 6,
  kFontStrikeOut = 7,
};

extern const HeaderLine kHeaderLines[kHeaderLineCount];

// The number rule for every number in the package: an optional '-' or '+',
// then decimal digits up to the first other byte, accumulated with wrap-around
// to a signed 32-bit value. No digits give 0; nothing is ever an error.
int32_t ParseInt(std::string_view text);

// A flag is on only when the line is exactly "1".
inline bool IsOn(std::string_view line) { return line.size() == 1 && line[0] == '1'; }

// A header line of the package as a number or a flag (most lines are read
// one of these two ways; one call each instead of the look-up at every use).
struct Package;
int32_t ParseInt(const Package& pkg, int line);
bool IsOn(const Package& pkg, int line);

struct Colour {
  bool system;     // true: a system colour, `value` is its index
  uint32_t value;  // 0x00BBGGRR or the system colour index
};
// Non-negative: 0x00BBGGRR; negative: the system colour whose index is the
// low byte (-16777208 is system colour 8).
Colour ParseColour(std::string_view line);

// Header font size to pixel height: size x 1.55, halves to the even neighbour.
int32_t FontHeight(int32_t size);
inline int32_t FontHeightOfLine(std::string_view line) { return FontHeight(ParseInt(line)); }

// The character set is the low byte of the number.
inline uint8_t ParseCharset(std::string_view line) {
  return static_cast<uint8_t>(ParseInt(line) & 0xFF);
}

// Licence scrambling, applied to raw cp1251 bytes.
std::string ScrambleLicense(std::string_view plain);
std::string DescrambleLicense(std::string_view stored);

// "Binary" registry values: hexadecimal byte pairs, optionally separated by
// blanks or commas. False (and nothing in *bytes) for any other text.
bool ParseBinaryValue(std::string_view text, std::string* bytes);

}  // namespace package
