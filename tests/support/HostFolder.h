#pragma once
// A fresh folder below /tmp that stands for the drives of a HostFileSystem,
// and its files written and read directly (not through the code under test).
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/File_host.h"

namespace testing_support {

inline std::string MakeTestFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  const char* made = mkdtemp(pattern.data());
  return made ? made : "/tmp/" + prefix + "_fallback";
}

inline void WriteHostFile(platform::HostFileSystem& fs, const std::string& windowsPath, const std::string& bytes) {
  const std::string folder = platform::FolderPart(windowsPath);
  if (!folder.empty()) fs.CreateFolders(folder);
  std::ofstream out(fs.HostPath(windowsPath), std::ios::binary | std::ios::trunc);
  out << bytes;
}

// "<missing>" when there is no such file.
inline std::string ReadHostFile(platform::HostFileSystem& fs, const std::string& windowsPath) {
  std::ifstream in(fs.HostPath(windowsPath), std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace testing_support
