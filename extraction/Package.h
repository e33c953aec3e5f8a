#pragma once
// What the extraction makes of a package: the line lists, the temporary
// folder and the offset of the block region.
#include <cstdint>
#include <string>
#include <vector>

namespace package {

// An ordered list of text lines (UTF-8). Lines read past the end of the
// package text are empty; they are counted but not stored, so a forged count
// costs no memory.
class LineList {
 public:
  const std::string& operator[](size_t index) const {
    return index < lines_.size() ? lines_[index] : Empty();
  }
  size_t size() const { return count_; }
  void Append(std::string line) {
    if (lines_.size() < count_) lines_.resize(count_);
    lines_.push_back(std::move(line));
    ++count_;
  }
  void AppendEmpty(size_t count) { count_ += count; }
  // Replaces an existing line (the default folder, once expanded).
  void Set(size_t index, std::string line) {
    if (index >= count_) return;
    if (index >= lines_.size()) lines_.resize(index + 1);
    lines_[index] = std::move(line);
  }
  void Clear() {
    lines_.clear();
    count_ = 0;
  }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  std::vector<std::string> lines_;
  size_t count_ = 0;
};

// Names of the temporary files below TempDir.
inline constexpr const char* kTempFolder = "TOLQ\\";
inline constexpr const char* kPackageCopyFile = "TOLQ\\Tmp_Data.tmp";
inline constexpr const char* kPackedArchiveFile = "TOLQ\\TmpzData.tmp";
inline constexpr const char* kArchiveFile = "TOLQ\\NewUnDat.tmp";
inline constexpr const char* kTopBlockFile = "TOLQ\\Bmp_top.tmp";
inline constexpr const char* kLeftBlockFile = "TOLQ\\Bmp_left.tmp";

struct Package {
  std::string tempDir;  // always ends in a backslash
  LineList header;      // 84 lines; line 31 in its stored (scrambled) form
  LineList registryList;
  LineList shortcutList;
  LineList fileList;  // after path macro expansion
  std::string plainLicenseText;
  int32_t dataOffset = 0;  // offset in the package copy
  uint64_t bodySize = 0;   // length of the package copy

  const std::string& Line(int index) const { return header[static_cast<size_t>(index)]; }
};

}  // namespace package
