#pragma once
// Builds package bytes by hand, line by line and block by block, so that
// reader tests do not depend on the package writer.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A packed block: N (4 bytes LE) and the zlib stream of `content`.
std::string PackBlock(const std::string& content, int level = 6);
std::string Le32(uint32_t value);

struct RawPackage {
  RawPackage();  // 84 header lines, all "0" except a few sensible texts
  std::vector<std::string> header;  // raw cp1251 lines
  std::vector<std::string> registry, shortcuts, files;
  std::string topBlock, leftBlock, archive;
  // Sets the counts and block lengths (lines 50, 54, 57, 70, 76) from the
  // vectors and blocks above.
  void FixCounts();
  std::string Text() const;  // the text region, CR LF after every line
  std::string Body() const;  // text + blocks + archive
  // The setup program's bytes: stub, body, trailer.
  std::string Program(const std::string& stub = "MZstub") const;
};

}  // namespace testing_support
