#include "platform/Registry_win.h"

#include <windows.h>

#include "platform/RegistryRoots_win.h"
#include "platform/Text_win.h"

namespace platform {
namespace {

class Win32RegistryKey : public RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  ~Win32RegistryKey() override { RegCloseKey(key_); }

  bool SetValue(const std::string& name, ValueType type, const void* data, uint32_t size) override {
    const std::wstring wideName = Wide(name);
    if (type == ValueType::kString) {
      const std::wstring text = Wide(std::string(static_cast<const char*>(data), size));
      const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
      return RegSetValueExW(key_, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            bytes) == ERROR_SUCCESS;
    }
    return RegSetValueExW(key_, wideName.c_str(), 0, static_cast<DWORD>(type), static_cast<const BYTE*>(data),
                          size) == ERROR_SUCCESS;
  }

 private:
  HKEY key_;
};

class SystemRegistry : public Registry {
 public:
  std::string ReadString(RootKey root, std::string_view key, std::string_view name) override {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(RootHandle(root), Wide(std::string(key)).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
      return std::string();
    }
    const std::wstring wideName = Wide(std::string(name));
    std::string result;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(opened, wideName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      // One spare character, so that a value stored without its terminating
      // zero still reads as a terminated text.
      std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
      DWORD got = size;
      if (RegQueryValueExW(opened, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&buffer[0]),
                           &got) == ERROR_SUCCESS &&
          type == REG_SZ) {
        buffer[got / sizeof(wchar_t)] = L'\0';  // got <= size: within the spare character
        result = Narrow(buffer.c_str());
      }
    }
    RegCloseKey(opened);
    return result;
  }

  std::unique_ptr<RegistryKey> CreateKey(RootKey root, const std::string& key) override {
    HKEY created = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(RootHandle(root), Wide(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &created, &disposition) != ERROR_SUCCESS) {
      return nullptr;
    }
    return std::unique_ptr<RegistryKey>(new Win32RegistryKey(created));
  }

};

}  // namespace

HKEY RootHandle(RootKey root) {
  switch (root) {
    case RootKey::kClassesRoot: return HKEY_CLASSES_ROOT;
    case RootKey::kCurrentUser: return HKEY_CURRENT_USER;
    case RootKey::kLocalMachine: return HKEY_LOCAL_MACHINE;
    case RootKey::kUsers: return HKEY_USERS;
    case RootKey::kPerformanceData: return HKEY_PERFORMANCE_DATA;
    case RootKey::kCurrentConfig: return HKEY_CURRENT_CONFIG;
    case RootKey::kDynData: return HKEY_DYN_DATA;
  }
  return HKEY_CLASSES_ROOT;
}

Registry& Win32Registry() {
  static SystemRegistry registry;
  return registry;
}

}  // namespace platform
