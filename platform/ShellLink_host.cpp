/*
 * Writes a marker file through the file system first and adds the link to `links` only once that
 * write has succeeded.
 */
#include "platform/ShellLink_host.h"

#include <memory>

namespace platform {

bool RecordingShellLinks::CreateLink(const std::string& target, const std::string& linkPath,
                                     const std::string& description, const std::string& arguments,
                                     const std::string& workingFolder) {
  if (failObject) return false;
  std::unique_ptr<File> file = fs_.Open(linkPath, OpenMode::kCreateAlways);
  if (!file) return false;
  const std::string marker = "link\n" + target + "\n";
  // A failed write leaves `links` unchanged, though the opened marker file is not removed here.
  if (!file->Write(marker.data(), static_cast<uint32_t>(marker.size()))) return false;
  links.push_back(RecordedLink{target, linkPath, description, arguments, workingFolder});
  return true;
}

}  // namespace platform
