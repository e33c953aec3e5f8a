// NewPrivateFolder, apart from File.cpp: it draws its names from the
// system's random numbers (platform/Digest.h), which the package writer and
// the fuzzer, built from the portable part alone, do not link.
#include "platform/Digest.h"
#include "platform/File.h"

namespace platform {

std::string NewPrivateFolder(FileSystem& fs, const std::string& parent) {
  // A name that is taken is never used: another one is drawn.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string name = RandomHex(8);
    if (name.empty()) break;
    const std::string folder = parent + kPrivateFolderPrefix + name;
    if (fs.CreateNewFolder(folder)) return PathIn(folder, "\\");
  }
  return std::string();
}

}  // namespace platform
