#pragma once
// The resources of a Windows program (PE32 or PE32+): reading its resource
// tree, and giving the program a new one. The writer uses it to put the
// author's icon and version information on the setup program and on the
// uninstaller it adds; inspect uses it to show them.
//
// A new tree is never grown in place: our lean programs keep their writable
// variables behind the resource directory in the same section. It is written
// into a new section behind the last one, the resource directory entry points
// there, and the old bytes stay in the file unreferenced. A program with
// bytes behind its last section (a package, a signature) is refused: those
// belong behind the new section, and a signature would no longer match.
#include <cstdint>
#include <string>
#include <vector>

namespace packwriter::pe {

inline constexpr uint16_t kIconType = 3;        // one image of an icon
inline constexpr uint16_t kIconGroupType = 14;  // an icon: the directory of its images
inline constexpr uint16_t kVersionType = 16;
inline constexpr uint16_t kManifestType = 24;
inline constexpr uint16_t kRussianLanguage = 0x0419;

// A resource type or name: a number, or (when `text` is not empty) a name.
struct ResourceKey {
  uint16_t id = 0;
  std::u16string text;
  bool operator==(const ResourceKey& other) const { return id == other.id && text == other.text; }
  // The key is the number `number` (not a name).
  bool Is(uint16_t number) const { return text.empty() && id == number; }
};

struct Resource {
  ResourceKey type;
  ResourceKey name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::string data;
};

// The resources of the program in `file`; an empty list for a program
// without any. False with *error for a file that is no PE program or whose
// resource tree leaves its bounds.
bool ReadResources(const std::string& file, std::vector<Resource>* resources, std::string* error);

// Gives the program in *file the resources `resources` (in a new section,
// see above) and a valid header checksum.
bool WriteResources(std::string* file, const std::vector<Resource>& resources, std::string* error);

// The header checksum as the system computes it: 16-bit sums of the file,
// the checksum field taken as zero, plus the file's length.
uint32_t ComputeChecksum(const std::string& file);
// The checksum stored in the header; false for a file that is no PE program.
bool StoredChecksum(const std::string& file, uint32_t* checksum);
// The same sum over a file read in pieces, for files too large to hold.
class Checksum {
 public:
  explicit Checksum(uint64_t fieldOffset) : field_(fieldOffset) {}
  void Add(const char* data, size_t size);  // the next bytes of the file
  uint32_t Finish() const;

 private:
  uint64_t field_;
  uint64_t position_ = 0;
  uint64_t sum_ = 0;
  uint8_t low_ = 0;
};
// Writes ComputeChecksum into the header of a PE program in memory.
bool UpdateChecksum(std::string* file);
// Offset of the checksum field in the file; 0 for a file that is no PE program.
uint64_t ChecksumOffset(const std::string& headers);

// The security directory: where the certificate table of a signed program
// lies in the file. False for a file that is no PE program.
bool SecurityDirectory(const std::string& headers, uint32_t* offset, uint32_t* size);

// ---- Icons

// One image of an icon: its directory fields and its bytes (a BMP without
// the file header, or a whole PNG file).
struct IconImage {
  uint8_t width = 0;  // 0 stands for 256
  uint8_t height = 0;
  uint8_t colors = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  std::string data;
};

// The images of an .ico file. False with a reason in *problem for a file
// that is none, or whose directory points outside it.
bool ReadIcoFile(const std::string& bytes, std::vector<IconImage>* images, std::string* problem);

// The resources of an icon: an image resource per image, numbered from
// `firstId`, and the icon group `group` that lists them.
std::vector<Resource> IconResources(const std::vector<IconImage>& images, const ResourceKey& group,
                                    uint16_t language, uint16_t firstId);

// The images of the program's first icon group, in its order; false when it
// has none or an image it names is missing.
bool FirstIcon(const std::vector<Resource>& resources, std::vector<IconImage>* images);

// ---- Version information

struct VersionInfo {
  uint16_t fixed[4] = {0, 0, 0, 0};  // file and product version, major first
  // Name and value, UTF-8, in the order they are written.
  std::vector<std::pair<std::string, std::string>> strings;
};

// The version resource: the fixed part and one string table in Russian,
// Unicode ("041904B0"), with its translation entry.
std::string VersionResource(const VersionInfo& info);
// Reads a version resource back (the first string table); false when the
// bytes are no version resource.
bool ReadVersionResource(const std::string& data, VersionInfo* info);

}  // namespace packwriter::pe
