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
unsigned char FoldCp1251(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  if (c >= 0xE0) return static_cast<unsigned char>(c - 0x20);
  if (c == 0xB8) return 0xA8;
  return c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCp1251(static_cast<unsigned char>(a[i])) != FoldCp1251(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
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

std::string Cp1251(const std::string& utf8) {
  std::string bytes;
  text::EncodeCp1251(utf8, &bytes);
  return bytes;
}

}  // namespace

void ProfileFile::Load(FileSystem& fs, const std::string& path) {
  lines_.clear();
  std::unique_ptr<File> file = fs.Open(path, OpenMode::kRead);
  if (!file) return;
  std::string bytes;
  char buffer[65536];
  uint32_t done = 0;
  while (file->Read(buffer, sizeof buffer, &done) && done > 0) bytes.append(buffer, done);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    size_t lineEnd = end;
    if (lineEnd > start && bytes[lineEnd - 1] == '\r') --lineEnd;
    lines_.push_back(bytes.substr(start, lineEnd - start));
    start = end + 1;
  }
}

void ProfileFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  const std::string sectionBytes = Cp1251(section);
  const std::string keyBytes = Cp1251(key);
  const std::string valueBytes = Cp1251(value);

  size_t at = 0;
  std::string_view name;
  while (at < lines_.size() && !(SectionName(lines_[at], &name) && SameName(name, sectionBytes))) ++at;
  if (at == lines_.size()) {
    lines_.push_back("[" + sectionBytes + "]");
    lines_.push_back(keyBytes + "=" + valueBytes);
    return;
  }

  // The section runs to the next section line; a new key goes behind its
  // last non-blank line, ahead of any blank lines that separate it from the
  // next section.
  size_t insertAt = at + 1;
  for (size_t i = at + 1; i < lines_.size(); ++i) {
    if (SectionName(lines_[i], &name)) break;
    if (KeyName(lines_[i], &name) && SameName(name, keyBytes)) {
      lines_[i] = std::string(name) + "=" + valueBytes;
      return;
    }
    if (!Trim(lines_[i]).empty()) insertAt = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), keyBytes + "=" + valueBytes);
}

std::string ProfileFile::Bytes() const {
  std::string bytes;
  for (const std::string& line : lines_) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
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
