#pragma once
// Helpers for the package writer's tests: a scratch folder, small files,
// and reading a written program back through the setup program's reader.
#include <cstdint>
#include <string>
#include <vector>

#include "extraction/package/LzmaBlock.h"
#include "extraction/package/Package.h"
#include "extraction/package/PackageReader.h"

namespace writer_test {

// A fresh folder below the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes `bytes` to a file below the folder, creating folders on the way;
  // returns its full path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // Names of everything in the folder (not recursive), sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);

// A small BMP file of the given size (24-bit, one colour).
std::string MakeBmp(int width, int height);

// A stub that is only a few bytes: "MZ" and filler up to `size`.
std::string FakeStub(size_t size);

// A PE32 program of one code section (0x200 bytes of 0xC3 at file offset
// 0x200), an empty resource directory and no checksum: a stub or
// uninstaller whose resources the writer can rewrite.
std::string BarePeProgram();

// A program read back: its package located and its text region read.
struct ReadBack {
  bool ok = false;
  std::string error;
  std::string program;  // all bytes of the file
  package::Location location;
  std::string body;
  package::Package pkg;
  // The blocks: bytes of the top and left image blocks and the archive.
  std::string topBlock, leftBlock, archive;
};
ReadBack ReadProgram(const std::string& path);

// Unpacks a packed block of the given method; *complete false when it does
// not unpack completely.
std::string Unpack(const std::string& block, bool* complete,
                   package::ArchiveMethod method = package::ArchiveMethod::kZlib);

}  // namespace writer_test
