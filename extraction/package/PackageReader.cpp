#include "extraction/package/PackageReader.h"

#include <zlib.h>

#include <cstring>
#include <memory>

#include "extraction/package/LzmaBlock.h"
#include "extraction/package/PackageFormat.h"
#include "extraction/package/PathRule.h"
#include "platform/Text.h"

namespace package {
namespace {

// Copies and the archive's inflation move 1 MiB per read and write: under
// Wine every call costs a trip through its file layer.
constexpr uint32_t kCopyBufferSize = 1024 * 1024;
constexpr uint32_t kInflateInputSize = 1024 * 1024;
constexpr uint32_t kInflateChunkSize = 1024 * 1024;
constexpr uint32_t kTextBufferSize = 64 * 1024;
constexpr uint8_t kEndOfText = 26;

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool ReadAt(platform::File& file, uint64_t offset, void* buffer, uint32_t size) {
  uint32_t done = 0;
  return file.Seek(offset) && file.Read(buffer, size, &done) && done == size;
}

// Kept out of line: one call at each of the many failure points instead of
// a string assignment at each.
[[gnu::noinline]] bool Fail(std::string* error, const char* message) {
  if (error) *error = message;
  return false;
}

// The end of the data that the trailer is read from: the file size, or the
// start of an Authenticode certificate table that ends the file.
//
//   0x00  "MZ" ... 0x3C: offset of the PE header (e_lfanew)
//   PE:   "PE\0\0", COFF header (20 bytes), optional header:
//         magic 0x10B (PE32, data directories at +96) or 0x20B (PE32+, +112)
//         data directory 4 (security): file offset, size
uint64_t EndOfPackageData(platform::File& file, uint64_t fileSize) {
  uint8_t dos[64];
  if (fileSize < sizeof dos || !ReadAt(file, 0, dos, sizeof dos)) return fileSize;
  if (dos[0] != 'M' || dos[1] != 'Z') return fileSize;
  const uint64_t pe = ReadLe32(dos + 0x3C);
  uint8_t head[24 + 2];
  if (pe > fileSize || sizeof head > fileSize - pe || !ReadAt(file, pe, head, sizeof head)) {
    return fileSize;
  }
  if (std::memcmp(head, "PE\0\0", 4) != 0) return fileSize;
  const uint32_t magic = static_cast<uint32_t>(head[24]) | static_cast<uint32_t>(head[25]) << 8;
  const uint64_t optional = pe + 24;
  uint64_t directories = 0;
  uint64_t countField = 0;
  if (magic == 0x10B) {
    countField = optional + 92;
    directories = optional + 96;
  } else if (magic == 0x20B) {
    countField = optional + 108;
    directories = optional + 112;
  } else {
    return fileSize;
  }
  uint8_t count[4];
  uint8_t security[8];
  const uint64_t securityAt = directories + 4 * 8;
  if (securityAt > fileSize || sizeof security > fileSize - securityAt ||
      !ReadAt(file, countField, count, sizeof count) || ReadLe32(count) <= 4 ||
      !ReadAt(file, securityAt, security, sizeof security)) {
    return fileSize;
  }
  const uint64_t tableOffset = ReadLe32(security);
  const uint64_t tableSize = ReadLe32(security + 4);
  if (tableOffset == 0 || tableSize == 0 || tableOffset > fileSize ||
      tableSize != fileSize - tableOffset) {
    return fileSize;
  }
  return tableOffset;
}

// Reads the text region byte by byte through a buffer.
class TextReader {
 public:
  explicit TextReader(platform::File& file) : file_(file), buffer_(new uint8_t[kTextBufferSize]) {}

  bool failed() const { return failed_; }
  bool atEnd() const { return ended_; }

  // Reads one line: everything up to the next CR; the CR and one LF right
  // after it are consumed. Byte 26 ends the input. *consumedNothing is true
  // when the input had already ended (the line is then empty).
  std::string ReadLine() {
    std::string line;
    int c;
    while ((c = Next()) >= 0) {
      if (c == '\r') {
        if (Peek() == '\n') Next();
        break;
      }
      line.push_back(static_cast<char>(c));
    }
    return line;
  }

 private:
  int Peek() {
    if (ended_) return -1;
    if (pos_ == size_ && !Fill()) return -1;
    if (buffer_[pos_] == kEndOfText) {
      ended_ = true;
      return -1;
    }
    return buffer_[pos_];
  }
  int Next() {
    const int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }
  bool Fill() {
    uint32_t done = 0;
    if (!file_.Read(buffer_.get(), kTextBufferSize, &done)) failed_ = true;
    pos_ = 0;
    size_ = done;
    if (done == 0) ended_ = true;
    return done > 0;
  }

  platform::File& file_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t pos_ = 0;
  uint32_t size_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace

bool LocatePackage(platform::File& program, Location* location, std::string* error) {
  uint64_t fileSize = 0;
  if (!program.Size(&fileSize)) return Fail(error, "the program file cannot be read");
  const uint64_t end = EndOfPackageData(program, fileSize);
  uint8_t trailer[4];
  if (end < 4 || !ReadAt(program, end - 4, trailer, 4)) {
    return Fail(error, "the program file is too short to hold a package");
  }
  const int32_t length = static_cast<int32_t>(ReadLe32(trailer));
  if (length < 4) return Fail(error, "no package: the trailer gives a length below 4");
  if (static_cast<uint64_t>(length) > end) {
    return Fail(error, "the package is cut short: the trailer gives more bytes than the file holds");
  }
  location->bodyOffset = end - static_cast<uint64_t>(length);
  location->bodySize = static_cast<uint64_t>(length) - 4;
  return true;
}

bool CopyRange(platform::File& source, uint64_t offset, uint64_t length, platform::File& target,
               std::string* error) {
  if (!source.Seek(offset)) return Fail(error, "cannot seek in the source file");
  const uint32_t bufferSize = length < kCopyBufferSize ? static_cast<uint32_t>(length) : kCopyBufferSize;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufferSize == 0 ? 1 : bufferSize]);
  while (length > 0) {
    const uint32_t want = length < bufferSize ? static_cast<uint32_t>(length) : bufferSize;
    uint32_t done = 0;
    if (!source.Read(buffer.get(), want, &done)) return Fail(error, "cannot read the source file");
    if (done == 0) return Fail(error, "the source file ends early");
    if (!target.Write(buffer.get(), done)) return Fail(error, "cannot write the target file");
    length -= done;
  }
  return true;
}

bool ReadTextRegion(platform::File& body, uint64_t bodySize, const ExpandFunction& expand,
                    Package* pkg, std::string* error) {
  if (!body.Seek(0)) return Fail(error, "cannot read the package copy");
  TextReader reader(body);
  int64_t offset = 0;
  // Reads `count` lines into `list`. Every line counts at least its 2 bytes
  // of line end, so a count that the rest of the body cannot hold is a
  // damaged package, refused before any line is stored. Once the input has
  // ended the rest are empty lines of 2 counted bytes each; they are not
  // stored. Kept out of line as one whole body for its four calls (not
  // split into a copied head and a tail).
  const auto readLines = [&](LineList& list, int64_t count, bool expandLines) __attribute__((noinline)) {
    if (count > (static_cast<int64_t>(bodySize) - offset) / 2) return false;
    for (int64_t i = 0; i < count; ++i) {
      if (reader.atEnd()) {
        const int64_t rest = count - i;
        if (rest > (static_cast<int64_t>(bodySize) - offset) / 2) return false;
        offset += 2 * rest;
        list.AppendEmpty(static_cast<size_t>(rest));
        return true;
      }
      std::string raw = reader.ReadLine();
      if (reader.failed()) return false;
      offset += static_cast<int64_t>(raw.size()) + 2;
      std::string line = text::DecodeCp1251(raw);
      if (expandLines && expand) line = expand(line);
      list.Append(std::move(line));
    }
    return offset <= static_cast<int64_t>(bodySize);
  };
  pkg->header.Clear();
  pkg->registryList.Clear();
  pkg->shortcutList.Clear();
  pkg->fileList.Clear();
  // Counts are read from the header afresh for each section; a count of 0 or
  // less means the section is absent.
  const auto sectionLines = [&](int countLine, int linesPerEntry) -> int64_t {
    const int32_t count = ParseInt(*pkg, countLine);
    return count > 0 ? static_cast<int64_t>(count) * linesPerEntry : 0;
  };
  if (!readLines(pkg->header, kHeaderLineCount, false) ||
      !readLines(pkg->registryList, sectionLines(kRegistryCount, kRegistryEntryLines), false) ||
      !readLines(pkg->shortcutList, sectionLines(kShortcutCount, kShortcutEntryLines), false) ||
      !readLines(pkg->fileList, sectionLines(kFileCount, kFileEntryLines), true)) {
    return Fail(error, reader.failed() ? "cannot read the package copy"
                                       : "the package text runs past the end of the package");
  }
  pkg->dataOffset = static_cast<int32_t>(offset);
  return true;
}

UnpackResult UnpackBlock(platform::File& source, platform::File& target, uint64_t* written) {
  *written = 0;
  uint8_t prefix[4];
  uint32_t done = 0;
  if (!source.Read(prefix, 4, &done) || done < 4) return UnpackResult::kIncomplete;
  const uint32_t expected = ReadLe32(prefix);
  if (expected & 0x80000000u) return UnpackResult::kFatal;

  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return UnpackResult::kIncomplete;
  const uint32_t chunkSize = expected < kInflateChunkSize ? expected : kInflateChunkSize;
  std::unique_ptr<uint8_t[]> input(new uint8_t[kInflateInputSize]);
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[chunkSize == 0 ? 1 : chunkSize]);
  uint32_t remaining = expected;
  bool ended = false;
  bool broken = false;
  bool inputDone = false;

  // Inflates into [out, out + size); returns the number of bytes produced.
  const auto inflateInto = [&](uint8_t* out, uint32_t size) -> uint32_t {
    stream.next_out = out;
    stream.avail_out = size;
    while (stream.avail_out > 0 && !ended && !broken) {
      if (stream.avail_in == 0 && !inputDone) {
        uint32_t got = 0;
        if (!source.Read(input.get(), kInflateInputSize, &got)) got = 0;
        if (got == 0) inputDone = true;
        stream.next_in = input.get();
        stream.avail_in = got;
      }
      const uint32_t before = stream.avail_out;
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        ended = true;
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        broken = true;
      } else if (stream.avail_out == before && stream.avail_in == 0 && inputDone) {
        break;  // the compressed input is used up
      }
    }
    return size - stream.avail_out;
  };

  while (remaining > 0) {
    const uint32_t want = remaining < chunkSize ? remaining : chunkSize;
    const uint32_t produced = inflateInto(chunk.get(), want);
    if (produced > 0 && !target.Write(chunk.get(), produced)) {
      broken = true;
      break;
    }
    *written += produced;
    remaining -= produced;
    if (produced == 0 || ended || broken) break;
  }
  // All N bytes are out: the stream must end here, with its check value.
  if (remaining == 0 && !ended && !broken) {
    uint8_t extra;
    if (inflateInto(&extra, 1) > 0) broken = true;
  }
  inflateEnd(&stream);
  return remaining == 0 && ended && !broken ? UnpackResult::kComplete : UnpackResult::kIncomplete;
}

UnpackResult UnpackBlockFile(platform::FileSystem& fs, const std::string& source,
                             const std::string& target) {
  std::unique_ptr<platform::File> in = fs.Open(source, platform::OpenMode::kRead);
  if (!in) return UnpackResult::kIncomplete;
  std::unique_ptr<platform::File> out = fs.Open(target, platform::OpenMode::kOpenOrCreate);
  if (!out) return UnpackResult::kIncomplete;
  uint64_t written = 0;
  return UnpackBlock(*in, *out, &written);
}

bool LocateBlocks(const Package& pkg, Blocks* blocks, std::string* error) {
  const uint64_t size = pkg.bodySize;
  uint64_t offset = static_cast<uint64_t>(pkg.dataOffset);
  if (offset > size) return Fail(error, "the package text runs past the end of the package");
  const struct {
    int lengthLine;
    uint64_t* blockOffset;
    uint64_t* blockLength;
    const char* problem;
  } images[] = {{kTopImageBlockLength, &blocks->topOffset, &blocks->topLength,
                 "the top image block runs past the end of the package"},
                {kLeftImageBlockLength, &blocks->leftOffset, &blocks->leftLength,
                 "the left image block runs past the end of the package"}};
  for (const auto& image : images) {
    const int32_t length = ParseInt(pkg, image.lengthLine);
    if (length < 0 || static_cast<uint64_t>(length) > size - offset) return Fail(error, image.problem);
    *image.blockOffset = offset;
    *image.blockLength = static_cast<uint64_t>(length);
    offset += static_cast<uint64_t>(length);
  }
  blocks->archiveOffset = offset;
  blocks->archiveLength = size - offset;
  return true;
}

uint64_t ArchiveBytesNeeded(const Package& pkg) {
  const int32_t count = ParseInt(pkg, kFileCount);
  uint64_t total = 0;
  for (int64_t i = 0; i < count; ++i) {
    const int32_t size = ParseInt(pkg.fileList[static_cast<size_t>(i * kFileEntryLines + 1)]);
    if (size > 0) total += static_cast<uint64_t>(size);
  }
  return total;
}

namespace {

// Copies a block of the package copy into a file of its own, emptying a
// file of that name that is still there.
bool CopyBlockToFile(platform::FileSystem& fs, platform::File& body, uint64_t offset,
                     uint64_t length, const std::string& target, std::string* error) {
  std::unique_ptr<platform::File> out = fs.Open(target, platform::OpenMode::kCreateAlways);
  if (!out) return Fail(error, "cannot create a temporary file");
  return CopyRange(body, offset, length, *out, error);
}

}  // namespace

bool ExtractPackage(platform::FileSystem& fs, const std::string& programPath,
                    const ExtractionHooks& hooks, Package* pkg, std::string* error) {
  const std::string& temp = pkg->tempDir;
  // Without a temporary folder every name below would start at the root of
  // the current drive.
  if (temp.empty()) return Fail(error, "there is no temporary folder");
  const auto status = [&](const char* text) {
    if (hooks.showStatus) hooks.showStatus(text);
  };
  status("Извлечение файлов...");
  // The files are written into a real folder of this user, never through a
  // link that someone put in place of TOLQ. A link that cannot be taken away
  // leaves TOLQ to a new folder of this run's own.
  if (!platform::MakeRealFolder(fs, platform::WithoutTrailingBackslash(platform::PathIn(temp, kTempFolder)))) {
    const std::string own = platform::NewPrivateFolder(fs, temp);
    if (own.empty() || !platform::MakeRealFolder(fs, own + platform::WithoutTrailingBackslash(kTempFolder))) {
      return Fail(error, "there is no temporary folder of this user");
    }
    pkg->tempDir = own;
  }
  // Each file is made anew: a file or link of its name goes first.
  for (const char* name : kTemporaryFiles) fs.RemoveFile(platform::PathIn(temp, name));

  const std::string copyPath = platform::PathIn(temp, kPackageCopyFile);
  {
    std::unique_ptr<platform::File> program = fs.Open(programPath, platform::OpenMode::kRead);
    if (!program) return Fail(error, "the program file cannot be opened");
    Location location;
    if (!LocatePackage(*program, &location, error)) return false;
    std::unique_ptr<platform::File> copy = fs.Open(copyPath, platform::OpenMode::kCreateAlways);
    if (!copy) return Fail(error, "cannot create the package copy");
    if (!CopyRange(*program, location.bodyOffset, location.bodySize, *copy, error)) return false;
    pkg->bodySize = location.bodySize;
  }

  status("Считывание данных...");
  std::unique_ptr<platform::File> body = fs.Open(copyPath, platform::OpenMode::kRead);
  if (!body) return Fail(error, "cannot open the package copy");
  // Without an expansion the file lines stay as they are.
  if (!ReadTextRegion(*body, pkg->bodySize, hooks.expandFileLine, pkg, error)) return false;
  // Before any name is used (and before the wizard, which may start the
  // pre-install program): a name that leaves its folder makes the package
  // damaged.
  if (!CheckPackageNames(*pkg, nullptr)) return Fail(error, "a name in the package leaves its folder");
  // An archive packed by a method this program does not know cannot be
  // unpacked: refused before the wizard is prepared.
  const bool packed = ParseInt(*pkg, kArchivePacking) > 0;
  ArchiveMethod method = ArchiveMethod::kZlib;
  if (packed && !ArchiveMethodOf(*pkg, &method)) {
    return Fail(error, "the file archive is packed by a method this program does not know");
  }
  // The licence is descrambled from its stored bytes, before decoding.
  std::string storedLicense;
  text::EncodeCp1251(pkg->Line(kLicenseText), &storedLicense);
  pkg->plainLicenseText = text::DecodeCp1251(DescrambleLicense(storedLicense));
  if (hooks.afterText && !hooks.afterText()) return Fail(error, "the wizard cannot be prepared");

  Blocks blocks;
  if (!LocateBlocks(*pkg, &blocks, error)) return false;
  const std::string topImage = text::Join({temp, pkg->Line(kTopImageFile)});
  const std::string leftImage = text::Join({temp, pkg->Line(kLeftImageFile)});
  fs.RemoveFile(topImage);
  fs.RemoveFile(leftImage);
  const struct {
    uint64_t offset, length;
    const char* blockFile;
    const std::string& imageFile;
  } images[] = {{blocks.topOffset, blocks.topLength, kTopBlockFile, topImage},
                {blocks.leftOffset, blocks.leftLength, kLeftBlockFile, leftImage}};
  for (const auto& image : images) {
    const std::string blockPath = platform::PathIn(temp, image.blockFile);
    if (!CopyBlockToFile(fs, *body, image.offset, image.length, blockPath, error)) return false;
    // A damaged image only loses its picture; a forged size prefix is fatal.
    if (UnpackBlockFile(fs, blockPath, image.imageFile) == UnpackResult::kFatal) {
      return Fail(error, "an image block gives an impossible length");
    }
  }
  pkg->dataOffset = static_cast<int32_t>(blocks.archiveOffset);
  if (hooks.afterImages) hooks.afterImages();

  const uint64_t needed = ArchiveBytesNeeded(*pkg);
  if (packed) {
    status("Распаковка файлов...");
    const std::string packedPath = platform::PathIn(temp, kPackedArchiveFile);
    if (!CopyBlockToFile(fs, *body, blocks.archiveOffset, blocks.archiveLength, packedPath, error)) {
      return false;
    }
    body.reset();
    std::unique_ptr<platform::File> packedFile = fs.Open(packedPath, platform::OpenMode::kRead);
    std::unique_ptr<platform::File> archive =
        fs.Open(platform::PathIn(temp, kArchiveFile), platform::OpenMode::kOpenOrCreate);
    if (!packedFile || !archive) return Fail(error, "cannot open the archive files");
    uint64_t written = 0;
    if (UnpackArchive(method, *packedFile, *archive, &written) != UnpackResult::kComplete) {
      return Fail(error, "the file archive is damaged");
    }
    if (written < needed) return Fail(error, "the file archive is shorter than its files");
  } else if (blocks.archiveLength < needed) {
    return Fail(error, "the file archive is shorter than its files");
  }
  return true;
}

}  // namespace package
