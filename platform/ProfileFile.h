#pragma once
// Profile files in the Windows INI syntax, written with the effect of
// WritePrivateProfileString: a missing file is created, an existing key of
// the section gets its value replaced in place, a new key is added at the end
// of its section, a new section at the end of the file. Lines end in CR LF and
// the bytes are code page 1251; section and key names compare without regard
// to letter case (Latin and Cyrillic), as Windows compares them. Portable
// code, so the file has the same bytes on Windows and in tests.
#include <string>
#include <string_view>
#include <vector>

#include "platform/File.h"

namespace platform {

class ProfileFile {
 public:
  // Reads the file; a missing or unreadable file gives an empty profile.
  // `bytes`, when given, receives the bytes read, to check the very bytes
  // that the profile was made from.
  void Load(FileSystem& fs, const std::string& path, std::string* bytes = nullptr);
  // Section, key and value are UTF-8 and stored in cp1251 (a character that
  // cp1251 lacks becomes '?').
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Writes the whole file anew; false when it cannot be written.
  bool Save(FileSystem& fs, const std::string& path) const;
  // The file's bytes as Save writes them.
  std::string Bytes() const;

  // Reading, by the rules of GetPrivateProfileString: only the first section
  // of a name and the first key of a name in it count; a value is trimmed
  // of blanks and of one pair of enclosing quotation marks. Names and values
  // are UTF-8 (decoded from cp1251).
  bool Get(const std::string& section, const std::string& key, std::string* value) const;
  // The sections in file order.
  std::vector<std::string> Sections() const;
  // The keys of a section in file order; none for a missing section.
  std::vector<std::string> Keys(const std::string& section) const;

 private:
  // Where a section or key stands. Every Set is a look-up here, not a scan
  // of the file, so writing one key per file of a large installation stays
  // linear.
  struct Place {
    std::string id;   // folded section name, then '\1' (the section) or '\0' and the folded key
    size_t line = 0;  // the "[section]" or "key=value" line
    size_t last = 0;  // sections only: the last non-blank line of the section
  };
  Place* Find(const std::string& id);
  const Place* Find(const std::string& id) const;
  void Add(std::string id, size_t line, size_t last);
  void InsertLine(size_t at, std::string line);

  std::vector<std::string> lines_;  // cp1251, without line ends
  std::vector<Place> places_;
  std::vector<int32_t> slots_;  // open-addressing hash table over places_; -1 is free
};

// One key written straight to the file: load, set, save.
bool WriteProfileString(FileSystem& fs, const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value);

}  // namespace platform
