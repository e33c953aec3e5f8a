#pragma once
// The system registry: string reads for the folder lookups, key creation
// with value writes for the package's entries and the uninstall entry, the
// exact reads and the deletions with which the setup program undoes its
// writes, and the uninstaller's deletions.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// A value as the registry stores it: its REG_* type and its bytes (text
// values in the system's form: UTF-16 on Windows), so that it can be put
// back exactly as it was.
struct RawValue {
  uint32_t type = 0;
  std::string data;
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
  // Writes a value exactly as ReadRawValue gave it.
  virtual bool SetRawValue(const std::string& name, const RawValue& value) = 0;
  // Writes the key through to the disk.
  virtual bool Flush() { return true; }
};

// Deleting values and keys: the uninstaller's removals, and the setup
// program's undoing of its own writes.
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

class Registry : public RegistryRemoval {
 public:
  // The value's text when it exists and is of type REG_SZ; empty text for a
  // missing key or value, any other type, or any error. Read afresh each call.
  virtual std::string ReadString(RootKey root, std::string_view key, std::string_view name) = 0;
  // Creates or opens the key (and any missing keys above it) with full
  // access; null when that fails.
  virtual std::unique_ptr<RegistryKey> CreateKey(RootKey root, const std::string& key) = 0;
  // The value's type and bytes; false when the key or the value does not
  // exist (or cannot be read).
  virtual bool ReadRawValue(RootKey root, const std::string& key, const std::string& name, RawValue* value) = 0;
  virtual bool KeyExists(RootKey root, const std::string& key) = 0;
  // The names of the key's values; false when the key cannot be opened.
  virtual bool ListValueNames(RootKey root, const std::string& key, std::vector<std::string>* names) = 0;
};

}  // namespace platform
