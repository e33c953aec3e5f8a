// Value forms of the manifest: flags, numbers, colours, texts for package
// lines, the files a key names, and the keys of a section.
#include <algorithm>

#include "platform/Text.h"
#include "tools/Manifest.h"
#include "tools/ManifestParts.h"

namespace packwriter::manifest {

using namespace package;

// A line of 0 or below marks an error that belongs to no line: the entry reads "name: message"
// instead of "name:12: message". The error goes on a list and the caller carries on, so one run
// can report several.
void Context::Error(int line, const std::string& message) const {
  std::string entry = manifestName;
  if (line > 0) {
    entry += ':';
    entry += std::to_string(line);
  }
  entry += ": ";
  entry += message;
  errors->push_back(std::move(entry));
}

void Context::Warn(int line, const std::string& message) const {
  std::string entry = manifestName;
  entry += ':';
  entry += std::to_string(line);
  entry += ": warning: ";
  entry += message;
  warnings->push_back(std::move(entry));
}

// Changes ASCII letters alone, whatever the locale. The bytes of a UTF-8 sequence pass unchanged,
// so two Cyrillic words that differ in case stay different for SameWord.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool SameWord(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// Text of nothing but blanks has no first character to keep and must return early, because substr
// would throw on npos.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// An unknown word gives nullopt rather than false, so that the caller can report it instead of
// taking it for "no".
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
  // Refuses an empty text and a lone sign. Twelve digits give at most 999999999999, so the
  // multiplication below cannot overflow 64 bits. Leading zeros count towards the twelve.
  if (pos == value.size() || value.size() - pos > 12) return std::nullopt;
  int64_t number = 0;
  for (; pos < value.size(); ++pos) {
    if (value[pos] < '0' || value[pos] > '9') return std::nullopt;
    number = number * 10 + (value[pos] - '0');
  }
  if (negative) number = -number;
  // Both bounds belong to the range, and they are tested after the sign has been applied.
  if (number < low || number > high) return std::nullopt;
  return number;
}

// Takes "0x" and one to eight digits, hence the sizes 3 to 10; the largest, 0xFFFFFFFF, still fits
// the signed 64-bit result. "0x1F" gives 1 * 16 + 15 = 31.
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

// Use *bytes only after true: when opening or reading fails, it has already been filled with zeros
// to the size of the file.
bool ReadWholeFile(const fs::path& path, uint64_t limit, std::string* bytes, std::string* problem) {
  std::error_code code;
  if (!fs::is_regular_file(path, code)) {
    *problem = "file not found: " + host::TextOf(path);
    return false;
  }
  const uint64_t size = fs::file_size(path, code);
  if (code || size > limit) {
    *problem = host::TextOf(path) + " is too large (at most " + std::to_string(limit) + " bytes)";
    return false;
  }
  host::OpenFile file;
  bytes->assign(static_cast<size_t>(size), '\0');
  size_t done = 0;
  if (!file.OpenForReading(host::TextOf(path)) || !file.Read(bytes->data(), bytes->size(), &done)) {
    *problem = "cannot read " + host::TextOf(path);
    return false;
  }
  // The file may have become shorter since its size was taken, so the text is cut to what was
  // really read.
  bytes->resize(done);
  return true;
}

// Reports repeated keys at once, comparing without regard to ASCII case: "Name" and "name" clash.
// seen_ points into section.settings, so that list must stay in place while the pointers are used.
Keys::Keys(const Context& context, const Section& section) : context_(context), section_(section) {
  for (const Setting& setting : section.settings) {
    for (const Setting* seen : seen_) {
      if (SameWord(seen->key, setting.key)) {
        context.Error(setting.line, "key " + Quoted(setting.key) + " given twice in [" + section.name +
                                        "] (first at line " + std::to_string(seen->line) + ")");
      }
    }
    seen_.push_back(&setting);
  }
}

// Asking for a key is also what makes it known, even when the section lacks it. Of a repeated key
// the first setting is returned.
const Setting* Keys::Find(const std::string& key) {
  known_.push_back(Lower(key));
  for (const Setting& setting : section_.settings) {
    if (SameWord(setting.key, key)) return &setting;
  }
  return nullptr;
}

// Call this after the last Find: a key not yet asked for would be reported as unknown.
void Keys::RejectUnknown() const {
  for (const Setting& setting : section_.settings) {
    if (std::find(known_.begin(), known_.end(), Lower(setting.key)) == known_.end()) {
      context_.Error(setting.line, "unknown key " + Quoted(setting.key) + " in [" + section_.name + "]");
    }
  }
}

// Converts a manifest text to a package line, reporting a problem at `line`.
std::string Line(const Context& context, const Setting& setting, const std::string& utf8) {
  std::string line, problem;
  // The line is returned even after an error, so that the caller can go on to the next setting.
  if (!ToPackageLine(utf8, &line, &problem)) context.Error(setting.line, setting.key + ": " + problem);
  return line;
}

std::string TextValue(const Context& context, const Setting* setting, const std::string& fallback) {
  if (!setting) {
    std::string line, problem;
    // A problem with the fallback is not reported, so callers must pass text that a package line
    // can hold.
    ToPackageLine(fallback, &line, &problem);
    return line;
  }
  return Line(context, *setting, setting->value);
}

// Nullopt means either that the key is absent or that its value is wrong; in the second case an
// error has been added.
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
  // "#FF8000" is read as 0xFF8000: r = 255, g = 128, b = 0. Red goes into the low byte, so the
  // result is 128 * 256 + 255 = 33023, or 0x0080FF.
  if (value.size() == 7 && value[0] == '#') {
    const std::optional<int64_t> rgb = ParseHexNumber("0x" + value.substr(1), 0xFFFFFF);
    if (rgb) {
      const int64_t r = (*rgb >> 16) & 0xFF, g = (*rgb >> 8) & 0xFF, b = *rgb & 0xFF;
      return b << 16 | g << 8 | r;
    }
  }
  // A text like "#12G456" also comes here after its hex digits fail. ParseDecimal refuses the "#",
  // so the one error below serves both forms.
  const std::optional<int64_t> number = ParseDecimal(value, INT32_MIN, INT32_MAX);
  if (!number) {
    context.Error(setting->line, setting->key + ": expected a colour as #RRGGBB or a decimal number, not " +
                                     Quoted(value));
  }
  return number;
}

}  // namespace packwriter::manifest

namespace packwriter {

using manifest::Quoted;

namespace {

// Goes from the highest byte down, so bytes 28 00 00 00 (hex) give 40. The cast stops bytes from
// 0x80 up being sign-extended. The caller must make sure that at + 4 lies within the text.
uint32_t Le32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

}  // namespace

bool ToPackageLine(const std::string& utf8, std::string* line, std::string* problem) {
  // Tested before encoding, because code page 1251 keeps these three characters as they are and
  // the encoder has no reason to refuse them.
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
  // 26 bytes reach the end of the 32-bit height (22 to 25), so the reads below stay inside the
  // text for both header forms.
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
  // INT32_MIN has no positive counterpart, so it must be refused before the sign is turned. A
  // stored height of 0xFFFFFE20 is -480 and comes out as 480.
  if (w <= 0 || h == 0 || h == INT32_MIN) return false;
  *width = w;
  *height = h < 0 ? -h : h;
  return true;
}

}  // namespace packwriter
