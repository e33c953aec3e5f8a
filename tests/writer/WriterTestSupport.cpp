/*
 * Makes the small files that the writer's tests start from and takes a written program apart
 * again. A ScratchFolder owns one temporary directory for its lifetime, and BarePeProgram and
 * FakeStub return file images as strings that a test can store there. ReadProgram goes the other
 * way: it loads the file, locates the package, parses the text region and cuts the bytes behind it
 * into three blocks. Unpack then takes one such block and reports whether it was complete.
 */
#include "tests/writer/WriterTestSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "extraction/package/PackageFormat.h"
#include "tests/support/Bitmap.h"
#include "tests/support/MemoryFile.h"

namespace writer_test {

ScratchFolder::ScratchFolder() {
  // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "writer-test-XXXXXX").string();
  path_ = mkdtemp(pattern.data());
}

ScratchFolder::~ScratchFolder() {
  // With an error code remove_all reports a failure instead of throwing, which a destructor must
  // not do.
  std::error_code code;
  std::filesystem::remove_all(path_, code);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path path = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(path.parent_path());
  // The unnamed stream closes at the end of this statement, so the bytes are flushed before the
  // path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

std::vector<std::string> ScratchFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives names in no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string MakeBmp(int width, int height) {
  return testing_support::Bmp24(width, height, [](int, int) { return 0x7F7F7Fu; });
}

namespace {
// Overwrites `size` bytes in place, lowest byte first: 0x14C with size 2 becomes 4C 01. The range
// must already lie inside the string.
void Put(std::string* bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
}  // namespace

std::string BarePeProgram() {
  std::string file(0x400, '\0');
  file[0] = 'M';
  file[1] = 'Z';
  // The DOS header's field at 0x3C holds the offset of the PE signature.
  Put(&file, 0x3C, 0x80, 4);
  file.replace(0x80, 4, std::string("PE\0\0", 4));
  Put(&file, 0x84, 0x14C, 2);  // i386
  Put(&file, 0x86, 1, 2);      // one section
  Put(&file, 0x94, 224, 2);    // optional header size
  // 0x80 plus the 4-byte signature and the 20-byte file header.
  const size_t optional = 0x98;
  Put(&file, optional, 0x10B, 2);
  Put(&file, optional + 32, 0x1000, 4);  // section alignment
  Put(&file, optional + 36, 0x200, 4);   // file alignment
  Put(&file, optional + 56, 0x2000, 4);  // image size
  Put(&file, optional + 60, 0x200, 4);   // headers size
  Put(&file, optional + 92, 16, 4);      // directories
  const size_t section = optional + 224;
  file.replace(section, 5, ".text");
  // In order: virtual size, virtual address, raw size and raw offset; the flags at +36 mark
  // readable, executable code.
  Put(&file, section + 8, 0x200, 4);
  Put(&file, section + 12, 0x1000, 4);
  Put(&file, section + 16, 0x200, 4);
  Put(&file, section + 20, 0x200, 4);
  Put(&file, section + 36, 0x60000020, 4);
  std::fill(file.begin() + 0x200, file.end(), '\xC3');
  return file;
}

std::string FakeStub(size_t size) {
  std::string stub = "MZ";
  while (stub.size() < size) stub.push_back(static_cast<char>('a' + stub.size() % 26));
  // Has an effect for sizes 0 and 1, where even "MZ" is too long.
  stub.resize(size);
  return stub;
}

ReadBack ReadProgram(const std::string& path) {
  ReadBack back;
  back.program = ReadFile(path);
  testing_support::MemoryFile file(&back.program);
  if (!package::LocatePackage(file, &back.location, &back.error)) return back;
  back.body = back.program.substr(back.location.bodyOffset, back.location.bodySize);
  testing_support::MemoryFile body(&back.body);
  if (!package::ReadTextRegion(body, back.body.size(), nullptr, &back.pkg, &back.error)) return back;
  size_t offset = static_cast<size_t>(back.pkg.dataOffset);
  const size_t top = static_cast<size_t>(package::ParseInt(back.pkg, package::kTopImageBlockLength));
  const size_t left = static_cast<size_t>(package::ParseInt(back.pkg, package::kLeftImageBlockLength));
  // Subtracting avoids a sum that could wrap. With 100 body bytes, offset 40, top 50 and left 20,
  // top fits into 60 but left does not fit into the remaining 10.
  if (top > back.body.size() - offset || left > back.body.size() - offset - top) {
    back.error = "the image blocks run past the end";
    return back;
  }
  back.topBlock = back.body.substr(offset, top);
  back.leftBlock = back.body.substr(offset + top, left);
  // The archive has no length of its own here: it is whatever follows the two image blocks.
  back.archive = back.body.substr(offset + top + left);
  back.ok = true;
  return back;
}

// The output is returned whatever the outcome, so a caller has to look at *complete before relying
// on it.
std::string Unpack(const std::string& block, bool* complete, package::ArchiveMethod method) {
  std::string source = block;
  std::string target;
  testing_support::MemoryFile in(&source);
  testing_support::MemoryFile out(&target);
  uint64_t written = 0;
  *complete = package::UnpackArchive(method, in, out, &written) == package::UnpackResult::kComplete;
  return target;
}

}  // namespace writer_test
