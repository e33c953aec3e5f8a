#include "tools/PackageWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "extraction/package/PackageFormat.h"

namespace packwriter {
namespace {

constexpr size_t kBufferSize = 256 * 1024;

// Paths of the temporary files that exist right now, kept in fixed arrays so
// that a signal handler can remove them without allocating.
constexpr int kTempSlots = 4;
constexpr size_t kTempPathMax = 4096;
char gTempPaths[kTempSlots][kTempPathMax];
volatile sig_atomic_t gTempUsed[kTempSlots];

std::string Le32(uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string ErrnoText() { return std::strerror(errno); }

// A temporary file in the folder of `near`, removed when this object ends
// unless it was kept (renamed into place).
class TempFile {
 public:
  bool Create(const std::string& near, const char* suffix, std::string* error) {
    std::string pattern = near + suffix + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
      *error = "cannot create a temporary file next to " + near + ": " + ErrnoText();
      return false;
    }
    path_ = name.data();
    for (slot_ = 0; slot_ < kTempSlots; ++slot_) {
      if (!gTempUsed[slot_] && path_.size() < kTempPathMax) {
        std::memcpy(gTempPaths[slot_], path_.c_str(), path_.size() + 1);
        gTempUsed[slot_] = 1;
        break;
      }
    }
    return true;
  }
  ~TempFile() {
    Close();
    if (!path_.empty()) unlink(path_.c_str());
    Release();
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool Close() {
    if (fd_ < 0) return true;
    const bool ok = close(fd_) == 0;
    fd_ = -1;
    return ok;
  }
  // The file now lives under another name: nothing to remove any more.
  void Kept() {
    path_.clear();
    Release();
  }

 private:
  void Release() {
    if (slot_ < kTempSlots) gTempUsed[slot_] = 0;
    slot_ = kTempSlots;
  }
  int fd_ = -1;
  int slot_ = kTempSlots;
  std::string path_;
};

bool WriteAll(int fd, const void* data, size_t size, const std::string& path, std::string* error) {
  const char* in = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, in, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = "cannot write " + path + ": " + ErrnoText();
      return false;
    }
    in += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads up to `size` bytes; fewer only at the end of the file.
bool ReadSome(int fd, char* buffer, size_t size, size_t* done, const std::string& path,
              std::string* error) {
  *done = 0;
  while (*done < size) {
    const ssize_t n = read(fd, buffer + *done, size - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = "cannot read " + path + ": " + ErrnoText();
      return false;
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return true;
}

class Progress {
 public:
  Progress(const WriteOptions& options, const char* phase, uint64_t total)
      : options_(options), phase_(phase), total_(total) {
    Report();
  }
  void Add(uint64_t bytes) {
    done_ += bytes;
    Report();
  }

 private:
  void Report() {
    if (options_.progress) options_.progress({phase_, done_, total_});
  }
  const WriteOptions& options_;
  const char* phase_;
  uint64_t total_;
  uint64_t done_ = 0;
};

// Hands the bytes of the file at `path`, in buffer-sized pieces, to `sink`,
// checking that the file still has the size `expected` it had when the plan
// was made; a file that grew is not read beyond that size.
bool StreamFile(const std::string& path, uint64_t expected, char* buffer, Progress& progress,
                const std::function<bool(const char*, size_t)>& sink, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + ErrnoText();
    return false;
  }
  uint64_t total = 0;
  bool ok = true;
  for (;;) {
    size_t got = 0;
    if (!ReadSome(fd, buffer, kBufferSize, &got, path, error)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    total += got;
    if (total > expected) break;
    if (!sink(buffer, got)) {
      ok = false;
      break;
    }
    progress.Add(got);
  }
  close(fd);
  if (!ok) return false;
  if (total != expected) {
    *error = path + " changed its size while the package was written";
    return false;
  }
  return true;
}

// Hands the bytes of every archive file, in order, to `sink`.
bool ReadArchive(const PackagePlan& plan, char* buffer, Progress& progress,
                 const std::function<bool(const char*, size_t)>& sink, std::string* error) {
  for (const ArchiveFile& file : plan.archive) {
    if (!StreamFile(file.sourcePath, file.size, buffer, progress, sink, error)) return false;
  }
  return true;
}

// Deflates the archive into `out` as one packed block (N, then one zlib
// stream with 15 window bits); *length is the block's length.
bool PackArchive(const PackagePlan& plan, uint64_t payload, TempFile& out,
                 const WriteOptions& options, uint64_t* length, std::string* error) {
  const std::string prefix = Le32(static_cast<uint32_t>(payload));
  if (!WriteAll(out.fd(), prefix.data(), prefix.size(), out.path(), error)) return false;
  *length = prefix.size();

  z_stream stream{};
  if (deflateInit2(&stream, plan.compression, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    *error = "zlib cannot start compressing";
    return false;
  }
  std::unique_ptr<char[]> input(new char[kBufferSize]);
  std::unique_ptr<unsigned char[]> output(new unsigned char[kBufferSize]);
  const auto drain = [&](int flush) {
    int status = Z_OK;
    do {
      stream.next_out = output.get();
      stream.avail_out = kBufferSize;
      status = deflate(&stream, flush);
      if (status == Z_STREAM_ERROR) {
        *error = "zlib failed while compressing";
        return false;
      }
      const size_t produced = kBufferSize - stream.avail_out;
      if (!WriteAll(out.fd(), output.get(), produced, out.path(), error)) return false;
      *length += produced;
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    return true;
  };
  Progress progress(options, "packing", payload);
  bool ok = ReadArchive(
      plan, input.get(), progress,
      [&](const char* data, size_t size) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = static_cast<uInt>(size);
        return drain(Z_NO_FLUSH);
      },
      error);
  if (ok) {
    stream.next_in = nullptr;
    stream.avail_in = 0;
    ok = drain(Z_FINISH);
  }
  deflateEnd(&stream);
  return ok;
}

bool CopyFileInto(const std::string& from, uint64_t expected, int toFd, const std::string& toPath,
                  char* buffer, Progress& progress, std::string* error) {
  return StreamFile(
      from, expected, buffer, progress,
      [&](const char* data, size_t size) { return WriteAll(toFd, data, size, toPath, error); }, error);
}

std::string Decimal(uint64_t value) { return std::to_string(value); }

}  // namespace

std::string PackBlock(const std::string& content, int level) {
  uLongf bound = compressBound(static_cast<uLong>(content.size()));
  std::string out(4 + bound, '\0');
  const std::string prefix = Le32(static_cast<uint32_t>(content.size()));
  std::memcpy(out.data(), prefix.data(), 4);
  compress2(reinterpret_cast<Bytef*>(out.data() + 4), &bound,
            reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()),
            level);
  out.resize(4 + bound);
  return out;
}

std::string WriterBanner() { return std::string(kWriterName) + " " + kWriterVersion; }

void RemoveTemporaryFiles() {
  for (int i = 0; i < kTempSlots; ++i) {
    if (gTempUsed[i]) unlink(gTempPaths[i]);
  }
}

bool WritePackage(const PackagePlan& plan, const std::string& stubPath, const std::string& outPath,
                  const WriteOptions& options, WriteResult* result, std::string* error) {
  using namespace package;
  if (plan.header.size() != kHeaderLineCount || plan.registryLines.size() % kRegistryEntryLines ||
      plan.shortcutLines.size() % kShortcutEntryLines ||
      plan.fileLines.size() != plan.archive.size() * kFileEntryLines) {
    *error = "internal error: the package plan has the wrong number of lines";
    return false;
  }
  if (plan.compression < 0 || plan.compression > 9) {
    *error = "the compression level must be 0 to 9";
    return false;
  }
  uint64_t payload = 0;
  for (const ArchiveFile& file : plan.archive) {
    if (file.size > kMaxPackageNumber) {
      *error = file.sourcePath + " is larger than 2 GiB - 1 bytes, the most a package can hold";
      return false;
    }
    payload += file.size;
  }
  if (plan.compression > 0 && payload > kMaxPackageNumber) {
    *error = "the files add up to more than 2 GiB - 1 bytes, the most a packed archive can hold";
    return false;
  }

  // The lines that only the writer knows.
  std::vector<std::string> header = plan.header;
  header[kWriterBanner] = WriterBanner();
  header[kRegistryCount] = Decimal(plan.registryLines.size() / kRegistryEntryLines);
  header[kShortcutCount] = Decimal(plan.shortcutLines.size() / kShortcutEntryLines);
  header[kFileCount] = Decimal(plan.archive.size());
  header[kArchivePacking] = Decimal(static_cast<uint64_t>(plan.compression));
  const std::string topBlock = plan.topImage.empty() ? std::string() : PackBlock(plan.topImage, 9);
  const std::string leftBlock = plan.leftImage.empty() ? std::string() : PackBlock(plan.leftImage, 9);
  header[kTopImageBlockLength] = Decimal(topBlock.size());
  header[kLeftImageBlockLength] = Decimal(leftBlock.size());
  std::vector<std::string> fileLines = plan.fileLines;
  for (size_t i = 0; i < plan.archive.size(); ++i) {
    fileLines[i * kFileEntryLines + 1] = Decimal(plan.archive[i].size);
  }
  // The text region, in its order.
  const std::vector<std::string>* const textLists[] = {&header, &plan.registryLines,
                                                       &plan.shortcutLines, &fileLines};
  for (const std::vector<std::string>* list : textLists) {
    for (const std::string& line : *list) {
      if (line.find_first_of(std::string("\r\n\x1a", 3)) != std::string::npos) {
        *error = "internal error: a package line holds CR, LF or byte 26";
        return false;
      }
    }
  }

  const int stubFd = open(stubPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (stubFd < 0) {
    *error = "cannot open the stub " + stubPath + ": " + ErrnoText();
    return false;
  }
  struct stat stubStat;
  const bool stubOk = fstat(stubFd, &stubStat) == 0 && S_ISREG(stubStat.st_mode);
  close(stubFd);
  if (!stubOk) {
    *error = "the stub " + stubPath + " is not a readable file";
    return false;
  }
  const uint64_t stubSize = static_cast<uint64_t>(stubStat.st_size);

  TempFile archiveTemp;
  uint64_t archiveLength = payload;
  if (plan.compression > 0) {
    if (!archiveTemp.Create(outPath, ".archive", error) ||
        !PackArchive(plan, payload, archiveTemp, options, &archiveLength, error) ||
        !archiveTemp.Close()) {
      if (error->empty()) *error = "cannot write " + archiveTemp.path();
      return false;
    }
  }

  // Line 0 is padded with blanks so that the whole program is a multiple of
  // 8 bytes long: code signing then appends its table without padding.
  const auto textLength = [&] {
    uint64_t length = 0;
    for (const std::vector<std::string>* list : textLists) {
      for (const std::string& line : *list) length += line.size() + 2;
    }
    return length;
  };
  const uint64_t unpadded =
      stubSize + textLength() + topBlock.size() + leftBlock.size() + archiveLength + 4;
  header[kWriterBanner].append((8 - unpadded % 8) % 8, ' ');
  const uint64_t programSize = stubSize + textLength() + topBlock.size() + leftBlock.size() +
                               archiveLength + 4;
  const uint64_t packageSize = programSize - stubSize;
  if (packageSize > kMaxPackageNumber) {
    *error = "the package would be " + Decimal(packageSize) +
             " bytes long, more than 2 GiB - 1 bytes, the most its trailer can give";
    return false;
  }

  TempFile out;
  if (!out.Create(outPath, ".part", error)) return false;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  Progress progress(options, "writing", programSize);
  if (!CopyFileInto(stubPath, stubSize, out.fd(), out.path(), buffer.get(), progress, error)) {
    return false;
  }
  std::string text;
  for (const std::vector<std::string>* list : textLists) {
    for (const std::string& line : *list) {
      text += line;
      text += "\r\n";
    }
  }
  text += topBlock;
  text += leftBlock;
  if (!WriteAll(out.fd(), text.data(), text.size(), out.path(), error)) return false;
  progress.Add(text.size());
  if (plan.compression > 0) {
    if (!CopyFileInto(archiveTemp.path(), archiveLength, out.fd(), out.path(), buffer.get(),
                      progress, error)) {
      return false;
    }
  } else if (!ReadArchive(
                 plan, buffer.get(), progress,
                 [&](const char* data, size_t size) {
                   return WriteAll(out.fd(), data, size, out.path(), error);
                 },
                 error)) {
    return false;
  }
  const std::string trailer = Le32(static_cast<uint32_t>(packageSize));
  if (!WriteAll(out.fd(), trailer.data(), trailer.size(), out.path(), error)) return false;
  progress.Add(trailer.size());
  struct stat written;
  if (fstat(out.fd(), &written) != 0 || static_cast<uint64_t>(written.st_size) != programSize) {
    *error = "internal error: the program came out " + Decimal(static_cast<uint64_t>(written.st_size)) +
             " bytes long instead of " + Decimal(programSize);
    return false;
  }
  fchmod(out.fd(), 0755);
  if (!out.Close()) {
    *error = "cannot write " + out.path() + ": " + ErrnoText();
    return false;
  }
  if (rename(out.path().c_str(), outPath.c_str()) != 0) {
    *error = "cannot rename " + out.path() + " to " + outPath + ": " + ErrnoText();
    return false;
  }
  out.Kept();
  if (result) {
    result->programSize = programSize;
    result->packageSize = packageSize;
    result->archiveSize = archiveLength;
    result->payloadSize = payload;
  }
  return true;
}

}  // namespace packwriter
