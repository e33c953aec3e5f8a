/*
 * Puts together the bytes of a package in memory from text lines and compressed blocks. The
 * constructor fills in a small header and two image blocks; a test then changes lines or blocks,
 * calls FixCounts if the header is to agree with them, and takes the result from Text, Body or
 * Program, each building on the one before. Counts are not kept in step automatically, so a
 * package whose header disagrees with its contents can be built too.
 */
#include "tests/support/PackageBuilder.h"

#include <zlib.h>

#include "extraction/package/PackageFormat.h"

namespace testing_support {

std::string Le32(uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string PackBlock(const std::string& content, int level) {
  // Starts with room for the worst case; compress2 then sets size to the real length, and the
  // resize cuts off the rest.
  uLongf size = compressBound(content.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(content.data()), content.size(), level);
  packed.resize(size);
  return Le32(static_cast<uint32_t>(content.size())) + packed;
}

RawPackage::RawPackage() : header(package::kHeaderLineCount, "0") {
  header[package::kWriterBanner] = "test builder";
  header[package::kProgramName] = "Tool";
  header[package::kTopImageFile] = "TOLQ\\top.bmp";
  header[package::kLeftImageFile] = "TOLQ\\left.bmp";
  header[package::kArchivePacking] = "3";
  topBlock = PackBlock("BMtop");
  leftBlock = PackBlock("BMleft");
}

void RawPackage::FixCounts() {
  // A registry or file entry takes five lines and a shortcut six. The division drops an incomplete
  // entry: 7 registry lines count as 1.
  header[package::kRegistryCount] = std::to_string(registry.size() / 5);
  header[package::kShortcutCount] = std::to_string(shortcuts.size() / 6);
  header[package::kFileCount] = std::to_string(files.size() / 5);
  header[package::kTopImageBlockLength] = std::to_string(topBlock.size());
  header[package::kLeftImageBlockLength] = std::to_string(leftBlock.size());
}

std::string RawPackage::Text() const {
  std::string out;
  for (const auto* section : {&header, &registry, &shortcuts, &files}) {
    for (const std::string& line : *section) out += line + "\r\n";
  }
  return out;
}

std::string RawPackage::Body() const { return Text() + topBlock + leftBlock + archive; }

std::string RawPackage::Program(const std::string& stub) const {
  const std::string body = Body();
  // The trailer counts its own 4 bytes: a body of 100 gives 104, the distance from the end of the
  // program back to the start of the body.
  return stub + body + Le32(static_cast<uint32_t>(body.size() + 4));
}

}  // namespace testing_support
