#include "tools/Manifest.h"

#include <ini.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "extraction/package/PackageFormat.h"
#include "extraction/package/PathRule.h"
#include "platform/Text.h"

namespace packwriter {
namespace fs = std::filesystem;
using namespace package;

namespace {

constexpr int kMaxManifestLine = 64 * 1024;
constexpr uint64_t kMaxImageBytes = 32 * 1024 * 1024;
constexpr uint64_t kMaxLicenseBytes = 16 * 1024 * 1024;
constexpr int32_t kDefaultAttributes = 32;  // archive

const char* const kTopImageTempName = "TOLQ\\topimg.bmp";
const char* const kLeftImageTempName = "TOLQ\\leftimg.bmp";

// ---------------------------------------------------------------- reading

struct Setting {
  std::string key;
  std::string value;
  int line = 0;
};

struct Section {
  std::string name;
  int line = 0;
  std::vector<Setting> settings;
};

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool SameWord(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// inih does not say where a repeated section starts, nor on which line a key
// stands: the reader below hands inih one line at a time, counts lines and
// notes every section header itself, so the handler, which inih calls for
// the line just read, knows both.
struct ParseState {
  FILE* file = nullptr;
  int line = 0;
  std::vector<Section> sections;
  std::vector<std::pair<int, std::string>> errors;
};

char* ReadManifestLine(char* buffer, int size, void* user) {
  auto* state = static_cast<ParseState*>(user);
  if (!std::fgets(buffer, size, state->file)) return nullptr;
  ++state->line;
  size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] != '\n' && !std::feof(state->file)) {
    state->errors.push_back({state->line, "line longer than " + std::to_string(size - 3) + " bytes"});
    int c;
    while ((c = std::fgetc(state->file)) != EOF && c != '\n') {
    }
  }
  std::string text(buffer, length);
  if (state->line == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  text = Trim(text);
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close != std::string::npos) {
      state->sections.push_back({Trim(text.substr(1, close - 1)), state->line, {}});
    }
  }
  return buffer;
}

int HandleSetting(void* user, const char* /*section*/, const char* name, const char* value) {
  auto* state = static_cast<ParseState*>(user);
  if (state->sections.empty()) {
    state->errors.push_back({state->line, "\"" + std::string(name) + "\" stands before the first [section]"});
    return 1;
  }
  state->sections.back().settings.push_back({name, value ? value : "", state->line});
  return 1;
}

bool ParseIni(const std::string& path, std::vector<Section>* sections,
              std::vector<std::pair<int, std::string>>* errors) {
  ParseState state;
  state.file = std::fopen(path.c_str(), "rb");
  if (!state.file) return false;
  // Values are taken whole: ';' starts a comment only at the start of a
  // line, and an indented line is a line of its own, not a continuation.
  ini_allow_inline_comments = false;
  ini_allow_multiline = false;
  ini_use_stack = false;
  ini_allow_realloc = false;
  ini_max_line = kMaxManifestLine;
  ini_initial_alloc = kMaxManifestLine;
  ini_stop_on_first_error = false;
  const int status = ini_parse_stream(ReadManifestLine, &state, HandleSetting, &state);
  std::fclose(state.file);
  if (status > 0) {
    errors->push_back({status, "expected \"key = value\" or \"[Section]\""});
  } else if (status < 0) {
    errors->push_back({0, "cannot parse the manifest"});
  }
  for (auto& error : state.errors) errors->push_back(error);
  *sections = std::move(state.sections);
  return true;
}

// ---------------------------------------------------------------- values

struct Context {
  std::string manifestName;
  fs::path baseFolder;
  std::vector<std::string>* errors;
  std::vector<std::string>* warnings;

  void Error(int line, const std::string& message) const {
    errors->push_back(manifestName + (line > 0 ? ":" + std::to_string(line) : std::string()) +
                      ": " + message);
  }
  void Warn(int line, const std::string& message) const {
    warnings->push_back(manifestName + ":" + std::to_string(line) + ": warning: " + message);
  }
  fs::path Source(const std::string& value) const {
    const fs::path path(value);
    return path.is_absolute() ? path : baseFolder / path;
  }
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::optional<bool> ParseBool(const std::string& value) {
  const std::string word = Lower(value);
  if (word == "yes" || word == "true" || word == "1" || word == "on") return true;
  if (word == "no" || word == "false" || word == "0" || word == "off") return false;
  return std::nullopt;
}

// A decimal number, strictly: optional sign, digits, nothing else.
std::optional<int64_t> ParseDecimal(const std::string& value, int64_t low, int64_t high) {
  size_t pos = 0;
  bool negative = false;
  if (pos < value.size() && (value[pos] == '-' || value[pos] == '+')) negative = value[pos++] == '-';
  if (pos == value.size() || value.size() - pos > 12) return std::nullopt;
  int64_t number = 0;
  for (; pos < value.size(); ++pos) {
    if (value[pos] < '0' || value[pos] > '9') return std::nullopt;
    number = number * 10 + (value[pos] - '0');
  }
  if (negative) number = -number;
  if (number < low || number > high) return std::nullopt;
  return number;
}

std::optional<int64_t> ParseHexNumber(const std::string& value, int64_t high) {
  if (value.size() < 3 || value.size() > 10 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) {
    return std::nullopt;
  }
  int64_t number = 0;
  for (size_t i = 2; i < value.size(); ++i) {
    const char c = value[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    number = number * 16 + digit;
  }
  if (number > high) return std::nullopt;
  return number;
}

std::string Backslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The package's path rule on a manifest value, reported at the value's
// line as "KEY: why: "value"". False when the value breaks it.
bool KeepsPathRule(const Context& context, int line, const std::string& key, const std::string& value,
                   PathFault fault) {
  if (fault == PathFault::kNone) return true;
  context.Error(line, key + ": " + PathFaultText(fault) + ": " + Quoted(value));
  return false;
}

bool ReadWholeFile(const fs::path& path, uint64_t limit, std::string* bytes, std::string* problem) {
  std::error_code code;
  if (!fs::is_regular_file(path, code)) {
    *problem = "file not found: " + path.string();
    return false;
  }
  const uint64_t size = fs::file_size(path, code);
  if (code || size > limit) {
    *problem = path.string() + " is too large (at most " + std::to_string(limit) + " bytes)";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    *problem = "cannot read " + path.string();
    return false;
  }
  return true;
}

uint32_t Le32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// ---------------------------------------------------------------- sections

// Keys of one section: each may be given once.
class Keys {
 public:
  Keys(const Context& context, const Section& section) : context_(context), section_(section) {
    for (const Setting& setting : section.settings) {
      for (const Setting* seen : seen_) {
        if (SameWord(seen->key, setting.key)) {
          context.Error(setting.line, "key " + Quoted(setting.key) + " given twice in [" +
                                          section.name + "] (first at line " +
                                          std::to_string(seen->line) + ")");
        }
      }
      seen_.push_back(&setting);
    }
  }
  const Setting* Find(const std::string& key) {
    known_.push_back(Lower(key));
    for (const Setting& setting : section_.settings) {
      if (SameWord(setting.key, key)) return &setting;
    }
    return nullptr;
  }
  // Reports every key that no Find asked for.
  void RejectUnknown() const {
    for (const Setting& setting : section_.settings) {
      if (std::find(known_.begin(), known_.end(), Lower(setting.key)) == known_.end()) {
        context_.Error(setting.line, "unknown key " + Quoted(setting.key) + " in [" + section_.name + "]");
      }
    }
  }

 private:
  const Context& context_;
  const Section& section_;
  std::vector<const Setting*> seen_;
  std::vector<std::string> known_;
};

// Converts a manifest text to a package line, reporting a problem at `line`.
std::string Line(const Context& context, const Setting& setting, const std::string& utf8) {
  std::string line, problem;
  if (!ToPackageLine(utf8, &line, &problem)) context.Error(setting.line, setting.key + ": " + problem);
  return line;
}

std::string TextValue(const Context& context, const Setting* setting, const std::string& fallback) {
  if (!setting) {
    std::string line, problem;
    ToPackageLine(fallback, &line, &problem);
    return line;
  }
  return Line(context, *setting, setting->value);
}

std::optional<bool> FlagValue(const Context& context, const Setting* setting) {
  if (!setting) return std::nullopt;
  const std::optional<bool> flag = ParseBool(setting->value);
  if (!flag) {
    context.Error(setting->line, setting->key + ": expected yes or no (true/false, 1/0), not " +
                                     Quoted(setting->value));
  }
  return flag;
}

std::string FlagLine(bool on) { return on ? "1" : "0"; }

std::optional<int64_t> NumberValue(const Context& context, const Setting* setting, int64_t low,
                                   int64_t high) {
  if (!setting) return std::nullopt;
  const std::optional<int64_t> number = ParseDecimal(setting->value, low, high);
  if (!number) {
    context.Error(setting->line, setting->key + ": expected a whole number from " +
                                     std::to_string(low) + " to " + std::to_string(high) + ", not " +
                                     Quoted(setting->value));
  }
  return number;
}

// A colour: a decimal number as the package stores it (0x00BBGGRR, or a
// negative system colour), or "#RRGGBB".
std::optional<int64_t> ColourValue(const Context& context, const Setting* setting) {
  if (!setting) return std::nullopt;
  const std::string& value = setting->value;
  if (value.size() == 7 && value[0] == '#') {
    const std::optional<int64_t> rgb = ParseHexNumber("0x" + value.substr(1), 0xFFFFFF);
    if (rgb) {
      const int64_t r = (*rgb >> 16) & 0xFF, g = (*rgb >> 8) & 0xFF, b = *rgb & 0xFF;
      return b << 16 | g << 8 | r;
    }
  }
  const std::optional<int64_t> number = ParseDecimal(value, INT32_MIN, INT32_MAX);
  if (!number) {
    context.Error(setting->line, setting->key + ": expected a colour as #RRGGBB or a decimal number, not " +
                                     Quoted(value));
  }
  return number;
}

// The header lines with the writer's defaults; "{Name}" stands for the
// program name. Lines the writer computes have no key.
struct HeaderDefault {
  int line;
  const char* value;
};
constexpr int FontLine(int group, int field) { return group + field; }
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

// Lines that no key sets: computed by the writer or from the named files.
bool IsComputedLine(int line) {
  switch (line) {
    case kWriterBanner: case kHasLicense: case kLicenseText: case kRegistryCount:
    case kShortcutCount: case kFileCount: case kArchivePacking: case 66: case 67:
    case kTopImageBlockLength: case kTopImageWidth: case kTopImageHeight: case 74:
    case kLeftImageBlockLength: case kLeftImageWidth: case kLeftImageHeight:
      return true;
    default:
      return false;
  }
}

// Switches that default to on when the thing they switch is given.
const struct {
  int flag;
  int subject;
} kImpliedFlags[] = {
    {kRunPreInstall, kPreInstallProgram},
    {kRunPostInstall, kPostInstallCommand},
    {kOfferRunProgram, kProgramFile},
    {kOfferReadme, kReadmeFile},
};

std::string ReplaceName(std::string text, const std::string& name) {
  const size_t at = text.find("{Name}");
  if (at != std::string::npos) text.replace(at, 6, name);
  return text;
}

// The keys that [File] and [Files] share.
struct FileOptions {
  std::string target;  // Target, with backslashes; empty: the installation folder
  bool replace = false;
  int32_t attributes = 0;
  bool ok = true;  // false when a value was wrong (and reported)
};

struct Loader {
  Loader(const Context& context, PackagePlan& plan) : context(context), plan(plan) {}
  Context context;
  PackagePlan& plan;
  std::vector<std::string> fileNames;  // UTF-8, as line 0 of each file entry
  std::vector<int> fileLines;          // the manifest line of each file entry
  std::vector<std::pair<std::string, int>> shortcutTargets;
  std::vector<bool> given = std::vector<bool>(kHeaderLineCount, false);  // set by a key

  void Setup(const Section& section);
  void Image(Keys& keys, const char* key, std::string* bytes, int widthLine, int heightLine);
  void License(Keys& keys);
  void AddFile(const Setting& at, const fs::path& source, const std::string& name,
               const std::string& target, bool replace, int32_t attributes);
  void File(const Section& section);
  void Files(const Section& section);
  FileOptions ReadFileOptions(Keys& keys);
  void Registry(const Section& section);
  void Shortcut(const Section& section);
  void Check(const Section* setup);
};

void Loader::Setup(const Section& section) {
  Keys keys(context, section);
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
    given[i] = setting != nullptr;
    std::string fallback;
    for (const HeaderDefault& entry : kHeaderDefaults) {
      if (entry.line == i) fallback = ReplaceName(entry.value, programName);
    }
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
    if ((format.form == Form::kRelativePath || i == kDefaultFolder) && setting &&
        setting->value.find('/') != std::string::npos) {
      header[i] = Backslashes(header[i]);
    }
  }
  for (const auto& implied : kImpliedFlags) {
    if (!given[implied.flag]) header[implied.flag] = FlagLine(!header[implied.subject].empty());
  }
  // The default folder is checked as written (the macro not expanded), the
  // image names as the setup program checks them.
  for (int line : {kDefaultFolder, kTopImageFile, kLeftImageFile}) {
    const std::string value = text::DecodeCp1251(header[line]);
    const PathFault fault = line == kDefaultFolder ? CheckTargetPath(value) : CheckRelativePath(value);
    const Setting* setting = keys.Find(kHeaderLines[line].name);
    KeepsPathRule(context, setting ? setting->line : section.line, kHeaderLines[line].name, value, fault);
  }
  header[66] = "0";
  header[67] = "0";
  header[74] = "1";

  License(keys);
  Image(keys, "TopImage", &plan.topImage, kTopImageWidth, kTopImageHeight);
  Image(keys, "LeftImage", &plan.leftImage, kLeftImageWidth, kLeftImageHeight);
  if (!given[kCopyUninstallImage]) header[kCopyUninstallImage] = FlagLine(!plan.topImage.empty());
  plan.compression = static_cast<int>(NumberValue(context, keys.Find("Compression"), 0, 9).value_or(6));
  keys.RejectUnknown();
}

void Loader::Image(Keys& keys, const char* key, std::string* bytes, int widthLine, int heightLine) {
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
    bytes->clear();
    return;
  }
  plan.header[widthLine] = std::to_string(width);
  plan.header[heightLine] = std::to_string(height);
}

void Loader::License(Keys& keys) {
  std::vector<std::string>& header = plan.header;
  header[kHasLicense] = "0";
  header[kLicenseText] = "";
  const Setting* setting = keys.Find("License");
  if (!setting) return;
  std::string utf8, problem;
  if (!ReadWholeFile(context.Source(setting->value), kMaxLicenseBytes, &utf8, &problem)) {
    context.Error(setting->line, "License: " + problem);
    return;
  }
  if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
  // Lines end in CR LF in the package, whatever the author's editor wrote.
  std::string text;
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

FileOptions Loader::ReadFileOptions(Keys& keys) {
  FileOptions options;
  if (const Setting* setting = keys.Find("Target")) {
    options.target = Backslashes(setting->value);
    options.ok = KeepsPathRule(context, setting->line, "Target", setting->value, CheckTargetPath(options.target));
  }
  const Setting* replaceSetting = keys.Find("Replace");
  options.replace = FlagValue(context, replaceSetting).value_or(false);
  if (replaceSetting && options.target.empty()) {
    context.Warn(replaceSetting->line, "Replace only matters with a Target: files in the installation folder are always replaced");
  }
  options.attributes = kDefaultAttributes;
  if (const Setting* setting = keys.Find("Attributes")) {
    const std::optional<int64_t> number = ParseDecimal(setting->value, 0, INT32_MAX);
    if (number) {
      options.attributes = static_cast<int32_t>(*number);
    } else {
      int32_t bits = 0;
      std::string words = setting->value;
      std::replace(words.begin(), words.end(), ',', ' ');
      std::replace(words.begin(), words.end(), '|', ' ');
      std::stringstream stream(words);
      std::string word;
      bool any = false;
      while (stream >> word) {
        any = true;
        const std::string name = Lower(word);
        if (name == "readonly") bits |= 1;
        else if (name == "hidden") bits |= 2;
        else if (name == "system") bits |= 4;
        else if (name == "archive") bits |= 32;
        else if (name == "normal") bits |= 128;
        else {
          context.Error(setting->line, "Attributes: expected a number or readonly, hidden, system, archive, normal; not " +
                                           Quoted(word));
          options.ok = false;
        }
      }
      if (!any) {
        context.Error(setting->line, "Attributes: empty");
        options.ok = false;
      }
      options.attributes = bits;
    }
  }
  return options;
}

void Loader::AddFile(const Setting& at, const fs::path& source, const std::string& name,
                     const std::string& target, bool replace, int32_t attributes) {
  std::error_code code;
  const uint64_t size = fs::file_size(source, code);
  if (code) {
    context.Error(at.line, "cannot read " + source.string() + ": " + code.message());
    return;
  }
  if (size > kMaxPackageNumber) {
    context.Error(at.line, source.string() + " is larger than 2 GiB - 1 bytes, the most a package can hold");
    return;
  }
  const std::string nameLine = Line(context, at, name);
  const std::string targetLine = Line(context, at, target);
  plan.fileLines.push_back(nameLine);
  plan.fileLines.push_back(std::to_string(size));
  plan.fileLines.push_back(std::to_string(attributes));
  plan.fileLines.push_back(targetLine);
  plan.fileLines.push_back(FlagLine(replace));
  plan.archive.push_back({source.string(), size});
  fileNames.push_back(name);
  fileLines.push_back(at.line);
}

void Loader::File(const Section& section) {
  Keys keys(context, section);
  const Setting* source = keys.Find("Source");
  const Setting* name = keys.Find("Name");
  const FileOptions options = ReadFileOptions(keys);
  keys.RejectUnknown();
  if (!source) {
    context.Error(section.line, "[File] needs Source, the file to install");
    return;
  }
  const fs::path path = context.Source(source->value);
  std::error_code code;
  if (!fs::is_regular_file(path, code)) {
    context.Error(source->line, "Source: file not found: " + path.string());
    return;
  }
  const std::string installName = name ? Backslashes(name->value) : path.filename().string();
  if (!KeepsPathRule(context, name ? name->line : source->line, "Name", installName,
                     CheckRelativePath(installName))) {
    return;
  }
  if (options.ok) AddFile(*source, path, installName, options.target, options.replace, options.attributes);
}

void Loader::Files(const Section& section) {
  Keys keys(context, section);
  const Setting* source = keys.Find("Source");
  const Setting* folder = keys.Find("Folder");
  const FileOptions options = ReadFileOptions(keys);
  keys.RejectUnknown();
  if (!source) {
    context.Error(section.line, "[Files] needs Source, the folder to install");
    return;
  }
  std::string prefix;
  if (folder && !folder->value.empty()) {
    prefix = Backslashes(folder->value);
    if (!KeepsPathRule(context, folder->line, "Folder", prefix, CheckRelativePath(prefix))) return;
    prefix += '\\';
  }
  const fs::path root = context.Source(source->value);
  std::error_code code;
  if (!fs::is_directory(root, code)) {
    context.Error(source->line, "Source: folder not found: " + root.string());
    return;
  }
  // Byte-wise order of the relative paths, so that a package does not
  // depend on the order in which the file system lists a folder.
  std::vector<std::pair<std::string, fs::path>> found;
  fs::recursive_directory_iterator it(root, code), end;
  for (; !code && it != end; it.increment(code)) {
    std::error_code typeCode;
    if (!it->is_regular_file(typeCode)) continue;
    found.push_back({it->path().lexically_relative(root).generic_string(), it->path()});
  }
  if (code) {
    context.Error(source->line, "Source: cannot list " + root.string() + ": " + code.message());
    return;
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  if (found.empty()) context.Warn(source->line, "Source: " + root.string() + " holds no files");
  if (!options.ok) return;
  for (const auto& [relative, path] : found) {
    const std::string name = prefix + Backslashes(relative);
    if (!KeepsPathRule(context, source->line, "Source: " + path.string(), name, CheckRelativePath(name))) continue;
    const std::string& target = options.target;
    const std::string fileTarget =
        target.empty() ? std::string() : (target.back() == '\\' ? target : target + "\\") + name;
    AddFile(*source, path, name, fileTarget, options.replace, options.attributes);
  }
}

void Loader::Registry(const Section& section) {
  Keys keys(context, section);
  const Setting* root = keys.Find("Root");
  const Setting* key = keys.Find("Key");
  const Setting* name = keys.Find("Name");
  const Setting* value = keys.Find("Value");
  const Setting* type = keys.Find("Type");
  keys.RejectUnknown();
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
  std::string typeWord = kRegistryTypeString;
  if (type) {
    if (SameWord(type->value, kRegistryTypeString)) typeWord = kRegistryTypeString;
    else if (SameWord(type->value, kRegistryTypeBinary)) typeWord = kRegistryTypeBinary;
    else if (SameWord(type->value, kRegistryTypeDword)) typeWord = kRegistryTypeDword;
    else context.Error(type->line, "Type: expected String, Binary or DWORD, not " + Quoted(type->value));
  }
  std::string valueText = value ? value->value : std::string();
  if (typeWord == kRegistryTypeDword) {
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
    if (!ParseBinaryValue(valueText, &bytes)) {
      context.Error(value ? value->line : section.line,
                    "Value: Binary data must be hexadecimal byte pairs, optionally separated by blanks or commas (\"01 0a ff\"), not " +
                        Quoted(valueText));
    }
  }
  if (!root || rootCode < 0 || !key || key->value.empty()) return;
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
  if (name->value.find_first_of("\\/:<>\"|?*") != std::string::npos) {
    context.Error(name->line, "Name: a link name cannot hold \\ / : < > \" | ? *");
  } else {
    KeepsPathRule(context, name->line, "Name", name->value, CheckRelativePath(name->value + ".lnk"));
  }
  std::string locationLine;
  ToPackageLine(locationText, &locationLine, &locationText);
  plan.shortcutLines.push_back(locationLine);
  plan.shortcutLines.push_back(Line(context, *name, name->value));
  plan.shortcutLines.push_back(Line(context, *target, Backslashes(target->value)));
  plan.shortcutLines.push_back(workingDir ? Line(context, *workingDir, workingDir->value) : std::string());
  plan.shortcutLines.push_back(arguments ? Line(context, *arguments, arguments->value) : std::string());
  plan.shortcutLines.push_back(description ? Line(context, *description, description->value) : std::string());
  shortcutTargets.push_back({Backslashes(target->value), target->line});
}

// Cross-checks that can only warn: the package still works as written.
void Loader::Check(const Section* setup) {
  const auto installs = [&](const std::string& cp1251) {
    const std::string name = text::DecodeCp1251(cp1251);
    return std::any_of(fileNames.begin(), fileNames.end(),
                       [&](const std::string& file) { return SameWord(file, name); });
  };
  // Windows compares file names without regard to ASCII letter case: two
  // entries of one name install one file, the later one winning.
  std::vector<std::pair<std::string, size_t>> sorted;
  for (size_t i = 0; i < fileNames.size(); ++i) sorted.push_back({Lower(fileNames[i]), i});
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].first == sorted[i - 1].first) {
      context.Warn(fileLines[sorted[i].second], "two file entries install " + Quoted(fileNames[sorted[i].second]) +
                                                    "; the later one replaces the earlier");
    }
  }
  for (const auto& [target, line] : shortcutTargets) {
    std::string stored, problem;
    ToPackageLine(target, &stored, &problem);
    if (!installs(stored)) context.Warn(line, "Target: no file entry installs " + Quoted(target));
  }
  if (!setup) return;
  for (int line : {kProgramFile, kReadmeFile}) {
    if (!plan.header[line].empty() && !installs(plan.header[line])) {
      context.Warn(setup->line, std::string(kHeaderLines[line].name) + ": no file entry installs " +
                                    Quoted(text::DecodeCp1251(plan.header[line])));
    }
  }
  if (IsOn(plan.header[kRegisterUninstall]) && !installs("Uninstall.exe")) {
    context.Warn(setup->line, "RegisterUninstall is on, but no file entry installs Uninstall.exe");
  }
}

}  // namespace

bool ToPackageLine(const std::string& utf8, std::string* line, std::string* problem) {
  if (utf8.find_first_of(std::string("\r\n\x1a", 3)) != std::string::npos) {
    *problem = "text holds CR, LF or byte 26, which a package line cannot hold";
    line->clear();
    return false;
  }
  if (!text::EncodeCp1251(utf8, line)) {
    *problem = "text that code page 1251 cannot hold (or that is not UTF-8): " + Quoted(utf8);
    return false;
  }
  return true;
}

//   BITMAPFILEHEADER  0 "BM", 2 file size, 6 reserved, 10 offset of the pixels
//   DIB header        14 header size: 12 (BITMAPCOREHEADER: 18 width, 20
//                     height, 16-bit) or 40 and more (18 width, 22 height,
//                     32-bit; a negative height is a top-down picture)
bool ReadBmpSize(const std::string& bytes, int32_t* width, int32_t* height) {
  if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t headerSize = Le32At(bytes, 14);
  if (headerSize == 12) {
    *width = static_cast<uint8_t>(bytes[18]) | static_cast<uint8_t>(bytes[19]) << 8;
    *height = static_cast<uint8_t>(bytes[20]) | static_cast<uint8_t>(bytes[21]) << 8;
    return true;
  }
  if (headerSize < 40 || bytes.size() < 30) return false;
  const int32_t w = static_cast<int32_t>(Le32At(bytes, 18));
  const int32_t h = static_cast<int32_t>(Le32At(bytes, 22));
  if (w <= 0 || h == 0 || h == INT32_MIN) return false;
  *width = w;
  *height = h < 0 ? -h : h;
  return true;
}

ManifestResult LoadManifest(const std::string& manifestPath) {
  ManifestResult result;
  Context context{manifestPath, fs::path(manifestPath).parent_path(), &result.errors, &result.warnings};
  std::vector<Section> sections;
  std::vector<std::pair<int, std::string>> syntax;
  if (!ParseIni(manifestPath, &sections, &syntax)) {
    context.Error(0, "cannot open the manifest: " + std::string(std::strerror(errno)));
    return result;
  }
  for (const auto& [line, message] : syntax) context.Error(line, message);

  Loader loader(context, result.plan);
  const Section* setup = nullptr;
  for (const Section& section : sections) {
    if (SameWord(section.name, "Setup")) {
      if (setup) {
        context.Error(section.line, "[Setup] given twice (first at line " + std::to_string(setup->line) + ")");
        continue;
      }
      setup = &section;
    }
  }
  if (!setup) {
    context.Error(0, "no [Setup] section: it names the program (ProgramName = ...)");
  } else {
    loader.Setup(*setup);
  }
  for (const Section& section : sections) {
    if (SameWord(section.name, "Setup")) continue;
    if (SameWord(section.name, "File")) loader.File(section);
    else if (SameWord(section.name, "Files")) loader.Files(section);
    else if (SameWord(section.name, "Registry")) loader.Registry(section);
    else if (SameWord(section.name, "Shortcut")) loader.Shortcut(section);
    else {
      context.Error(section.line, "unknown section [" + section.name +
                                      "] (expected Setup, File, Files, Registry or Shortcut)");
    }
  }
  // Writing the registry and making shortcuts default to on when the
  // manifest has entries of that kind.
  if (!loader.given[kWriteRegistry]) result.plan.header[kWriteRegistry] = FlagLine(!result.plan.registryLines.empty());
  if (!loader.given[kCreateShortcuts]) result.plan.header[kCreateShortcuts] = FlagLine(!result.plan.shortcutLines.empty());
  // Names are checked against the files when every file is known.
  if (result.errors.empty()) loader.Check(setup);
  return result;
}

bool BuildProgram(const std::string& manifestPath, const std::string& stubPath,
                  const std::string& outPath, const WriteOptions& options,
                  std::vector<std::string>* messages, WriteResult* result, size_t* fileCount) {
  ManifestResult loaded = LoadManifest(manifestPath);
  messages->insert(messages->end(), loaded.warnings.begin(), loaded.warnings.end());
  messages->insert(messages->end(), loaded.errors.begin(), loaded.errors.end());
  if (!loaded.errors.empty()) return false;
  if (fileCount) *fileCount = loaded.plan.archive.size();
  std::string error;
  if (!WritePackage(loaded.plan, stubPath, outPath, options, result, &error)) {
    messages->push_back(error);
    return false;
  }
  return true;
}

std::string ManifestKeys() {
  std::vector<std::string> setupKeys = {"License", "TopImage", "LeftImage", "Compression"};
  for (int i = 0; i < kHeaderLineCount; ++i) {
    if (!IsComputedLine(i)) setupKeys.push_back(kHeaderLines[i].name);
  }
  const auto wrap = [](const std::string& title, const std::vector<std::string>& keys) {
    std::string out = title, line = " ";
    for (const std::string& key : keys) {
      if (line.size() + key.size() + 1 > 78) {
        out += line + "\n";
        line = " ";
      }
      line += " " + key;
    }
    return out + line + "\n";
  };
  return "Manifest sections and keys (tools/MANIFEST.md describes them):\n" +
         wrap("[Setup], once:\n", setupKeys) +
         wrap("[File], per file:\n", {"Source", "Name", "Target", "Replace", "Attributes"}) +
         wrap("[Files], per folder:\n", {"Source", "Folder", "Target", "Replace", "Attributes"}) +
         wrap("[Registry], per value:\n", {"Root", "Key", "Name", "Value", "Type"}) +
         wrap("[Shortcut], per link:\n", {"Location", "Name", "Target", "WorkingDir", "Arguments", "Description"});
}

}  // namespace packwriter
