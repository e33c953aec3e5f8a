// The uninstaller's deletions in the registry: a part of its own, so that
// the setup program carries neither the code nor the functions it imports.
#include <windows.h>

#include "platform/Registry_win.h"
#include "platform/RegistryRoots_win.h"
#include "platform/Text_win.h"

namespace platform {
namespace {

class SystemRegistryRemoval : public RegistryRemoval {
 public:
  RemoveResult DeleteValue(RootKey root, const std::string& key, const std::string& name) override {
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExW(RootHandle(root), Wide(key).c_str(), 0, KEY_SET_VALUE, &opened);
    if (status == ERROR_SUCCESS) {
      status = RegDeleteValueW(opened, Wide(name).c_str());
      RegCloseKey(opened);
    }
    return ResultOf(status);
  }

  bool KeyIsEmpty(RootKey root, const std::string& key) override {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(RootHandle(root), Wide(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    DWORD subKeys = 0, values = 0;
    const bool empty = RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                        nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subKeys == 0 && values == 0;
    RegCloseKey(opened);
    return empty;
  }

  // RegDeleteKeyW deletes a key without sub-keys together with its values;
  // for a 32-bit program under WoW64 it works in the 32-bit view, where that
  // program's keys are.
  RemoveResult DeleteKey(RootKey root, const std::string& key) override {
    HKEY opened = nullptr;
    const std::wstring wide = Wide(key);
    LONG status = RegOpenKeyExW(RootHandle(root), wide.c_str(), 0, KEY_READ, &opened);
    if (status != ERROR_SUCCESS) return ResultOf(status);
    DWORD subKeys = 0;
    status = RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS || subKeys > 0) return RemoveResult::kFailed;
    return ResultOf(RegDeleteKeyW(RootHandle(root), wide.c_str()));
  }

 private:
  static RemoveResult ResultOf(LONG status) {
    switch (status) {
      case ERROR_SUCCESS: return RemoveResult::kRemoved;
      case ERROR_FILE_NOT_FOUND: return RemoveResult::kMissing;
      case ERROR_ACCESS_DENIED: return RemoveResult::kDenied;
      default: return RemoveResult::kFailed;
    }
  }
};

}  // namespace

RegistryRemoval& Win32RegistryRemoval() {
  static SystemRegistryRemoval removal;
  return removal;
}

}  // namespace platform
