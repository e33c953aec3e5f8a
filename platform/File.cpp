#include "platform/File.h"

namespace platform {
namespace {

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\:"); }

bool IsRealFolder(uint32_t attributes) {
  return (attributes & kAttributeDirectory) && !(attributes & kAttributeReparsePoint);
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

}  // namespace platform
