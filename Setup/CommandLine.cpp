#include "Setup/CommandLine.h"

#include <string_view>

namespace setup {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr size_t kNone = std::string_view::npos;

// In the order of Option; those from kLog on take a value (/LOG may).
enum Option { kSilent, kVerySilent, kSuppress, kNoIcons, kNoRestart, kQuestion, kHelp, kLog, kDir, kGroup, kUnknown };
// Measured here, not at each comparison.
constexpr std::string_view kNames[] = {"/SILENT", "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NOICONS", "/NORESTART",
                                       "/?",      "/HELP",       "/LOG",              "/DIR",     "/GROUP"};

// ASCII letters without regard to case; `upper` is in capitals.
bool SameName(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    if (c != upper[i]) return false;
  }
  return true;
}

// A full path ("C:\...", "\\server\...") or one that starts with a folder
// macro: a relative folder would depend on where the caller happens to stand
// (a deployment tool often stands in the system folder).
bool IsFullFolder(std::string_view folder) {
  const bool drive = folder.size() >= 3 && folder[1] == ':' && folder[2] == '\\';
  return drive || folder.substr(0, 2) == "\\\\" || folder.substr(0, 1) == "%";
}

// One option, its quotes taken away: /NAME, or /NAME=value (`hasValue`).
// False when the name is unknown or the value does not suit it.
bool Apply(std::string_view name, bool hasValue, std::string_view value, engine::Options* options) {
  if ((hasValue && value.empty()) || name.find('"') != kNone || value.find('"') != kNone) return false;
  int which = kSilent;
  while (which < kUnknown && !SameName(name, kNames[which])) ++which;
  if (which >= kDir ? !hasValue : hasValue && which != kLog) return false;
  switch (which) {
    case kSilent:
      if (options->mode != engine::UiMode::kVerySilent) options->mode = engine::UiMode::kSilent;
      break;
    case kVerySilent: options->mode = engine::UiMode::kVerySilent; break;
    case kSuppress: options->suppressMessageBoxes = true; break;
    case kNoIcons: options->noIcons = true; break;
    case kNoRestart: options->noRestart = true; break;
    case kQuestion:
    case kHelp: options->help = true; break;
    case kLog:
      options->log = true;
      options->logFile.assign(value.data(), value.size());
      break;
    case kDir:
      if (!IsFullFolder(value)) return false;
      options->folder.assign(value.data(), value.size());
      break;
    case kGroup: options->group.assign(value.data(), value.size()); break;
    default: return false;
  }
  return true;
}

}  // namespace

bool ParseCommandLine(const std::string& commandLine, engine::Options* options, std::string* bad) {
  const std::string_view line = commandLine;
  // The program name, as Windows reads it: up to its closing quote, or to
  // the first blank.
  const bool quotedName = !line.empty() && line[0] == '"';
  size_t pos = quotedName ? line.find('"', 1) : line.find_first_of(kBlanks);
  if (quotedName && pos != kNone) ++pos;

  bool understood = true;
  while (pos != kNone && (pos = line.find_first_not_of(kBlanks, pos)) != kNone) {
    const size_t start = pos;
    // The word up to a blank or a quote, or the inside of a word in quotes.
    const bool quotedWord = line[pos] == '"';
    size_t end = quotedWord ? line.find('"', pos + 1) : line.find_first_of(" \t\"", pos);
    const std::string_view word = line.substr(pos + quotedWord, end - pos - quotedWord);
    const size_t equals = word.find('=');
    const bool hasValue = equals != kNone;
    std::string_view value = hasValue ? word.substr(equals + 1) : std::string_view();
    bool wellFormed = !quotedWord || end != kNone;
    if (quotedWord && wellFormed) ++end;
    if (!quotedWord && hasValue && value.empty() && end != kNone && line[end] == '"') {
      // /NAME="value"
      const size_t close = line.find('"', end + 1);
      value = line.substr(end + 1, close - end - 1);
      wellFormed = close != kNone;
      end = wellFormed ? close + 1 : kNone;
    }
    // Whatever stands between the option and the next blank does not belong.
    pos = line.find_first_of(kBlanks, end);
    if (pos != end && end < line.size()) wellFormed = false;
    if (!(wellFormed && Apply(word.substr(0, equals), hasValue, value, options)) && understood) {
      understood = false;
      *bad = line.substr(start, pos - start);
    }
  }
  return understood;
}

std::string DescribeOptions(const engine::Options& options) {
  static const char* const kModes[] = {"wizard", "silent", "very silent"};
  std::string text = "Mode: ";
  text += kModes[static_cast<int>(options.mode)];
  if (options.suppressMessageBoxes) text += ", message boxes suppressed";
  if (options.noIcons) text += ", no icons";
  if (options.noRestart) text += ", no restart";
  return text;
}

}  // namespace setup
