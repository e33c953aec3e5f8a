#pragma once
// Shell links for tests: each link is recorded, and a small marker file is
// written at the link path through the file system, so that a test sees the
// file where Windows would have saved the link (and a missing folder fails
// the save as it would there).
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/ShellLink.h"

namespace platform {

struct RecordedLink {
  std::string target;
  std::string linkPath;
  std::string description;
  std::string arguments;
  std::string workingFolder;
};

class RecordingShellLinks : public ShellLinks {
 public:
  explicit RecordingShellLinks(FileSystem& fs) : fs_(fs) {}

  bool CreateLink(const std::string& target, const std::string& linkPath,
                  const std::string& description, const std::string& arguments,
                  const std::string& workingFolder) override;

  std::vector<RecordedLink> links;  // saved links, in order
  bool failObject = false;          // the link object cannot be created

 private:
  FileSystem& fs_;
};

}  // namespace platform
