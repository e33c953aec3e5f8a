#pragma once
// An in-memory registry for tests. Key paths and value names compare without
// regard to ASCII letter case, as the system registry compares them. Only
// the keys made by CreateKey and Put are stored; a key above a stored one
// exists as long as something below it does. Text values are kept as UTF-8,
// in raw reads and writes too.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace platform {

struct StoredValue {
  std::string name;  // as first written
  uint32_t type = 0;  // REG_* number
  std::string data;  // REG_SZ: the UTF-8 text without terminating zero
};

class MemoryRegistry : public Registry {
 public:
  std::string ReadString(RootKey root, std::string_view key, std::string_view name) override;
  std::unique_ptr<RegistryKey> CreateKey(RootKey root, const std::string& key) override;
  bool ReadRawValue(RootKey root, const std::string& key, const std::string& name, RawValue* value) override;
  bool KeyExists(RootKey root, const std::string& key) override;
  bool ListValueNames(RootKey root, const std::string& key, std::vector<std::string>* names) override;
  RemoveResult DeleteValue(RootKey root, const std::string& key, const std::string& name) override;
  bool KeyIsEmpty(RootKey root, const std::string& key) override;
  RemoveResult DeleteKey(RootKey root, const std::string& key) override;

  // Puts a value of any type directly (a REG_EXPAND_SZ for a lookup test).
  void Put(RootKey root, const std::string& key, const std::string& name, uint32_t type,
           const std::string& data);
  void Remove(RootKey root, const std::string& key, const std::string& name);
  // Null when there is no such value.
  const StoredValue* Find(RootKey root, const std::string& key, const std::string& name) const;
  size_t KeyCount() const { return keys_.size(); }
  // Every stored key with its values (sorted by name), one line each, in
  // key order: for comparing the whole registry before and after.
  std::string Describe() const;

  // CreateKey fails for these key paths (any letter case) and for every key
  // below these roots.
  std::vector<std::string> failingKeys;
  std::vector<RootKey> failingRoots;
  // Every SetValue fails.
  bool failWrites = false;
  // DeleteValue and DeleteKey refuse access for these key paths (any case).
  std::vector<std::string> deniedKeys;

 private:
  friend class MemoryRegistryKey;
  using Values = std::vector<StoredValue>;
  static std::string KeyId(RootKey root, const std::string& key);
  bool HasSubKeys(const std::string& id) const;
  bool Denied(const std::string& key) const;
  std::map<std::string, Values> keys_;
};

}  // namespace platform
