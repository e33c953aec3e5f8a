/*
 * Builds each link from scratch in one COM object, sets its fields through IShellLinkW and writes
 * it to disk through IPersistFile. COM must be initialised on the calling thread before
 * CreateLink.
 */
#include "platform/ShellLink_win.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shlobj.h>

#include "platform/Text_win.h"

namespace platform {
namespace {

class ComShellLinks : public ShellLinks {
 public:
  bool CreateLink(const std::string& target, const std::string& linkPath, const std::string& description,
                  const std::string& arguments, const std::string& workingFolder) override {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IShellLinkW, reinterpret_cast<void**>(&link))) ||
        !link) {
      return false;
    }
    IPersistFile* file = nullptr;
    // Both pointers hold their own reference to one object, so this exit still has to release
    // `link`.
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) || !file) {
      link->Release();
      return false;
    }
    // The same order as the shell's own link writers: arguments, comment,
    // target, working folder; icon, hot key and show command keep their
    // defaults.
    link->SetArguments(Wide(arguments).c_str());
    link->SetDescription(Wide(description).c_str());
    // Each temporary wide string lives until its statement ends, which covers the call.
    link->SetPath(Wide(target).c_str());
    link->SetWorkingDirectory(Wide(workingFolder).c_str());
    // FALSE keeps the object from adopting `linkPath` as its current file.
    const bool saved = SUCCEEDED(file->Save(Wide(linkPath).c_str(), FALSE));
    file->Release();
    link->Release();
    return saved;
  }
};

}  // namespace

// A repeated call returns S_FALSE, which also counts as success and needs its own UninitializeCom.
bool InitializeCom() { return SUCCEEDED(CoInitialize(nullptr)); }

void UninitializeCom() { CoUninitialize(); }

ShellLinks& Win32ShellLinks() {
  static ComShellLinks links;
  return links;
}

}  // namespace platform
