// libFuzzer target: arbitrary bytes as a setup program, through the whole
// read path (locate, copy, text region, image blocks, the archive's
// unpacking by zlib or LZMA and its check), on a file system held in memory.
// The seeds (tests/fuzz_seeds.py) hold packages of both methods.
#include <cstddef>
#include <cstdint>
#include <string>

#include "extraction/package/PackageReader.h"
#include "tests/support/MemoryFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testing_support::MemoryFileSystem fs;
  fs.files["C:\\setup.exe"] = std::string(reinterpret_cast<const char*>(data), size);
  package::Package pkg;
  pkg.tempDir = "C:\\Temp\\";
  package::ExtractionHooks hooks;
  hooks.expandFileLine = [](const std::string& line) { return line; };
  std::string error;
  package::ExtractPackage(fs, "C:\\setup.exe", hooks, &pkg, &error);
  return 0;
}
