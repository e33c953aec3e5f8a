/*
 * Reads and rewrites the resources of a Windows program held whole in a string, and converts icons
 * and version information between their stored bytes and plain structs. ReadHeaders checks the PE
 * headers and gives the offsets that the program-level functions work from. ReadResources walks
 * the resource tree into a flat list; WriteResources sorts such a list, lays it out as a new tree
 * in a section appended to the file, and redoes the checksum last, since that covers every other
 * change. The icon and version functions work on the data of single resources, so a caller reads
 * the list, replaces entries and writes it back.
 */
#include "tools/PeResources.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>

#include "platform/Text.h"

namespace packwriter::pe {
namespace {

// Little-endian, with no bounds check: the caller makes sure that `at + 1` lies inside. The step
// through uint8_t matters where char is signed, as a byte of 0x80 or more would otherwise spread
// its sign over the high bits.
uint16_t Get16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}
uint32_t Get32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(Get16(bytes, at)) | static_cast<uint32_t>(Get16(bytes, at + 2)) << 16;
}
void Put16(std::string* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = static_cast<char>(value & 0xFF);
  (*bytes)[at + 1] = static_cast<char>(value >> 8);
}
void Put32(std::string* bytes, size_t at, uint32_t value) {
  Put16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
  Put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}
void Append16(std::string* bytes, uint16_t value) {
  bytes->append(2, '\0');
  Put16(bytes, bytes->size() - 2, value);
}
void Append32(std::string* bytes, uint32_t value) {
  bytes->append(4, '\0');
  Put32(bytes, bytes->size() - 4, value);
}
// The outer remainder keeps an aligned string as it is: at alignment 4, 6 bytes get 4 - 2 = 2
// zeros, while 8 bytes give 4 - 0 = 4, which the remainder turns into none.
void PadTo(std::string* bytes, size_t alignment) {
  bytes->append((alignment - bytes->size() % alignment) % alignment, '\0');
}
// Rounds up to a multiple, 0x1201 at 0x200 to 0x1400. An alignment of 0 returns the value
// unchanged instead of dividing by zero.
uint32_t AlignUp(uint32_t value, uint32_t alignment) {
  return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// The headers of a PE file:
//   0x3C        offset of "PE\0\0"
//   pe + 4      file header: machine, section count (+2), optional header
//               size (+16)
//   pe + 24     optional header: magic 0x10B (PE32) or 0x20B (PE32+),
//               initialized data size (+8), section alignment (+32), file
//               alignment (+36), image size (+56), headers size (+60),
//               checksum (+64), directory count and directories (+92/+96 in
//               PE32, +108/+112 in PE32+; 8 bytes each: RVA, size)
//   then        section headers, 40 bytes each: name (8), virtual size (+8),
//               RVA (+12), raw size (+16), raw offset (+20), flags (+36)
struct Headers {
  // `pe`, `optional`, `directories` and `sectionTable` are offsets in the file, the rest are
  // values as the file states them. This is a snapshot: WriteResources changes the file without
  // updating it, and relies on `sectionCount` staying the old count.
  size_t pe = 0;
  size_t optional = 0;
  size_t directories = 0;
  uint32_t directoryCount = 0;
  size_t sectionTable = 0;
  uint16_t sectionCount = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t headersSize = 0;
};

// Indexes into the directory table. A program may have a shorter table, so an entry is read only
// after `directoryCount` is found to be greater than its index.
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kSecurityDirectory = 4;
constexpr size_t kSectionHeaderSize = 40;

bool ReadHeaders(const std::string& file, Headers* headers) {
  if (file.size() < 0x40 || file.compare(0, 2, "MZ") != 0) return false;
  const uint32_t pe = Get32(file, 0x3C);
  if (pe > file.size() || file.size() - pe < 24 + 96 || file.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    return false;
  }
  headers->pe = pe;
  headers->optional = pe + 24;
  const uint16_t magic = Get16(file, headers->optional);
  if (magic != 0x10B && magic != 0x20B) return false;
  // In PE32+ the four stack and heap sizes take 8 bytes instead of 4, which moves the count 16
  // bytes on. The fields read at +32, +36 and +60 lie before them and have the same place in both
  // formats.
  const size_t countAt = headers->optional + (magic == 0x10B ? 92 : 108);
  headers->directories = countAt + 4;
  headers->directoryCount = Get32(file, countAt);
  headers->sectionCount = Get16(file, pe + 6);
  // The section table follows the optional header by that header's stated size, not by the number
  // of directories.
  headers->sectionTable = headers->optional + Get16(file, pe + 20);
  headers->sectionAlignment = Get32(file, headers->optional + 32);
  headers->fileAlignment = Get32(file, headers->optional + 36);
  headers->headersSize = Get32(file, headers->optional + 60);
  // SectionAt and the readers of directory entries index these tables without further checks, so
  // both must lie inside the file here. The count is capped at 16 before it is multiplied, and the
  // section count is compared by division, so neither test can overflow.
  if (headers->directoryCount > 16 || headers->directories + 8 * headers->directoryCount > file.size() ||
      headers->sectionTable > file.size() ||
      (file.size() - headers->sectionTable) / kSectionHeaderSize < headers->sectionCount) {
    return false;
  }
  return true;
}

struct Section {
  uint32_t rva, virtualSize, rawOffset, rawSize;
};
// `index` must be below `sectionCount`. The values are read in the order of Section's fields,
// which is not their order in the header.
Section SectionAt(const std::string& file, const Headers& headers, int index) {
  const size_t at = headers.sectionTable + kSectionHeaderSize * static_cast<size_t>(index);
  return {Get32(file, at + 12), Get32(file, at + 8), Get32(file, at + 20), Get32(file, at + 16)};
}

// The file offset of `rva` and the bytes that the section holds from there.
bool FileOffsetOf(const std::string& file, const Headers& headers, uint32_t rva, size_t* offset, size_t* left) {
  // Finds the section whose bytes in the file cover `rva`. With a section at RVA 0x3000 and raw
  // offset 0x800, RVA 0x3010 gives offset 0x810.
  for (int i = 0; i < headers.sectionCount; ++i) {
    const Section section = SectionAt(file, headers, i);
    // The raw size is rounded up to the file alignment, so bytes past the virtual size are
    // padding; in the other direction, memory past the raw size is zero-filled and has no place in
    // the file. The smaller size is what counts, and a virtual size of 0 leaves the raw size to
    // decide.
    const uint32_t inFile = section.virtualSize != 0 ? std::min(section.rawSize, section.virtualSize) : section.rawSize;
    // The first comparison has to come first: the subtraction is unsigned and would wrap for an
    // RVA below the section.
    if (rva >= section.rva && rva - section.rva < inFile) {
      const uint32_t into = rva - section.rva;
      if (section.rawOffset > file.size() || into > file.size() - section.rawOffset) return false;
      *offset = section.rawOffset + into;
      *left = std::min<size_t>(inFile - into, file.size() - *offset);
      return true;
    }
  }
  return false;
}

// The resource tree, three levels of directories (type, name, language):
//   directory   characteristics, time stamp (4 each), version (2 + 2),
//               named entry count, numbered entry count (2 each), then the
//               entries, the named ones first, each sorted
//   entry       name: a number, or with the high bit the offset of a name
//               (length in UTF-16 units, 2 bytes, then the units); target:
//               with the high bit the offset of a directory, else the offset
//               of a data entry
//   data entry  RVA of the bytes, size, code page, reserved (4 each)
// Offsets count from the start of the tree, RVAs from the image base.
class TreeReader {
 public:
  // Keeps references to `file` and `headers`, so both must outlive the reader. `start` and `size`
  // must describe a range inside the file, since the offsets are checked against `size` alone.
  TreeReader(const std::string& file, const Headers& headers, size_t start, size_t size)
      : file_(file), headers_(headers), start_(start), size_(size) {}

  bool Read(std::vector<Resource>* out) { return Directory(0, 0, Resource(), out); }

 private:
  // Reads one directory and recurses into its entries. `path` is passed by value and collects the
  // keys on the way down: each level overwrites its own part, and the last one hands the finished
  // key to Data.
  bool Directory(uint32_t offset, int level, Resource path, std::vector<Resource>* out) {
    // `offset > size_` is tested before the subtraction, which would wrap otherwise; Name and Data
    // do the same. The count of visited directories runs over the whole tree, so entries that
    // share a directory use it up each time.
    if (offset > size_ || size_ - offset < 16 || ++visited_ > kMostDirectories) return false;
    const size_t at = start_ + offset;
    const uint32_t count = static_cast<uint32_t>(Get16(file_, at + 12)) + Get16(file_, at + 14);
    if ((size_ - offset - 16) / 8 < count) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t entry = at + 16 + 8 * i;
      const uint32_t name = Get32(file_, entry);
      const uint32_t target = Get32(file_, entry + 4);
      ResourceKey key;
      if (name & 0x80000000u) {
        if (!Name(name & 0x7FFFFFFFu, &key.text)) return false;
      } else {
        // A numbered key keeps the low 16 bits of the field.
        key.id = static_cast<uint16_t>(name);
      }
      if (level == 0) path.type = key;
      if (level == 1) path.name = key;
      if (level == 2) path.language = key.id;
      const bool isDirectory = (target & 0x80000000u) != 0;
      // Levels 0 and 1 must lead to directories and level 2 to data. This ends the recursion after
      // three levels even when an entry points back at its own directory.
      if (isDirectory != (level < 2)) return false;
      if (isDirectory) {
        if (!Directory(target & 0x7FFFFFFFu, level + 1, path, out)) return false;
      } else if (!Data(target, path, out)) {
        return false;
      }
    }
    return true;
  }
  bool Name(uint32_t offset, std::u16string* text) {
    if (offset > size_ || size_ - offset < 2) return false;
    const uint16_t length = Get16(file_, start_ + offset);
    // An empty name is refused because an empty `text` is what marks a key as numbered: it would
    // turn into number 0.
    if ((size_ - offset - 2) / 2 < length || length == 0) return false;
    for (uint16_t i = 0; i < length; ++i) *text += static_cast<char16_t>(Get16(file_, start_ + offset + 2 + 2 * i));
    return true;
  }
  bool Data(uint32_t offset, Resource resource, std::vector<Resource>* out) {
    if (offset > size_ || size_ - offset < 16) return false;
    const size_t at = start_ + offset;
    const uint32_t rva = Get32(file_, at), length = Get32(file_, at + 4);
    size_t dataAt = 0, left = 0;
    // An entry of length 0 has no bytes to find, so its RVA is not looked up and may be anything.
    // Other data must lie within one section from start to end.
    if (length > 0 && (!FileOffsetOf(file_, headers_, rva, &dataAt, &left) || left < length)) return false;
    // A forged tree can point many entries at the same directories and
    // bytes: what a program's resources cannot exceed is read, no more.
    bytes_ += length;
    if (out->size() >= kMostResources || bytes_ > file_.size()) return false;
    resource.codePage = Get32(file_, at + 8);
    resource.data = length > 0 ? file_.substr(dataAt, length) : std::string();
    out->push_back(std::move(resource));
    return true;
  }

  static constexpr int kMostDirectories = 65536;
  static constexpr size_t kMostResources = 65536;
  const std::string& file_;
  const Headers& headers_;
  size_t start_, size_;
  int visited_ = 0;
  // The sum of the lengths of all data read so far; 64 bits, so that adding 32-bit lengths does
  // not wrap past the limit that Data sets.
  uint64_t bytes_ = 0;
};

// Windows looks names up in upper case; they are sorted as it compares them.
bool KeyLess(const ResourceKey& a, const ResourceKey& b) {
  // Named keys come before numbered ones, the order that the tree's directories need.
  if (a.text.empty() != b.text.empty()) return !a.text.empty();
  if (a.text.empty()) return a.id < b.id;
  // Folds the letters a to z and nothing else; other characters compare by their UTF-16 value.
  const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  return std::lexicographical_compare(a.text.begin(), a.text.end(), b.text.begin(), b.text.end(),
                                      [&](char16_t x, char16_t y) { return upper(x) < upper(y); });
}

// The tree of `resources` for a section at `rva` (see TreeReader's map):
// the directories, then the data entries, the names and the bytes.
std::string BuildTree(std::vector<Resource> resources, uint32_t rva) {
  // The passes below open a new directory whenever a key differs from its predecessor's, so
  // resources of one type and name must be neighbours. Entries equal in type, name and language
  // keep the order they came in.
  std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    if (!(a.type == b.type)) return KeyLess(a.type, b.type);
    if (!(a.name == b.name)) return KeyLess(a.name, b.name);
    return a.language < b.language;
  });
  // The directories in the order they are laid out: the root, the types'
  // directories, the names' directories.
  struct Directory {
    // `keys[k]` belongs to `children[k]`: both are filled together.
    std::vector<ResourceKey> keys;
    std::vector<size_t> children;  // directories, or resources at the last level
  };
  // Two passes, so that all types' directories stand before the first name's directory. With two
  // types that hold three names in all, the root is 0, the types 1 and 2, the names 3 to 5. A
  // child's index is the vector's size just before it is added.
  std::vector<Directory> directories(1);
  std::vector<size_t> typeDirectories;
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    if (i == 0 || !(r.type == resources[i - 1].type)) {
      directories[0].keys.push_back(r.type);
      directories[0].children.push_back(directories.size());
      typeDirectories.push_back(directories.size());
      directories.emplace_back();
    }
  }
  size_t typeIndex = 0;
  std::vector<std::pair<size_t, size_t>> nameDirectories;  // (directory, parent)
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    if (i > 0 && !(r.type == resources[i - 1].type)) ++typeIndex;
    if (i == 0 || !(r.type == resources[i - 1].type) || !(r.name == resources[i - 1].name)) {
      // The reference is used up before emplace_back, which may move the elements and leave it
      // dangling.
      Directory& parent = directories[typeDirectories[typeIndex]];
      parent.keys.push_back(r.name);
      parent.children.push_back(directories.size());
      directories.emplace_back();
    }
    // The last directory is the current name's, because the sort keeps a name's resources
    // together.
    directories.back().keys.push_back(ResourceKey{r.language, {}});
    directories.back().children.push_back(i);
  }

  // Entries point forward to things not yet written, so every offset is worked out before any byte
  // is. One resource with numbered keys needs three directories of 16 + 8 = 24 bytes, so its data
  // entry is at 72 and its bytes start at 72 + 16 = 88.
  std::vector<uint32_t> directoryAt(directories.size());
  uint32_t offset = 0;
  for (size_t i = 0; i < directories.size(); ++i) {
    directoryAt[i] = offset;
    offset += 16 + 8 * static_cast<uint32_t>(directories[i].keys.size());
  }
  const uint32_t dataEntriesAt = offset;
  offset += 16 * static_cast<uint32_t>(resources.size());
  // A name used in several directories is stored once, and all its entries point at that copy.
  std::map<std::u16string, uint32_t> nameAt;
  std::string names;
  for (const Directory& directory : directories) {
    for (const ResourceKey& key : directory.keys) {
      if (key.text.empty() || nameAt.count(key.text)) continue;
      nameAt[key.text] = offset + static_cast<uint32_t>(names.size());
      Append16(&names, static_cast<uint16_t>(key.text.size()));
      for (char16_t c : key.text) Append16(&names, static_cast<uint16_t>(c));
    }
  }
  offset += static_cast<uint32_t>(names.size());
  offset = AlignUp(offset, 8);
  std::vector<uint32_t> bytesAt(resources.size());
  for (size_t i = 0; i < resources.size(); ++i) {
    // Each resource's bytes start at a multiple of 8: 5 bytes at 88 put the next ones at 96.
    bytesAt[i] = offset;
    offset = AlignUp(offset + static_cast<uint32_t>(resources[i].data.size()), 8);
  }

  std::string tree;
  // A directory whose children are resources: the ones whose keys are languages.
  std::vector<bool> holdsResources(directories.size(), false);
  // By the order of layout, the root and the types' directories come first and every later one is
  // a name's directory.
  for (size_t i = 1 + typeDirectories.size(); i < directories.size(); ++i) holdsResources[i] = true;
  for (size_t i = 0; i < directories.size(); ++i) {
    const Directory& directory = directories[i];
    uint16_t named = 0;
    // The header states the two counts apart, and readers take the first `named` entries as the
    // named ones; the sort has put them there.
    for (const ResourceKey& key : directory.keys) named += key.text.empty() ? 0 : 1;
    Append32(&tree, 0);
    Append32(&tree, 0);
    Append32(&tree, 0);
    Append16(&tree, named);
    Append16(&tree, static_cast<uint16_t>(directory.keys.size() - named));
    for (size_t k = 0; k < directory.keys.size(); ++k) {
      const ResourceKey& key = directory.keys[k];
      Append32(&tree, key.text.empty() ? key.id : (nameAt[key.text] | 0x80000000u));
      const size_t child = directory.children[k];
      // In a name's directory the child is the index of a resource and leads to its 16-byte data
      // entry. Elsewhere it is the index of a directory, whose offset is marked with the high bit.
      Append32(&tree, holdsResources[i] ? dataEntriesAt + 16 * static_cast<uint32_t>(child)
                                        : (directoryAt[child] | 0x80000000u));
    }
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    // The one address here that counts from the image base and not from the start of the tree: a
    // tree built for one `rva` does not work at another.
    Append32(&tree, rva + bytesAt[i]);
    Append32(&tree, static_cast<uint32_t>(resources[i].data.size()));
    Append32(&tree, resources[i].codePage);
    Append32(&tree, 0);
  }
  // The parts must be written in the order and sizes that the offsets above were worked out with:
  // directories, data entries, names, bytes.
  tree += names;
  for (size_t i = 0; i < resources.size(); ++i) {
    // Fills the gap up to the offset promised in the data entry with zeros, both behind the names
    // and between resources.
    tree.resize(bytesAt[i], '\0');
    tree += resources[i].data;
  }
  PadTo(&tree, 8);
  return tree;
}

}  // namespace

// A program without resources is no error: the list is empty and the result true. After a failure
// the list may hold the resources read before the damaged place.
bool ReadResources(const std::string& file, std::vector<Resource>* resources, std::string* error) {
  resources->clear();
  Headers headers;
  if (!ReadHeaders(file, &headers)) {
    *error = "not a Windows program (no PE header)";
    return false;
  }
  if (headers.directoryCount <= kResourceDirectory) return true;
  const uint32_t rva = Get32(file, headers.directories + 8 * kResourceDirectory);
  const uint32_t size = Get32(file, headers.directories + 8 * kResourceDirectory + 4);
  if (rva == 0 || size == 0) return true;
  size_t start = 0, left = 0;
  if (!FileOffsetOf(file, headers, rva, &start, &left) || left < 16) {
    *error = "the resource directory lies outside the program's sections";
    return false;
  }
  // The data the tree points to may lie beyond its stated size; the tree
  // itself stays within its section.
  TreeReader reader(file, headers, start, left);
  if (!reader.Read(resources)) {
    *error = "the resource tree is damaged";
    return false;
  }
  return true;
}

// Appends the new tree as a section of its own and points the resource directory at it; the old
// section's bytes stay where they are, so no other section moves. The checks that set *error come
// before the first change to the file.
bool WriteResources(std::string* file, const std::vector<Resource>& resources, std::string* error) {
  Headers headers;
  if (!ReadHeaders(*file, &headers) || headers.directoryCount <= kResourceDirectory || headers.sectionCount == 0 ||
      headers.fileAlignment == 0 || headers.sectionAlignment == 0) {
    *error = "not a Windows program with a resource directory";
    return false;
  }
  // The ends of the last section in the file and in memory. A section at RVA 0x5000 with virtual
  // size 0x1234 and alignment 0x1000 takes up 0x2000, so the new one would start at 0x7000.
  uint32_t rawEnd = 0, virtualEnd = 0;
  for (int i = 0; i < headers.sectionCount; ++i) {
    const Section section = SectionAt(*file, headers, i);
    rawEnd = std::max(rawEnd, section.rawOffset + section.rawSize);
    // Sections follow one another in memory without a gap.
    virtualEnd = std::max(virtualEnd, section.rva + AlignUp(section.virtualSize != 0 ? section.virtualSize
                                                                                      : section.rawSize,
                                                             headers.sectionAlignment));
  }
  if (file->size() != AlignUp(rawEnd, headers.fileAlignment)) {
    *error = "the program has bytes behind its last section (a package or a signature): only a bare program "
             "takes new resources";
    return false;
  }
  // The new section header goes behind the last one, into the padding of
  // the headers, which must be free.
  const size_t newHeader = headers.sectionTable + kSectionHeaderSize * headers.sectionCount;
  // The section table may grow up to the stated size of the headers or the first section's bytes,
  // whichever comes first. Sections without bytes in the file are passed over, as their raw
  // offset, often 0, says nothing about the room.
  uint32_t firstRaw = headers.headersSize;
  for (int i = 0; i < headers.sectionCount; ++i) {
    const Section section = SectionAt(*file, headers, i);
    if (section.rawSize > 0) firstRaw = std::min(firstRaw, section.rawOffset);
  }
  // The search starts at the new header's place, and the first byte that is not zero must lie
  // behind its 40 bytes. If there is none, npos is greater than any offset and passes too.
  if (newHeader + kSectionHeaderSize > firstRaw ||
      file->find_first_not_of('\0', newHeader) < newHeader + kSectionHeaderSize) {
    *error = "the program's headers have no room for another section";
    return false;
  }
  const uint32_t rva = virtualEnd;
  const std::string tree = BuildTree(resources, rva);
  // Already a multiple of the file alignment, because the size was compared with the rounded end
  // of the last section above.
  const uint32_t rawOffset = static_cast<uint32_t>(file->size());
  const uint32_t rawSize = AlignUp(static_cast<uint32_t>(tree.size()), headers.fileAlignment);

  std::string header(kSectionHeaderSize, '\0');
  header.replace(0, 5, ".rsrc");
  // The virtual size is the tree's exact length, the raw size the length padded to the file
  // alignment.
  Put32(&header, 8, static_cast<uint32_t>(tree.size()));
  Put32(&header, 12, rva);
  Put32(&header, 16, rawSize);
  Put32(&header, 20, rawOffset);
  Put32(&header, 36, 0x40000040u);  // initialized data, readable
  // Replaces 40 zero bytes with 40 others, so nothing behind them moves.
  file->replace(newHeader, kSectionHeaderSize, header);
  // The old resource section keeps the writable variables: named for them.
  const uint32_t oldRva = Get32(*file, headers.directories + 8 * kResourceDirectory);
  // Runs over the old count of sections, so the header just written, also named .rsrc, is not
  // renamed. `oldRva` has to be read before the directory entry is overwritten below.
  for (int i = 0; i < headers.sectionCount; ++i) {
    const size_t at = headers.sectionTable + kSectionHeaderSize * static_cast<size_t>(i);
    const Section section = SectionAt(*file, headers, i);
    if (oldRva != 0 && oldRva >= section.rva && oldRva - section.rva < section.virtualSize &&
        file->compare(at, 8, std::string(".rsrc\0\0\0", 8)) == 0) {
      file->replace(at, 8, std::string(".data\0\0\0", 8));
    }
  }
  Put16(file, headers.pe + 6, static_cast<uint16_t>(headers.sectionCount + 1));
  Put32(file, headers.optional + 8, Get32(*file, headers.optional + 8) + rawSize);
  // The image now ends with the new section, rounded up to the section alignment.
  Put32(file, headers.optional + 56, AlignUp(rva + static_cast<uint32_t>(tree.size()), headers.sectionAlignment));
  Put32(file, headers.directories + 8 * kResourceDirectory, rva);
  Put32(file, headers.directories + 8 * kResourceDirectory + 4, static_cast<uint32_t>(tree.size()));
  *file += tree;
  // Fills the section up to the raw size its header states, which also keeps the file's size
  // aligned for a later call.
  file->append(rawSize - tree.size(), '\0');
  return UpdateChecksum(file);
}

// ReadHeaders looks at the headers alone, so the start of a file is enough if it holds them whole.
// 0 means no PE headers; a real offset is at least 24 + 64 = 88.
uint64_t ChecksumOffset(const std::string& headers) {
  Headers parsed;
  return ReadHeaders(headers, &parsed) ? parsed.optional + 64 : 0;
}

// Adds up the file as little-endian 16-bit words, carrying what overflows back into the sum. The
// data may come in pieces of any length, in file order: `position_` runs on between calls and
// `low_` keeps the first byte of a word that a piece cuts in two. A `field_` of 0 means that no
// bytes are skipped.
void Checksum::Add(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i, ++position_) {
    // The field itself counts as zero.
    const uint8_t byte = field_ != 0 && position_ >= field_ && position_ < field_ + 4 ? 0 : static_cast<uint8_t>(data[i]);
    if (position_ % 2 == 0) {
      low_ = byte;
      continue;
    }
    sum_ += static_cast<uint32_t>(low_) | static_cast<uint32_t>(byte) << 8;
    // Folds the carry back in: 0xFFFF + 0x0002 = 0x10001 becomes 0x0002.
    sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
  }
}

// Changes no state. The last byte of a file of odd length counts as a word with a zero high byte;
// its carry is folded in as in Add, and the file's length, with the checksum field included, is
// added at the end.
uint32_t Checksum::Finish() const {
  uint64_t sum = sum_;
  if (position_ % 2 == 1) sum += low_;
  sum = (sum & 0xFFFF) + (sum >> 16);
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + position_);
}

uint32_t ComputeChecksum(const std::string& file) {
  Checksum checksum(ChecksumOffset(file));
  checksum.Add(file.data(), file.size());
  return checksum.Finish();
}

bool StoredChecksum(const std::string& file, uint32_t* checksum) {
  const uint64_t at = ChecksumOffset(file);
  if (at == 0) return false;
  *checksum = Get32(file, at);
  return true;
}

// The old value need not be cleared first, as Add counts the field as zero. Any later change to
// the file makes the stored value stale, so this comes last.
bool UpdateChecksum(std::string* file) {
  const uint64_t at = ChecksumOffset(*file);
  if (at == 0) return false;
  Put32(file, at, ComputeChecksum(*file));
  return true;
}

// A program with no such entry gives true with offset and size 0; false means no PE headers.
// Unlike the other directories, this one states an offset in the file and not an RVA, so it is not
// translated through the sections.
bool SecurityDirectory(const std::string& file, uint32_t* offset, uint32_t* size) {
  Headers headers;
  if (!ReadHeaders(file, &headers)) return false;
  *offset = *size = 0;
  if (headers.directoryCount <= kSecurityDirectory) return true;
  *offset = Get32(file, headers.directories + 8 * kSecurityDirectory);
  *size = Get32(file, headers.directories + 8 * kSecurityDirectory + 4);
  return true;
}

// ---- Icons

// An .ico file:
//   0   reserved 0, type 1 (2 bytes each), image count (2)
//   6   per image, 16 bytes: width, height, colours (1 byte each, 0 for 256
//       or "many"), reserved (1), planes, bits per pixel (2 each), byte
//       count (4), offset of the image in the file (4)
// An image is a PNG file, or a BMP's info header (40 bytes: planes at 12,
// bits per pixel at 14) with its pixels and mask.
// The group resource has the same header and 14-byte entries: the first 12
// bytes as in the file, then the image resource's number (2).
bool ReadIcoFile(const std::string& bytes, std::vector<IconImage>* images, std::string* problem) {
  // After a failure `images` may hold the images before the bad one.
  images->clear();
  if (bytes.size() < 6 || Get16(bytes, 0) != 0 || Get16(bytes, 2) != 1) {
    *problem = "not an icon file (.ico)";
    return false;
  }
  const uint16_t count = Get16(bytes, 4);
  if (count == 0 || (bytes.size() - 6) / 16 < count) {
    *problem = count == 0 ? "the icon file holds no image" : "the icon file's directory is cut short";
    return false;
  }
  static const std::string kPng("\x89PNG\r\n\x1a\n", 8);
  for (uint16_t i = 0; i < count; ++i) {
    const size_t entry = 6 + 16 * static_cast<size_t>(i);
    IconImage image;
    image.width = static_cast<uint8_t>(bytes[entry]);
    image.height = static_cast<uint8_t>(bytes[entry + 1]);
    image.colors = static_cast<uint8_t>(bytes[entry + 2]);
    image.planes = Get16(bytes, entry + 4);
    image.bitCount = Get16(bytes, entry + 6);
    const uint32_t size = Get32(bytes, entry + 8), offset = Get32(bytes, entry + 12);
    const std::string which = "image " + std::to_string(i + 1) + " of the icon file";
    // 40 bytes is the length of a bitmap's info header, so the reads at 0 and 14 below stay inside
    // the image.
    if (offset > bytes.size() || size > bytes.size() - offset || size < 40) {
      *problem = which + " lies outside the file";
      return false;
    }
    image.data = bytes.substr(offset, size);
    const bool png = image.data.compare(0, kPng.size(), kPng) == 0;
    // A bitmap's info header starts with its own length, 40.
    if (!png && Get32(image.data, 0) != 40) {
      *problem = which + " is neither PNG nor a bitmap";
      return false;
    }
    // The system picks an image by its directory's colour depth: a file
    // that leaves it 0 gets the image's own.
    if (image.planes == 0) image.planes = 1;
    // A PNG's own depth is not read: it counts as 32 bits.
    if (image.bitCount == 0) image.bitCount = png ? 32 : Get16(image.data, 14);
    images->push_back(std::move(image));
  }
  return true;
}

std::vector<Resource> IconResources(const std::vector<IconImage>& images, const ResourceKey& group,
                                    uint16_t language, uint16_t firstId) {
  // Gives one resource per image and the group last, which refers to the images by number:
  // `firstId` 10 and three images give 10, 11 and 12. The caller picks `firstId` so that these
  // numbers are free among the program's icons and stay within 16 bits.
  std::vector<Resource> out;
  std::string directory;
  Append16(&directory, 0);
  Append16(&directory, 1);
  Append16(&directory, static_cast<uint16_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    const uint16_t id = static_cast<uint16_t>(firstId + i);
    directory += static_cast<char>(image.width);
    directory += static_cast<char>(image.height);
    directory += static_cast<char>(image.colors);
    directory += '\0';
    Append16(&directory, image.planes);
    Append16(&directory, image.bitCount);
    Append32(&directory, static_cast<uint32_t>(image.data.size()));
    // The number stands where the .ico file has a 4-byte offset, which makes the entry 14 bytes
    // long instead of 16.
    Append16(&directory, id);
    out.push_back(Resource{{kIconType, {}}, {id, {}}, language, 0, image.data});
  }
  out.push_back(Resource{{kIconGroupType, {}}, group, language, 0, directory});
  return out;
}

// The way back from IconResources, for the first group in the order of the list. Images are
// matched by type and number, not by language, and the length comes from the image's resource, not
// from the group's entry. One missing image fails the whole icon.
bool FirstIcon(const std::vector<Resource>& resources, std::vector<IconImage>* images) {
  images->clear();
  const auto group = std::find_if(resources.begin(), resources.end(),
                                  [](const Resource& r) { return r.type.Is(kIconGroupType); });
  if (group == resources.end()) return false;
  const std::string& bytes = group->data;
  if (bytes.size() < 6 || (bytes.size() - 6) / 14 < Get16(bytes, 4)) return false;
  for (uint16_t i = 0; i < Get16(bytes, 4); ++i) {
    const size_t entry = 6 + 14 * static_cast<size_t>(i);
    const uint16_t id = Get16(bytes, entry + 12);
    const auto image = std::find_if(resources.begin(), resources.end(), [&](const Resource& r) {
      return r.type.Is(kIconType) && r.name.Is(id);
    });
    if (image == resources.end()) return false;
    images->push_back(IconImage{static_cast<uint8_t>(bytes[entry]), static_cast<uint8_t>(bytes[entry + 1]),
                                static_cast<uint8_t>(bytes[entry + 2]), Get16(bytes, entry + 4),
                                Get16(bytes, entry + 6), image->data});
  }
  return true;
}

// ---- Version information

namespace {

// A block of the version resource:
//   0   length of the block with its children (2), length of the value (2:
//       bytes for binary, UTF-16 units for text), type (2: 0 binary, 1 text)
//   6   key, UTF-16 with its terminating zero, padded to 4 bytes
//       value, padded to 4 bytes; then the children, each starting at 4
// `children` are whole blocks; each is padded to 4 bytes before the next.
std::string Block(const std::u16string& key, const std::string& value, uint16_t valueLength, bool text,
                  const std::vector<std::string>& children) {
  // The three header fields are filled in at the end, when the length is known. Key "Translation"
  // with a 4-byte value: 6 + 24 = 30 bytes, padded to 32, plus 4 gives a length of 36. Padding
  // behind the block is not counted; the parent adds it before the next child, which also keeps
  // each child's own alignment right.
  std::string block(6, '\0');
  for (char16_t c : key) Append16(&block, static_cast<uint16_t>(c));
  Append16(&block, 0);
  PadTo(&block, 4);
  block += value;
  for (const std::string& child : children) {
    PadTo(&block, 4);
    block += child;
  }
  // The field has 16 bits, so a block with all its children must stay below 64 KiB.
  Put16(&block, 0, static_cast<uint16_t>(block.size()));
  Put16(&block, 2, valueLength);
  Put16(&block, 4, text ? 1 : 0);
  return block;
}

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
// The language and code page in hexadecimal digits; they must agree with the Translation value in
// VersionResource, where 0x04B0 is written as 1200.
const std::u16string kStringTable = u"041904B0";  // Russian, Unicode

// `value` holds the raw bytes, for text the UTF-16 units with their terminating zero if it was
// counted. `valueLength` is as stored, in units for text.
struct ParsedBlock {
  std::u16string key;
  std::string value;
  uint16_t valueLength = 0;
  std::vector<ParsedBlock> children;
};

// Reads the block at `at` and, through itself, its children. Strings sit at depth 3, below the
// root, StringFileInfo and the table, so the depth limit leaves room for them and stops deeper
// nesting.
bool ParseBlock(const std::string& bytes, size_t at, size_t end, ParsedBlock* block, int depth) {
  if (depth > 4 || at > end || end - at < 6) return false;
  const uint16_t length = Get16(bytes, at);
  if (length < 6 || length > end - at) return false;
  // From here on `end` is the block's own end, so neither its value nor its children can reach
  // into what follows.
  end = at + length;
  block->valueLength = Get16(bytes, at + 2);
  const bool text = Get16(bytes, at + 4) == 1;
  size_t pos = at + 6;
  while (true) {
    if (end - pos < 2) return false;
    const uint16_t c = Get16(bytes, pos);
    pos += 2;
    if (c == 0) break;
    block->key += static_cast<char16_t>(c);
  }
  // Rounds up counting from the block's start: 30 bytes give 33 / 4 * 4 = 32.
  pos = at + (pos - at + 3) / 4 * 4;
  const size_t valueBytes = text ? 2u * block->valueLength : block->valueLength;
  // A block without a value may end right behind its key, before the padding; that is a complete
  // block. A value that does not fit is damage.
  if (pos > end || valueBytes > end - pos) return valueBytes == 0;
  block->value = bytes.substr(pos, valueBytes);
  pos = at + (pos + valueBytes - at + 3) / 4 * 4;
  while (pos < end) {
    ParsedBlock child;
    if (!ParseBlock(bytes, pos, end, &child, depth + 1)) return false;
    // The child has been parsed by now, so its length is at least 6 and each round moves forward.
    // The last child may lack its padding: `pos` then passes `end` and the loop stops.
    pos = at + (pos + Get16(bytes, pos) - at + 3) / 4 * 4;
    block->children.push_back(std::move(child));
  }
  return true;
}

std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) Append16(&bytes, static_cast<uint16_t>(c));
  return bytes;
}

}  // namespace

// Builds the root block with the fixed part, one table of strings and the translation that names
// the table's language. The blocks are put together from the inside out, as each needs its
// children whole.
std::string VersionResource(const VersionInfo& info) {
  std::string fixed;
  const uint32_t high = static_cast<uint32_t>(info.fixed[0]) << 16 | info.fixed[1];
  const uint32_t low = static_cast<uint32_t>(info.fixed[2]) << 16 | info.fixed[3];
  // 13 values of 4 bytes make the 52 bytes that ReadVersionResource asks for.
  for (uint32_t value : {kFixedSignature, 0x00010000u, high, low, high, low, 0x3Fu, 0u,
                         0x00040004u /* Windows NT */, 1u /* a program */, 0u, 0u, 0u}) {
    Append32(&fixed, value);
  }
  std::vector<std::string> strings;
  for (const auto& [name, value] : info.strings) {
    // The zero is part of the text, so it counts in the value's length: "1.0" is stated as 4 units
    // and takes 8 bytes.
    const std::u16string text = text::Utf8ToUtf16(value) + u'\0';
    strings.push_back(Block(text::Utf8ToUtf16(name), Utf16Bytes(text), static_cast<uint16_t>(text.size()), true, {}));
  }
  std::string translation;
  Append16(&translation, kRussianLanguage);
  Append16(&translation, 1200);
  return Block(u"VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), false,
               {Block(u"StringFileInfo", "", 0, true, {Block(kStringTable, "", 0, true, strings)}),
                Block(u"VarFileInfo", "", 0, true, {Block(u"Translation", translation, 4, false, {})})});
}

// `info` stays untouched when the result is false. The strings come from the first table, whatever
// its language; other tables and the translation are passed over.
bool ReadVersionResource(const std::string& data, VersionInfo* info) {
  ParsedBlock root;
  if (!ParseBlock(data, 0, data.size(), &root, 0) || root.key != u"VS_VERSION_INFO" || root.value.size() < 52 ||
      Get32(root.value, 0) != kFixedSignature) {
    return false;
  }
  // The file's version, at 8 and 12; the product's version behind it is not read.
  const uint32_t high = Get32(root.value, 8), low = Get32(root.value, 12);
  info->fixed[0] = static_cast<uint16_t>(high >> 16);
  info->fixed[1] = static_cast<uint16_t>(high);
  info->fixed[2] = static_cast<uint16_t>(low >> 16);
  info->fixed[3] = static_cast<uint16_t>(low);
  info->strings.clear();
  for (const ParsedBlock& child : root.children) {
    if (child.key != u"StringFileInfo" || child.children.empty()) continue;
    for (const ParsedBlock& string : child.children[0].children) {
      std::u16string value;
      // Takes whole units: an odd last byte is left out.
      for (size_t i = 0; i + 1 < string.value.size(); i += 2) value += static_cast<char16_t>(Get16(string.value, i));
      while (!value.empty() && value.back() == u'\0') value.pop_back();
      info->strings.emplace_back(text::Utf16ToUtf8(string.key), text::Utf16ToUtf8(value));
    }
    break;
  }
  return true;
}

}  // namespace packwriter::pe
