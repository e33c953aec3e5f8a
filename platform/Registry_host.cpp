/*
 * Keeps a registry in a sorted map from an id string to that key's list of values. Lookups, writes
 * and deletions turn root and path into the same kind of id, so paths that differ in ASCII case
 * meet at one entry. CreateKey hands out a key object that writes back into this map, so the
 * registry must outlive it. The failure settings are checked before anything changes, so a refused
 * call leaves the map as it was.
 */
#include "platform/Registry_host.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

// Only the bytes A to Z change. Other letters of a UTF-8 text pass through, so "É" and "é" remain
// different names.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The result points into `values`; adding or erasing a value can make it invalid.
StoredValue* FindIn(std::vector<StoredValue>& values, const std::string& name) {
  const std::string wanted = AsciiLower(name);
  for (StoredValue& value : values) {
    if (AsciiLower(value.name) == wanted) return &value;
  }
  return nullptr;
}

// Writes a value of a key: replaces the one of that name (any case), which
// keeps the name it was first written with, or adds it at the end.
void StoreIn(std::vector<StoredValue>& values, const std::string& name, uint32_t type, std::string data) {
  StoredValue* value = FindIn(values, name);
  if (!value) {
    values.push_back(StoredValue{name, 0, {}});
    // Taken after push_back, which may move the elements.
    value = &values.back();
  }
  value->type = type;
  value->data = std::move(data);
}

}  // namespace

// Holds the key's id, not its values. Each write looks the id up again, so writing after the key
// was deleted enters it anew.
class MemoryRegistryKey : public RegistryKey {
 public:
  MemoryRegistryKey(MemoryRegistry* registry, std::string id) : registry_(registry), id_(std::move(id)) {}

  bool SetValue(const std::string& name, ValueType type, const void* data, uint32_t size) override {
    // Read at each call, so the flag also affects keys that are already open.
    if (registry_->failWrites) return false;
    StoreIn(registry_->keys_[id_], name, static_cast<uint32_t>(type),
            std::string(static_cast<const char*>(data), size));
    return true;
  }
  bool SetRawValue(const std::string& name, const RawValue& value) override {
    if (registry_->failWrites) return false;
    StoreIn(registry_->keys_[id_], name, value.type, value.data);
    return true;
  }

 private:
  MemoryRegistry* registry_;
  std::string id_;
};

std::string MemoryRegistry::KeyId(RootKey root, const std::string& key) {
  // The root's number keeps equal paths under different roots apart: kLocalMachine is 2, so
  // "Software\App" gives "2|software\app".
  return std::to_string(static_cast<int>(root)) + "|" + AsciiLower(key);
}

std::string MemoryRegistry::ReadString(RootKey root, std::string_view key, std::string_view name) {
  const StoredValue* value = Find(root, std::string(key), std::string(name));
  if (!value || value->type != static_cast<uint32_t>(ValueType::kString)) return std::string();
  return value->data;
}

std::unique_ptr<RegistryKey> MemoryRegistry::CreateKey(RootKey root, const std::string& key) {
  if (std::find(failingRoots.begin(), failingRoots.end(), root) != failingRoots.end()) return nullptr;
  for (const std::string& failing : failingKeys) {
    // Only the path is compared, so one entry refuses it under every root.
    if (AsciiLower(failing) == AsciiLower(key)) return nullptr;
  }
  const std::string id = KeyId(root, key);
  // Enters an empty value list for a new id and leaves the values of an existing one alone.
  // Without it, a key would exist only after its first write.
  keys_[id];
  return std::make_unique<MemoryRegistryKey>(this, id);
}

void MemoryRegistry::Put(RootKey root, const std::string& key, const std::string& name, uint32_t type,
                         const std::string& data) {
  StoreIn(keys_[KeyId(root, key)], name, type, data);
}

void MemoryRegistry::Remove(RootKey root, const std::string& key, const std::string& name) {
  auto found = keys_.find(KeyId(root, key));
  if (found == keys_.end()) return;
  std::vector<StoredValue>& values = found->second;
  const std::string wanted = AsciiLower(name);
  // The key stays stored even when its last value goes.
  values.erase(std::remove_if(values.begin(), values.end(),
                              [&](const StoredValue& v) { return AsciiLower(v.name) == wanted; }),
               values.end());
}

const StoredValue* MemoryRegistry::Find(RootKey root, const std::string& key, const std::string& name) const {
  auto found = keys_.find(KeyId(root, key));
  if (found == keys_.end()) return nullptr;
  return FindIn(const_cast<std::vector<StoredValue>&>(found->second), name);
}

bool MemoryRegistry::HasSubKeys(const std::string& id) const {
  // The backslash keeps "2|software\apple" from counting as a sub-key of "2|software\app". All ids
  // with this prefix stand together in the map, so checking the first one at or after it is
  // enough.
  const std::string below = id + "\\";
  const auto next = keys_.lower_bound(below);
  return next != keys_.end() && next->first.compare(0, below.size(), below) == 0;
}

bool MemoryRegistry::Denied(const std::string& key) const {
  for (const std::string& denied : deniedKeys) {
    if (AsciiLower(denied) == AsciiLower(key)) return true;
  }
  return false;
}

RemoveResult MemoryRegistry::DeleteValue(RootKey root, const std::string& key, const std::string& name) {
  // Checked ahead of Denied: a missing value under a denied key gives kMissing.
  if (!Find(root, key, name)) return RemoveResult::kMissing;
  if (Denied(key)) return RemoveResult::kDenied;
  Remove(root, key, name);
  return RemoveResult::kRemoved;
}

bool MemoryRegistry::KeyIsEmpty(RootKey root, const std::string& key) {
  const auto found = keys_.find(KeyId(root, key));
  return found != keys_.end() && found->second.empty() && !HasSubKeys(found->first);
}

RemoveResult MemoryRegistry::DeleteKey(RootKey root, const std::string& key) {
  const std::string id = KeyId(root, key);
  // Comes first because a path that exists only through keys below it has no entry; it must give
  // kFailed, not kMissing.
  if (HasSubKeys(id)) return RemoveResult::kFailed;
  const auto found = keys_.find(id);
  if (found == keys_.end()) return RemoveResult::kMissing;
  if (Denied(key)) return RemoveResult::kDenied;
  keys_.erase(found);
  return RemoveResult::kRemoved;
}

bool MemoryRegistry::ReadRawValue(RootKey root, const std::string& key, const std::string& name, RawValue* value) {
  const StoredValue* stored = Find(root, key, name);
  if (!stored) return false;
  *value = RawValue{stored->type, stored->data};
  return true;
}

bool MemoryRegistry::KeyExists(RootKey root, const std::string& key) {
  const std::string id = KeyId(root, key);
  return keys_.count(id) > 0 || HasSubKeys(id);
}

bool MemoryRegistry::ListValueNames(RootKey root, const std::string& key, std::vector<std::string>* names) {
  names->clear();
  const auto found = keys_.find(KeyId(root, key));
  // A path that exists only through its sub-keys succeeds with no names.
  if (found == keys_.end()) return HasSubKeys(KeyId(root, key));
  for (const StoredValue& value : found->second) names->push_back(value.name);
  return true;
}

std::string MemoryRegistry::Describe() const {
  std::string text;
  for (const auto& [id, values] : keys_) {
    text += id + "\n";
    std::vector<std::string> lines;
    for (const StoredValue& value : values) {
      // Lower-cased names and the sorting below make the text independent of the order of writes
      // and the case of names.
      lines.push_back("  " + AsciiLower(value.name) + " (" + std::to_string(value.type) + ") = " + value.data + "\n");
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines) text += line;
  }
  return text;
}

}  // namespace platform
