/*
 * Carries out registry reads, writes and deletions through the Win32 functions. Names and text are
 * UTF-8 for the caller and are converted to and from wide strings here, while raw values pass
 * through as bytes. Reads and deletions open the key for the one call by means of OpenedKey;
 * CreateKey instead returns an object that keeps its handle until it is destroyed. Nothing is
 * cached, so each call sees the registry as it stands.
 */
#include "platform/Registry_win.h"

#include <windows.h>

#include "platform/Text_win.h"

namespace platform {
namespace {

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

// A key opened for a while; closed with the object. Null when it cannot be
// opened with `access`.
class OpenedKey {
 public:
  OpenedKey(RootKey root, const std::string& key, REGSAM access)
      : status_(RegOpenKeyExW(RootHandle(root), Wide(key).c_str(), 0, access, &key_)) {}
  ~OpenedKey() {
    // After a failed open there is no handle to close.
    if (status_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  explicit operator bool() const { return status_ == ERROR_SUCCESS; }
  HKEY handle() const { return key_; }
  // Lets a deletion tell a missing key from a denied one.
  LONG status() const { return status_; }

 private:
  // Must stay declared before status_. Members are initialised in this order, so key_ is set to
  // null first and the open call in status_'s initialiser then fills it; the other way round, the
  // null would overwrite the handle.
  HKEY key_ = nullptr;
  LONG status_;
};

// Serves both opening and deleting, so a missing key and a missing value both give kMissing.
RemoveResult ResultOf(LONG status) {
  switch (status) {
    case ERROR_SUCCESS: return RemoveResult::kRemoved;
    case ERROR_FILE_NOT_FOUND: return RemoveResult::kMissing;
    case ERROR_ACCESS_DENIED: return RemoveResult::kDenied;
    default: return RemoveResult::kFailed;
  }
}

class Win32RegistryKey : public RegistryKey {
 public:
  // Takes over the handle, which the destructor closes.
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  ~Win32RegistryKey() override { RegCloseKey(key_); }

  bool SetValue(const std::string& name, ValueType type, const void* data, uint32_t size) override {
    if (type == ValueType::kString) {
      const std::wstring text = Wide(std::string_view(static_cast<const char*>(data), size));
      // The size is in bytes and includes the terminating zero: "abc" gives (3 + 1) * 2 = 8.
      return Set(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    return Set(name, static_cast<DWORD>(type), data, size);
  }
  bool SetRawValue(const std::string& name, const RawValue& value) override {
    // No conversion and no added zero: the bytes from ReadRawValue already include whatever
    // terminator was stored.
    return Set(name, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
  }
  bool Flush() override { return RegFlushKey(key_) == ERROR_SUCCESS; }

 private:
  bool Set(const std::string& name, DWORD type, const void* data, DWORD size) {
    return RegSetValueExW(key_, Wide(name).c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  }

  HKEY key_;
};

class SystemRegistry : public Registry {
 public:
  std::string ReadString(RootKey root, std::string_view key, std::string_view name) override {
    RawValue value;
    if (!ReadRawValue(root, std::string(key), std::string(name), &value) || value.type != REG_SZ) return {};
    // The text up to its terminating zero; a value stored without one ends
    // with its data.
    std::wstring text(value.data.size() / sizeof(wchar_t), L'\0');
    // Copies whole characters only: 7 bytes of data make a text of 3 characters, and 6 bytes are
    // copied.
    value.data.copy(reinterpret_cast<char*>(&text[0]), text.size() * sizeof(wchar_t));
    return Narrow(text.c_str());
  }

  std::unique_ptr<RegistryKey> CreateKey(RootKey root, const std::string& key) override {
    HKEY created = nullptr;
    DWORD disposition = 0;
    // An existing key is opened with its values kept. `disposition` is not passed on, so the
    // caller cannot tell a new key from an old one.
    if (RegCreateKeyExW(RootHandle(root), Wide(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &created, &disposition) != ERROR_SUCCESS) {
      return nullptr;
    }
    return std::unique_ptr<RegistryKey>(new Win32RegistryKey(created));
  }

  bool ReadRawValue(RootKey root, const std::string& key, const std::string& name, RawValue* value) override {
    const OpenedKey opened(root, key, KEY_READ);
    if (!opened) return false;
    const std::wstring wideName = Wide(name);
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer, this call only asks for the size.
    if (RegQueryValueExW(opened.handle(), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      return false;
    }
    value->data.assign(size, '\0');
    // `size` goes in as the room available and comes back as the bytes written. If the value has
    // grown since the first call, this fails. By then value->data has been overwritten, so callers
    // may use `value` only after true.
    if (RegQueryValueExW(opened.handle(), wideName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(&value->data[0]), &size) != ERROR_SUCCESS) {
      return false;
    }
    value->data.resize(size);  // within what the first call gave
    value->type = type;
    return true;
  }

  bool KeyExists(RootKey root, const std::string& key) override {
    // A key that exists but may not be read also gives false.
    return static_cast<bool>(OpenedKey(root, key, KEY_READ));
  }

  bool ListValueNames(RootKey root, const std::string& key, std::vector<std::string>* names) override {
    names->clear();
    const OpenedKey opened(root, key, KEY_READ);
    if (!opened) return false;
    // Value names are at most 16,383 characters long.
    std::wstring name(16384, L'\0');
    for (DWORD index = 0;; ++index) {
      // Set anew each round, because the call replaces it with the length of the name found; after
      // a name of 3 characters, the next call would otherwise be offered room for only 3.
      DWORD length = static_cast<DWORD>(name.size());
      const LONG status =
          RegEnumValueW(opened.handle(), index, &name[0], &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_NO_MORE_ITEMS) return true;
      // The names gathered so far stay in the list.
      if (status != ERROR_SUCCESS) return false;
      // Stops at the zero that ends this name, so the remains of a longer earlier name are not
      // taken along.
      names->push_back(Narrow(name.c_str()));
    }
  }

  RemoveResult DeleteValue(RootKey root, const std::string& key, const std::string& name) override {
    const OpenedKey opened(root, key, KEY_SET_VALUE);
    return ResultOf(opened ? RegDeleteValueW(opened.handle(), Wide(name).c_str()) : opened.status());
  }

  bool KeyIsEmpty(RootKey root, const std::string& key) override {
    DWORD subKeys = 0, values = 0;
    const OpenedKey opened(root, key, KEY_READ);
    // The counts are looked at only after both calls succeeded. A key that cannot be opened or
    // queried is reported as not empty.
    return opened &&
           RegQueryInfoKeyW(opened.handle(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           subKeys == 0 && values == 0;
  }

  // RegDeleteKeyW deletes a key without sub-keys together with its values;
  // for a 32-bit program under WoW64 it works in the 32-bit view, where that
  // program's keys are.
  RemoveResult DeleteKey(RootKey root, const std::string& key) override {
    DWORD subKeys = 0;
    {
      // The block closes this handle before the deletion below; a deleted key lingers until its
      // last open handle is closed.
      const OpenedKey opened(root, key, KEY_READ);
      if (!opened) return ResultOf(opened.status());
      if (RegQueryInfoKeyW(opened.handle(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
          subKeys > 0) {
        return RemoveResult::kFailed;
      }
    }
    return ResultOf(RegDeleteKeyW(RootHandle(root), Wide(key).c_str()));
  }
};

}  // namespace

Registry& Win32Registry() {
  // Created at the first call and shared by all callers; it has no fields of its own.
  static SystemRegistry registry;
  return registry;
}

// The same object, seen through the base class that offers only the deletions and KeyIsEmpty.
RegistryRemoval& Win32RegistryRemoval() { return Win32Registry(); }

}  // namespace platform
