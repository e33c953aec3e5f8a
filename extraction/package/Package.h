#pragma once
// What the extraction makes of a package: the line lists, the temporary
// folder and the offset of the block region.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace package {

// An ordered list of text lines (UTF-8), held in one buffer with the end of
// each line beside it: a line costs its text and one offset, so that a text
// region made of line ends costs a few bytes per byte, not a string object per
// line. Lines read past the end of the package text are empty; they are
// counted but not stored, so a forged count costs no memory.
class LineList {
 public:
  // A view of the line, valid until the list is next changed.
  std::string_view operator[](size_t index) const {
    if (index >= ends_.size()) return {};
    const size_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_.data() + start, ends_[index] - start);  // the ends lie within text_
  }
  size_t size() const { return count_; }
  void Append(std::string_view line) {
    FillTo(count_);
    text_.append(line);
    ends_.push_back(text_.size());
    ++count_;
  }
  void AppendEmpty(size_t count) { count_ += count; }
  // Replaces an existing line (the default folder, once expanded).
  void Set(size_t index, std::string_view line) {
    if (index >= count_) return;
    FillTo(index + 1);
    const size_t start = index == 0 ? 0 : ends_[index - 1];
    const size_t oldLength = ends_[index] - start;
    text_.replace(start, oldLength, line);
    for (size_t i = index; i < ends_.size(); ++i) ends_[i] = ends_[i] - oldLength + line.size();
  }
  void Clear() {
    text_.clear();
    ends_.clear();
    count_ = 0;
  }

 private:
  // Stores the counted empty lines below `lines` that are not stored yet.
  void FillTo(size_t lines) {
    while (ends_.size() < lines) ends_.push_back(text_.size());
  }

  std::string text_;
  std::vector<size_t> ends_;
  size_t count_ = 0;
};

// Names of the temporary files below TempDir.
inline constexpr const char* kTempFolder = "TOLQ\\";
inline constexpr const char* kPackageCopyFile = "TOLQ\\Tmp_Data.tmp";
inline constexpr const char* kPackedArchiveFile = "TOLQ\\TmpzData.tmp";
inline constexpr const char* kArchiveFile = "TOLQ\\NewUnDat.tmp";
inline constexpr const char* kTopBlockFile = "TOLQ\\Bmp_top.tmp";
inline constexpr const char* kLeftBlockFile = "TOLQ\\Bmp_left.tmp";
// All of them: removed before an extraction and after the installation.
inline constexpr const char* kTemporaryFiles[] = {kPackageCopyFile, kPackedArchiveFile, kArchiveFile,
                                                  kTopBlockFile, kLeftBlockFile};

struct Package {
  std::string tempDir;  // always ends in a backslash
  LineList header;      // 84 lines; line 31 in its stored (scrambled) form
  LineList registryList;
  LineList shortcutList;
  LineList fileList;  // after path macro expansion
  std::string plainLicenseText;
  int32_t dataOffset = 0;  // offset in the package copy
  uint64_t bodySize = 0;   // length of the package copy

  // Out of line: from its sixty-odd callers a call is smaller than the
  // inlined look-up.
  [[gnu::noinline]] std::string_view Line(int index) const { return header[static_cast<size_t>(index)]; }
};

}  // namespace package
