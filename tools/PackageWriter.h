#pragma once
// Writing a setup program: the stub followed by one package, written in one
// pass into a temporary file next to the output and renamed over it at the
// end, so that a failure never leaves a half-written program at the output
// path.
//
// The archive is streamed: the source files are read in bounded blocks and
// deflated on every core (see ParallelDeflate.h), or copied when stored,
// straight into that file. Memory use does not grow with the payload.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/HostSystem.h"

namespace packwriter {

inline constexpr const char* kWriterName = "setup-pack";
// The one version number of the build: project(VERSION) in CMakeLists.txt.
inline constexpr const char* kWriterVersion = TOLQ_VERSION;

// Every number of the package is a signed 32-bit value.
inline constexpr uint64_t kMaxPackageNumber = 2147483647u;

struct ArchiveFile {
  std::string sourcePath;  // host path
  uint64_t size = 0;       // as measured when the plan was made; checked again while reading
};

// One package as cp1251 lines ready to store. WritePackage fills in the lines
// it computes itself: 0 (banner, padded), 50, 54, 57 (counts), 65 (packing:
// the zlib level, 1 for LZMA), 66 (method: 0 zlib, 1 LZMA), 70 and 76 (block
// lengths), and line 1 (size) of every file entry.
struct PackagePlan {
  std::vector<std::string> header = std::vector<std::string>(84);
  std::vector<std::string> registryLines;  // 5 per entry
  std::vector<std::string> shortcutLines;  // 6 per entry
  std::vector<std::string> fileLines;      // 5 per entry, one entry per archive file
  std::string topImage;                    // BMP bytes; empty gives a zero-length block
  std::string leftImage;
  std::vector<ArchiveFile> archive;  // in file-entry order
  int compression = 6;               // 0 stores the archive; 1..9 packs it at that zlib level
  bool lzma = false;                 // packs it with LZMA instead, at preset `compression` (0..9)
};

// Bytes of input (stub, text, images, files) written so far, out of all.
struct WriteProgress {
  const char* phase;  // "writing"
  uint64_t done;
  uint64_t total;
};

struct WriteOptions {
  std::function<void(const WriteProgress&)> progress;  // may be empty
  unsigned threads = 0;  // threads that pack the archive; 0: one per core
  // Our Uninstall.exe, which BuildProgram adds to a package that registers
  // an uninstaller but installs none; empty: none is added.
  std::string uninstaller;
  // Sets the PE header checksum of the finished program (over the whole
  // file, the package included): for a stub whose resources the writer
  // rewrote. Otherwise the stub's header is left as it is.
  bool peChecksum = false;
  // Signs the finished program before it is renamed into place, and (in
  // BuildProgram) the uninstaller that is added; empty: not signed.
  // Signing.h describes the command line.
  std::string signCommand;
};

struct WriteResult {
  // Where the package's Uninstall.exe came from, for people (BuildProgram):
  // "" (none), "the manifest's own" or the path of the one added.
  std::string uninstaller;
  uint64_t programSize = 0;
  uint64_t packageSize = 0;  // L, the trailer value
  uint64_t archiveSize = 0;  // bytes of the archive in the package
  uint64_t payloadSize = 0;  // sum of the file sizes
};

// A packed block: N (4 bytes LE) followed by the zlib stream of `content`.
std::string PackBlock(const std::string& content, int level);

// The progress line: "writing  45.2%  123.4 / 300.0 MB  85.3 MB/s  0:02 left"
// after `seconds` of writing; rate and time left only once there is a rate.
std::string ProgressText(const WriteProgress& progress, double seconds);

// The banner of line 0 before padding.
std::string WriterBanner();

bool WritePackage(const PackagePlan& plan, const std::string& stubPath, const std::string& outPath,
                  const WriteOptions& options, WriteResult* result, std::string* error);

// A temporary file in the folder of `near`, removed when this object ends
// (or by RemoveTemporaryFiles on an interruption) unless it was kept
// (renamed into place).
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();
  bool Create(const std::string& near, const char* suffix, std::string* error);
  host::OpenFile& file() { return file_; }
  const std::string& path() const { return path_; }
  bool Close() { return file_.Close(); }
  // The file now lives under another name: nothing to remove any more.
  void Kept();

 private:
  void Release();
  host::OpenFile file_;
  int slot_ = -1;
  std::string path_;
};

// Temporary files that an interruption must remove: the writer registers
// its temporary paths here while they exist. Safe to call from a signal
// handler (host::OnInterruption).
void RemoveTemporaryFiles();

}  // namespace packwriter
