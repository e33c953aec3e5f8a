/*
 * Brings file paths and registry keys into one canonical spelling and measures canonical paths by
 * their backslashes. A file path goes through CanonicalFullPath first; FolderOf and Depth find its
 * drive or share by position alone and check nothing, so they need that form.
 * IsSystemFolderOrAbove converts the system folders itself but expects `folder` to be canonical
 * already.
 */
#include "Uninstall/Paths.h"

#include <string_view>

#include "extraction/package/PathRule.h"
#include "platform/Text.h"

namespace uninstall {
namespace {

// Splits at backslashes, skipping empty pieces (repeated backslashes).
std::vector<std::string_view> Names(std::string_view path) {
  std::vector<std::string_view> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The length of the drive ("C:") or share ("\\server\share") that starts a
// canonical path.
size_t RootLength(const std::string& path) {
  // The result is the offset of the backslash that ends the root, or the whole length when no name
  // follows: 2 for "C:\App", 14 for "\\server\share\a".
  if (path.size() >= 2 && path[1] == ':') return 2;
  const size_t server = path.find('\\', 2);
  if (server == std::string::npos) return path.size();
  const size_t share = path.find('\\', server + 1);
  return share == std::string::npos ? path.size() : share;
}

}  // namespace

bool CanonicalFullPath(const std::string& path, std::string* canonical) {
  // Comes before any indexing: text[1], substr(3) and names[1] below rely on a full path.
  if (package::CheckFullPath(path) != package::PathFault::kNone) return false;
  std::string text = path;
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  std::string result;
  // These are views into `text`, which must not change from here on.
  std::vector<std::string_view> names;
  if (text[1] == ':') {
    result = std::string(1, static_cast<char>(text[0] & ~0x20)) + ":";
    names = Names(std::string_view(text).substr(3));
  } else {
    // "\\server\share", which the rule has found to be two names.
    names = Names(std::string_view(text).substr(2));
    result = "\\\\" + std::string(names[0]) + "\\" + std::string(names[1]);
    names.erase(names.begin(), names.begin() + 2);
  }
  if (names.empty()) return false;
  for (const std::string_view name : names) {
    result += '\\';
    result += name;
  }
  *canonical = std::move(result);
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t root = RootLength(path);
  const size_t last = path.rfind('\\');
  // "C:\App\a.txt" has its last backslash at 6 and gives "C:\App"; "C:\App" has it at 2, the
  // root's end, and gives an empty string.
  if (last == std::string::npos || last <= root) return std::string();
  return path.substr(0, last);
}

size_t Depth(const std::string& path) {
  size_t depth = 0;
  // Starts on the backslash after the root, so "C:\App\bin" counts 2 and a share's own backslashes
  // are left out.
  for (size_t i = RootLength(path); i < path.size(); ++i) {
    if (path[i] == '\\') ++depth;
  }
  return depth;
}

bool IsSystemFolderOrAbove(const std::string& folder, const std::vector<std::string>& systemFolders) {
  for (const std::string& system : systemFolders) {
    std::string canonical;
    // An entry without a canonical form, such as a bare drive, is skipped; the others still count.
    if (!CanonicalFullPath(system, &canonical)) continue;
    if (SamePath(folder, canonical) || IsBelow(canonical, folder)) return true;
  }
  return false;
}

bool CanonicalKey(const std::string& key, std::string* canonical) {
  std::string text = key;
  // Just one goes: "Software\Tool\\" keeps an empty last name, which the loop refuses like a
  // leading backslash.
  if (!text.empty() && text.back() == '\\') text.pop_back();
  if (text.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\\', start);
    const std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (name.empty() || name == "." || name == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  *canonical = text;
  return true;
}

}  // namespace uninstall
