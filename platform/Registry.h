#pragma once
// The system registry: string reads for the folder lookups, key creation
// with value writes for the package's entries and the uninstall entry; and,
// apart, the deletions of the uninstaller.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/RemoveResult.h"

namespace platform {

enum class RootKey {
  kClassesRoot,
  kCurrentUser,
  kLocalMachine,
  kUsers,
  kPerformanceData,
  kCurrentConfig,
  kDynData,
};

enum class ValueType : uint32_t {
  kString = 1,  // REG_SZ
  kBinary = 3,  // REG_BINARY
  kDword = 4,   // REG_DWORD
};

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;  // closes the key
  // Writes one value; an empty name is the key's default value. For
  // kString `data` holds the UTF-8 text (`size` bytes, no terminating zero
  // needed): it is stored as REG_SZ text with its terminating zero, written
  // through the wide function so that it reads correctly on any system
  // language. For the other types the bytes are stored as given.
  virtual bool SetValue(const std::string& name, ValueType type, const void* data,
                        uint32_t size) = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // The value's text when it exists and is of type REG_SZ; empty text for a
  // missing key or value, any other type, or any error. Read afresh each call.
  virtual std::string ReadString(RootKey root, std::string_view key, std::string_view name) = 0;
  // Creates or opens the key (and any missing keys above it) with full
  // access; null when that fails.
  virtual std::unique_ptr<RegistryKey> CreateKey(RootKey root, const std::string& key) = 0;

};

// The uninstaller's deletions. A separate interface, so that the setup
// program links none of it.
class RegistryRemoval {
 public:
  virtual ~RegistryRemoval() = default;
  // Deletes one value (an empty name: the key's default value); kMissing
  // when the key or the value does not exist.
  virtual RemoveResult DeleteValue(RootKey root, const std::string& key, const std::string& name) = 0;
  // True when the key exists and holds neither values nor sub-keys.
  virtual bool KeyIsEmpty(RootKey root, const std::string& key) = 0;
  // Deletes a key that has no sub-keys, with its values; kMissing when there
  // is no such key, kFailed when it has sub-keys.
  virtual RemoveResult DeleteKey(RootKey root, const std::string& key) = 0;
};

}  // namespace platform
