#include "extraction/package/PathRule.h"

#include <iterator>

#include "extraction/package/Package.h"
#include "extraction/package/PackageFormat.h"
#include "platform/Text.h"

namespace package {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// Windows opens a device for these names whatever extension follows them
// ("nul.txt" is NUL), and ignores blanks before the extension ("con .txt").
// COM and LPT also take the superscript digits 1 to 3 (UTF-8 here).
bool IsDeviceName(std::string_view name) {
  using namespace std::string_view_literals;
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::string_view kDevices[] = {"CON"sv, "PRN"sv, "AUX"sv, "NUL"sv, "CONIN$"sv, "CONOUT$"sv};
  for (const std::string_view device : kDevices) {
    if (SameLetters(base, device)) return true;
  }
  if (base.size() < 4) return false;
  const std::string_view stem = base.substr(0, 3);
  if (!SameLetters(stem, "COM"sv) && !SameLetters(stem, "LPT"sv)) return false;
  const std::string_view number = base.substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  // ¹ ² ³: C2 B9, C2 B2, C2 B3.
  return number.size() == 2 && number[0] == '\xC2' &&
         (number[1] == '\xB9' || number[1] == '\xB2' || number[1] == '\xB3');
}

PathFault CheckName(std::string_view name) {
  using namespace std::string_view_literals;
  if (name == "."sv) return PathFault::kCurrentFolderPart;
  if (name == ".."sv) return PathFault::kParentFolderPart;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return PathFault::kControlCharacter;
    switch (c) {
      case '<': case '>': case ':': case '"': case '|': case '?': case '*':
        return PathFault::kForbiddenCharacter;
      default:
        break;
    }
  }
  // Windows drops a trailing dot or blank: "a." is written as "a", and
  // ".. " would be read as "..".
  if (name.back() == '.' || name.back() == ' ') return PathFault::kTrailingDotOrSpace;
  if (IsDeviceName(name)) return PathFault::kDeviceName;
  return PathFault::kNone;
}

// The names of `path` one by one. An empty name (two separators in a row, or
// one at the end) is a fault unless `emptyAllowed`.
PathFault CheckNames(std::string_view path, bool emptyAllowed) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view name = path.substr(start, end - start);
    if (name.empty()) {
      if (!emptyAllowed) return PathFault::kEmptyPart;
    } else if (const PathFault fault = CheckName(name); fault != PathFault::kNone) {
      return fault;
    }
    start = end + 1;
  }
  return PathFault::kNone;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Passes a fault on; false when the walk is to stop.
bool Report(const platform::Callback<bool(const NameFault&)>& onFault, bool* clean, const char* section,
            int64_t index, const char* field, std::string_view path, PathFault fault) {
  if (fault == PathFault::kNone) return true;
  *clean = false;
  return onFault ? onFault(NameFault{section, index, field, std::string(path), fault}) : false;
}

}  // namespace

PathFault CheckRelativePath(std::string_view path) {
  if (path.empty()) return PathFault::kEmpty;
  if (IsSeparator(path[0])) return PathFault::kRooted;
  if (path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0])) return PathFault::kDrive;
  if (LeadingPathMacro(path) != PathMacro::kNone) return PathFault::kMacro;
  return CheckNames(path, false);
}

PathFault CheckFullPath(std::string_view path) {
  if (path.empty()) return PathFault::kEmpty;
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && IsSeparator(path[2])) {
    return CheckNames(path.substr(3), true);
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // \\server\share: both must be there and be names; "\\?\" and "\\.\"
    // (device and raw paths) fail as names.
    const std::string_view rest = path.substr(2);
    size_t serverEnd = 0;
    while (serverEnd < rest.size() && !IsSeparator(rest[serverEnd])) ++serverEnd;
    size_t shareEnd = serverEnd + 1;
    while (shareEnd < rest.size() && !IsSeparator(rest[shareEnd])) ++shareEnd;
    if (serverEnd == 0 || serverEnd >= rest.size() || shareEnd == serverEnd + 1) return PathFault::kNotFull;
    if (const PathFault fault = CheckNames(rest.substr(0, shareEnd), false); fault != PathFault::kNone) {
      return fault;
    }
    return shareEnd >= rest.size() ? PathFault::kNone : CheckNames(rest.substr(shareEnd + 1), true);
  }
  return PathFault::kNotFull;
}

PathFault CheckTargetPath(std::string_view path) {
  if (LeadingPathMacro(path) == PathMacro::kNone) return CheckFullPath(path);
  const std::string_view rest = path.substr(kPathMacroLength);
  if (rest.empty()) return PathFault::kNone;
  if (!IsSeparator(rest[0])) return PathFault::kNotFull;
  return CheckNames(rest.substr(1), true);
}

std::string PathFaultText(PathFault fault) {
  switch (fault) {
    case PathFault::kNone: return "it keeps the path rule";
    case PathFault::kEmpty: return "it is empty";
    case PathFault::kRooted: return "it must be relative, not begin with a backslash or slash";
    case PathFault::kDrive: return "it must be relative, not name a drive";
    case PathFault::kMacro: return "it must be relative, not begin with a path macro (a full path belongs in Target)";
    case PathFault::kNotFull: {
      std::string text = "expected a full path (C:\\..., \\\\server\\share\\...) or one that begins with ";
      for (size_t i = 0; i < std::size(kPathMacroNames); ++i) {
        text += i == 0 ? "" : i + 1 < std::size(kPathMacroNames) ? ", " : " or ";
        text += kPathMacroNames[i];
      }
      return text + " and a backslash";
    }
    case PathFault::kEmptyPart: return "it holds an empty name (two separators in a row, or one at the end)";
    case PathFault::kCurrentFolderPart: return "it holds a \".\" name";
    case PathFault::kParentFolderPart: return "it climbs out of its folder with \"..\"";
    case PathFault::kForbiddenCharacter: return "it holds a character that Windows names cannot hold (< > : \" | ? *)";
    case PathFault::kControlCharacter: return "it holds a control character";
    case PathFault::kDeviceName:
      return "it holds a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, also with an extension)";
    case PathFault::kTrailingDotOrSpace: return "a name in it ends in a dot or a blank, which Windows drops";
  }
  return "it breaks the path rule";
}

bool CheckPackageNames(const Package& pkg, const platform::Callback<bool(const NameFault&)>& onFault) {
  bool clean = true;
  const int32_t fileCount = ParseInt(pkg, kFileCount);
  for (int64_t i = 0; i < fileCount; ++i) {
    const size_t first = static_cast<size_t>(i) * kFileEntryLines;
    const std::string_view name = pkg.fileList[first];
    if (!Report(onFault, &clean, "file", i, "name", name, CheckRelativePath(name))) return false;
    const std::string_view target = pkg.fileList[first + 3];
    if (!target.empty() && !Report(onFault, &clean, "file", i, "target", target, CheckTargetPath(target))) {
      return false;
    }
  }
  const int32_t shortcutCount = ParseInt(pkg, kShortcutCount);
  for (int64_t i = 0; i < shortcutCount; ++i) {
    // The link is made as its name followed by ".lnk" below a shortcut folder.
    const std::string link = text::Join({pkg.shortcutList[static_cast<size_t>(i) * kShortcutEntryLines + 1], ".lnk"});
    if (!Report(onFault, &clean, "shortcut", i, "link", link, CheckRelativePath(link))) return false;
  }
  // The image lines by their names in the header table, written out here so
  // that the setup program does not carry the whole table for two names.
  static constexpr struct {
    int line;
    const char* name;
  } kImageLines[] = {{kTopImageFile, "TopImageFile"}, {kLeftImageFile, "LeftImageFile"}};
  for (const auto& [line, field] : kImageLines) {
    const std::string_view name = pkg.Line(line);
    if (!Report(onFault, &clean, "header line", line, field, name, CheckRelativePath(name))) return false;
  }
  return clean;
}

}  // namespace package
