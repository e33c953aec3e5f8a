#include "platform/ProfileFile.h"

#include <memory>

#include "platform/Text.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Upper case for a cp1251 byte: Latin letters, the Cyrillic А..я and Ё/ё.
char FoldCp1251(char byte) {
  const auto c = static_cast<unsigned char>(byte);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 0xE0) return static_cast<char>(c - 0x20);
  if (c == 0xB8) return static_cast<char>(0xA8);
  return byte;
}

// Appends `name` with its letters folded.
void AppendFolded(std::string* id, std::string_view name) {
  for (const char c : name) id->push_back(FoldCp1251(c));
}

std::string SectionId(std::string_view section) {
  std::string id;
  AppendFolded(&id, section);
  id.push_back('\1');
  return id;
}
[[gnu::noinline]] std::string KeyId(std::string_view section, std::string_view key) {
  std::string id;
  AppendFolded(&id, section);
  id.push_back('\0');
  AppendFolded(&id, key);
  return id;
}

// The section name of a "[name]" line; false for any other line.
bool SectionName(std::string_view line, std::string_view* name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  *name = Trim(line.substr(1, close - 1));
  return true;
}

// The key name of a "key=value" line; false for comments and other lines.
bool KeyName(std::string_view line, std::string_view* name) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return false;
  const size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return false;
  *name = Trim(trimmed.substr(0, equals));
  return true;
}

[[gnu::noinline]] std::string Cp1251(std::string_view utf8) {
  std::string bytes;
  text::EncodeCp1251(utf8, &bytes);
  return bytes;
}

uint32_t Hash(const std::string& id) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : id) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

}  // namespace

ProfileFile::Place* ProfileFile::Find(const std::string& id) {
  return const_cast<Place*>(static_cast<const ProfileFile*>(this)->Find(id));
}

const ProfileFile::Place* ProfileFile::Find(const std::string& id) const {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t slot = Hash(id) & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] < 0) return nullptr;
    const Place& place = places_[static_cast<size_t>(slots_[slot])];
    if (place.id == id) return &place;
  }
}

void ProfileFile::Add(std::string id, size_t line, size_t last) {
  places_.push_back(Place{std::move(id), line, last});
  // The table stays at most half full: when the new place would pass that,
  // it doubles and every place is entered anew; otherwise the new one is.
  size_t first = places_.size() - 1;
  if (places_.size() * 2 > slots_.size()) {
    slots_ = std::vector<int32_t>(slots_.empty() ? 64 : slots_.size() * 2, -1);
    first = 0;
  }
  const size_t mask = slots_.size() - 1;
  for (size_t i = first; i < places_.size(); ++i) {
    size_t slot = Hash(places_[i].id) & mask;
    while (slots_[slot] >= 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<int32_t>(i);
  }
}

void ProfileFile::InsertLine(size_t at, std::string line) {
  if (at < lines_.size()) {
    for (Place& place : places_) {
      if (place.line >= at) ++place.line;
      if (place.last >= at) ++place.last;
    }
  }
  // What vector::insert does, by the moves that the rest of the file uses
  // already: room at the end, the lines from `at` on one place down.
  lines_.push_back(std::string());
  for (size_t i = lines_.size() - 1; i > at; --i) lines_[i] = std::move(lines_[i - 1]);
  lines_[at] = std::move(line);
}

void ProfileFile::Load(FileSystem& fs, const std::string& path, std::string* bytesRead) {
  lines_.clear();
  places_.clear();
  slots_.clear();
  std::string bytes;
  if (bytesRead) bytesRead->clear();
  std::unique_ptr<File> file = fs.Open(path, OpenMode::kRead);
  if (!file) return;
  // Read straight into the string's room, a piece at a time.
  constexpr uint32_t kPieceSize = 65536;
  for (;;) {
    const size_t have = bytes.size();
    bytes.resize(have + kPieceSize);
    uint32_t done = 0;
    const bool read = file->Read(&bytes[have], kPieceSize, &done);
    bytes.resize(have + (read ? done : 0));
    if (!read || done == 0) break;
  }
  if (bytesRead) *bytesRead = bytes;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    size_t lineEnd = end;
    if (lineEnd > start && bytes[lineEnd - 1] == '\r') --lineEnd;
    lines_.push_back(bytes.substr(start, lineEnd - start));
    start = end + 1;
  }

  // Like the system's profile functions, only the first section of a name
  // and the first key of a name within it count.
  // The place of the section being read, by its index (Add may move the
  // places); none before the first section and in a shadowed one.
  constexpr size_t kNoSection = ~size_t{0};
  size_t section = kNoSection;
  std::string_view sectionName;  // within lines_, which stay as they are here
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    if (SectionName(lines_[i], &name)) {
      sectionName = name;
      std::string id = SectionId(sectionName);
      section = kNoSection;
      if (!Find(id)) {
        section = places_.size();  // Add appends
        Add(std::move(id), i, i);
      }
      continue;
    }
    if (section == kNoSection) continue;
    if (!Trim(lines_[i]).empty()) places_[section].last = i;
    if (KeyName(lines_[i], &name)) {
      std::string id = KeyId(sectionName, name);
      if (!Find(id)) Add(std::move(id), i, 0);
    }
  }
}

void ProfileFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string sectionBytes = Cp1251(section);
  // "key=value", the key as given.
  std::string entry = Cp1251(key);
  std::string keyId = KeyId(sectionBytes, entry);
  const size_t keyLength = entry.size();
  entry += '=';
  entry += Cp1251(value);
  if (Place* existing = Find(keyId)) {
    // The key keeps its spelling in the file. `name` points into the line
    // itself, which assign copes with.
    std::string& line = lines_[existing->line];
    std::string_view name;
    KeyName(line, &name);
    line.assign(name).append(entry, keyLength);
    return;
  }
  const std::string sectionId = SectionId(sectionBytes);
  Place* place = Find(sectionId);
  if (!place) {
    // A new section goes at the end of the file, its key right behind it.
    const size_t header = lines_.size();
    lines_.push_back(text::Join({"[", sectionBytes, "]"}));
    Add(sectionId, header, header);
    place = &places_.back();
  }
  // A new key goes behind the section's last non-blank line, ahead of any
  // blank lines that separate it from the next section. InsertLine keeps
  // the places where they are in memory.
  const size_t at = place->last + 1;
  InsertLine(at, std::move(entry));
  place->last = at;
  Add(std::move(keyId), at, 0);
}

std::string ProfileFile::Bytes() const {
  std::string bytes;
  for (const std::string& line : lines_) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

bool ProfileFile::Get(const std::string& section, const std::string& key, std::string* value) const {
  const Place* place = Find(KeyId(Cp1251(section), Cp1251(key)));
  if (!place) return false;
  std::string_view text = lines_[place->line];
  text = Trim(text.substr(text.find('=') + 1));
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  *value = text::DecodeCp1251(text);
  return true;
}

std::vector<std::string> ProfileFile::Sections() const {
  std::vector<std::string> names;
  for (const Place& place : places_) {
    std::string_view name;
    if (place.id.back() == '\1' && SectionName(lines_[place.line], &name)) names.push_back(text::DecodeCp1251(name));
  }
  return names;
}

std::vector<std::string> ProfileFile::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  const std::string sectionBytes = Cp1251(section);
  const Place* place = Find(SectionId(sectionBytes));
  if (!place) return keys;
  for (size_t i = place->line + 1; i < lines_.size(); ++i) {
    std::string_view name;
    if (SectionName(lines_[i], &name)) break;
    // Only the first key of a name counts.
    if (!KeyName(lines_[i], &name)) continue;
    const Place* key = Find(KeyId(sectionBytes, name));
    if (key && key->line == i) keys.push_back(text::DecodeCp1251(name));
  }
  return keys;
}

bool ProfileFile::Save(FileSystem& fs, const std::string& path) const {
  std::unique_ptr<File> file = fs.Open(path, OpenMode::kCreateAlways);
  if (!file) return false;
  const std::string bytes = Bytes();
  return file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool WriteProfileString(FileSystem& fs, const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value) {
  ProfileFile profile;
  profile.Load(fs, path);
  profile.Set(section, key, value);
  return profile.Save(fs, path);
}

}  // namespace platform
