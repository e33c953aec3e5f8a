#pragma once
// Shell links (.lnk files). The Win32 half uses the shell-link COM object;
// COM is initialised once by the program entry (platform/ShellLink_win.h).
#include <string>

namespace platform {

class ShellLinks {
 public:
  virtual ~ShellLinks() = default;
  // Creates one link file at `linkPath` that starts `target` with
  // `arguments` in `workingFolder`, with `description` as its comment. True
  // only when the link was saved; false also when the link object cannot be
  // created.
  virtual bool CreateLink(const std::string& target, const std::string& linkPath,
                          const std::string& description, const std::string& arguments,
                          const std::string& workingFolder) = 0;
};

}  // namespace platform
