/*
 * Splits and compares Windows paths as text, and turns a path into a real folder through the
 * FileSystem it is given. Only MakeRealFolder touches the disk; the comparisons all go through
 * PathKey, so they share one idea of equal letters.
 */
#include "platform/File.h"

#include "platform/Text.h"

namespace platform {
namespace {

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\:"); }

bool IsRealFolder(uint32_t attributes) {
  return (attributes & kAttributeDirectory) && !(attributes & kAttributeReparsePoint);
}

char32_t FoldCase(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  // 0xF7 is the division sign: shifted, it would become 0xD7, the multiplication sign, and two
  // different names would compare equal.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // Latin-1
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;            // а..я
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;            // ѐ..џ
  return c;
}

}  // namespace

bool MakeRealFolder(FileSystem& fs, const std::string& folder) {
  uint32_t attributes = 0;
  if (fs.GetAttributes(folder, &attributes)) {
    if (IsRealFolder(attributes)) return true;
    // RemoveDirectory takes a folder link away without entering it;
    // DeleteFile takes a file or a file link.
    if (attributes & kAttributeDirectory) {
      fs.RemoveEmptyFolder(folder);
    } else {
      fs.RemoveFile(folder);
    }
  }
  // Neither the removals above nor this call are checked; the attributes read afterwards decide,
  // so a link that could not be removed still gives false.
  fs.CreateFolders(folder);
  return fs.GetAttributes(folder, &attributes) && IsRealFolder(attributes);
}

std::string FolderPart(const std::string& path) {
  const size_t at = LastSeparator(path);
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string NamePart(const std::string& path) {
  const size_t at = LastSeparator(path);
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string_view DriveOf(std::string_view path) {
  size_t end = 0;
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') {
    end = 3;
  } else if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    // \\server\share\: up to the backslash after the share's name.
    const size_t server = path.find('\\', 2);
    // For "\\srv\share\a" the backslashes are found at 5 and 11, so 12 characters are kept;
    // "\\srv\share" without a closing backslash gives an empty result.
    const size_t share = server == std::string_view::npos ? server : path.find('\\', server + 1);
    end = share == std::string_view::npos ? 0 : share + 1;
  }
  return path.substr(0, end);
}

std::string WithTrailingBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path.push_back('\\');
  return path;
}

std::string WithoutTrailingBackslash(std::string path) {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

[[gnu::noinline]] std::string PathIn(const std::string& folder, const char* name) { return folder + name; }

std::string PathKey(const std::string& path) {
  std::string key;
  key.reserve(path.size());
  // NextCodePoint moves `pos` on, so the loop has no step of its own.
  for (size_t pos = 0; pos < path.size();) text::AppendUtf8(FoldCase(text::NextCodePoint(path, &pos)), &key);
  return key;
}

bool SamePath(const std::string& a, const std::string& b) { return PathKey(a) == PathKey(b); }

bool IsBelow(const std::string& path, const std::string& folder) {
  const std::string pathKey = PathKey(path);
  // The added backslash keeps "C:\ab" from counting as below "C:\a"; the size test then rules out
  // "C:\a\" itself.
  const std::string folderKey = PathIn(PathKey(folder), "\\");
  return pathKey.size() > folderKey.size() && pathKey.compare(0, folderKey.size(), folderKey) == 0;
}

}  // namespace platform
