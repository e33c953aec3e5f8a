/*
 * Builds a setup program by joining a stub, the package's text lines, two optional image blocks,
 * the archive and a four-byte length trailer. WritePackage checks the plan, fills in the lines
 * that depend on sizes and works out the padding before a byte is written. Everything then goes
 * into a temporary file, which gets its checksum and signature and takes the output name only at
 * the end. Source files pass through FileChain, which holds them to their planned sizes, whether
 * they are copied or fed to a compressor. Each early return leaves the cleanup to TempFile, whose
 * paths also sit in global slots for RemoveTemporaryFiles.
 */
#include "tools/PackageWriter.h"

#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "extraction/package/PackageFormat.h"
#include "extraction/package/LzmaBlock.h"
#include "tools/HostSystem.h"
#include "tools/PeResources.h"
#include "tools/Signing.h"
#include "tools/ParallelDeflate.h"
#include "tools/ParallelLzma.h"

namespace packwriter {
namespace {

constexpr size_t kBufferSize = 256 * 1024;

// Paths of the temporary files that exist right now, kept in fixed arrays so
// that a signal handler can remove them without allocating.
constexpr int kTempSlots = 8;
constexpr size_t kTempPathMax = 4096;
char gTempPaths[kTempSlots][kTempPathMax];
// A flag is set only after its path is completely copied, so a handler that interrupts Create
// never sees a half-written path behind a set flag.
volatile sig_atomic_t gTempUsed[kTempSlots];

// Shifting puts the low byte first whatever the host's byte order: 1000 (0x3E8) becomes E8 03 00
// 00.
std::string Le32(uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

bool WriteAll(host::OpenFile& file, const void* data, size_t size, std::string* error) {
  if (file.Write(data, size)) return true;
  *error = "cannot write " + file.path() + ": " + host::LastErrorText();
  return false;
}

// Reads up to `size` bytes; fewer only at the end of the file.
bool ReadSome(host::OpenFile& file, char* buffer, size_t size, size_t* done, std::string* error) {
  if (file.Read(buffer, size, done)) return true;
  *error = "cannot read " + file.path() + ": " + host::LastErrorText();
  return false;
}

// Reports bytes done of a total fixed in advance.
class Progress {
 public:
  // Reporting at once shows the caller zero bytes done before the first slow step. The options are
  // held by reference and must outlive this object.
  Progress(const WriteOptions& options, uint64_t total) : options_(options), total_(total) { Report(); }
  void Add(uint64_t bytes) {
    done_ += bytes;
    Report();
  }

 private:
  void Report() {
    if (options_.progress) options_.progress({"writing", done_, total_});
  }
  const WriteOptions& options_;
  uint64_t total_;
  uint64_t done_ = 0;
};

// The given files, one after another, read as one run of bytes. Each file
// must still have the size it had when the plan was made: one that shrank or
// grew fails the read, and a grown file is not read beyond its planned size.
class FileChain {
 public:
  // Only a reference to the list is kept, so the vector must live as long as the chain.
  explicit FileChain(const std::vector<ArchiveFile>& files) : files_(files) {}
  FileChain(const FileChain&) = delete;
  FileChain& operator=(const FileChain&) = delete;

  // Fills [buffer, buffer + size) completely.
  bool Read(char* buffer, size_t size, std::string* error) {
    // One call may cross several files. An empty file gives a zero-byte read, is finished at once
    // and the loop moves on to the next one.
    while (size > 0) {
      if (!file_.IsOpen() && !OpenNext(error)) return false;
      const size_t want = static_cast<size_t>(std::min<uint64_t>(size, left_));
      size_t got = 0;
      if (!ReadSome(file_, buffer, want, &got, error)) return false;
      // ReadSome comes back short only at the end of a file, so a short read here means the file
      // shrank.
      if (got < want) return Changed(error);
      buffer += got;
      size -= got;
      left_ -= got;
      // Finishing as soon as the planned bytes are used up closes the file, so at most one source
      // is open at a time.
      if (left_ == 0 && !FinishCurrent(error)) return false;
    }
    return true;
  }

  // After the last byte: the files still unopened (empty ones) are checked.
  bool Finish(std::string* error) {
    // Read closes a file with its last planned byte, so normally only trailing empty files are
    // left here. They are still opened, which catches one that has vanished or gained content.
    while (next_ < files_.size() || file_.IsOpen()) {
      if (!file_.IsOpen() && !OpenNext(error)) return false;
      if (left_ > 0) return Changed(error);
      if (!FinishCurrent(error)) return false;
    }
    return true;
  }

 private:
  bool OpenNext(std::string* error) {
    if (next_ == files_.size()) {
      *error = "internal error: read past the last file";
      return false;
    }
    // The index moves on before the file is opened, which is why Changed names the entry at next_
    // - 1.
    const ArchiveFile& file = files_[next_++];
    if (!file_.OpenForReading(file.sourcePath)) {
      *error = "cannot open " + file.sourcePath + ": " + host::LastErrorText();
      return false;
    }
    left_ = file.size;
    return true;
  }
  // The current file is read to its planned size: it must end there.
  bool FinishCurrent(std::string* error) {
    // Asking for one byte more is the growth test: a file planned at 10 bytes that now has 12
    // delivers its eleventh byte here and fails.
    char extra;
    size_t got = 0;
    if (!ReadSome(file_, &extra, 1, &got, error)) return false;
    if (got > 0) return Changed(error);
    file_.Close();
    return true;
  }
  bool Changed(std::string* error) {
    *error = files_[next_ - 1].sourcePath + " changed its size while the package was written";
    return false;
  }

  const std::vector<ArchiveFile>& files_;
  size_t next_ = 0;
  host::OpenFile file_;
  uint64_t left_ = 0;
};

// Copies `total` bytes of `files` into `out`.
bool CopyChain(const std::vector<ArchiveFile>& files, uint64_t total, TempFile& out, Progress& progress,
               std::string* error) {
  // The total must be the sum of the planned sizes. With a total of 0 the loop is skipped, but
  // Finish still checks the empty files.
  FileChain chain(files);
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  while (total > 0) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(total, kBufferSize));
    if (!chain.Read(buffer.get(), size, error) || !WriteAll(out.file(), buffer.get(), size, error)) {
      return false;
    }
    total -= size;
    progress.Add(size);
  }
  return chain.Finish(error);
}

// Packs the archive straight into `out` as one packed block: N (4 bytes),
// then one zlib stream deflated on `options.threads` threads, or the rest of
// an LZMA block (ParallelLzma.h), whose length is `residue` modulo 8.
// *length is the block's length.
bool PackArchive(const PackagePlan& plan, uint64_t payload, unsigned residue, TempFile& out,
                 const WriteOptions& options, Progress& progress, uint64_t* length,
                 std::string* error) {
  // The cast loses nothing, because WritePackage refuses a packed payload above kMaxPackageNumber
  // before it gets here.
  const std::string prefix = Le32(static_cast<uint32_t>(payload));
  if (!WriteAll(out.file(), prefix.data(), prefix.size(), error)) return false;
  // hardware_concurrency may return 0 when the count is unknown, so at least one thread is asked
  // for.
  const unsigned threads = options.threads != 0 ? options.threads : std::max(std::thread::hardware_concurrency(), 1u);
  FileChain chain(plan.archive);
  uint64_t reported = 0;
  uint64_t streamLength = 0;
  const auto read = [&](char* buffer, size_t size) { return chain.Read(buffer, size, error); };
  const auto write = [&](const char* data, size_t size) { return WriteAll(out.file(), data, size, error); };
  // The compressors report a running total while Progress adds up steps: totals of 100 and then
  // 250 become steps of 100 and 150. A total that went backwards would wrap around, as the numbers
  // are unsigned.
  const auto advance = [&](uint64_t done) {
    progress.Add(done - reported);
    reported = done;
  };
  bool ok;
  if (plan.lzma) {
    LzmaSettings settings;
    settings.preset = plan.compression;
    settings.threads = threads;
    settings.lengthResidue = static_cast<int>(residue);
    ok = LzmaJoined(payload, settings, read, write, advance, &streamLength, error);
  } else {
    DeflateSettings settings;
    settings.level = plan.compression;
    settings.threads = threads;
    settings.lengthResidue = static_cast<int>(residue);
    ok = DeflateJoined(payload, settings, read, write, advance, &streamLength, error);
  }
  *length = prefix.size() + streamLength;
  // Finish runs only after a successful run, so the message of an earlier failure is not
  // overwritten.
  return ok && chain.Finish(error);
}

std::string Decimal(uint64_t value) { return std::to_string(value); }

// Reads the whole written program back and stores its PE checksum.
bool StoreChecksum(host::OpenFile& file, std::string* error) {
  // The checksum field is looked for in the first 4096 bytes only; a shorter file is cut to what
  // was read. An offset of 0 means that no field was found.
  std::string headers(4096, '\0');
  size_t done = 0;
  if (!file.Seek(0) || !ReadSome(file, headers.data(), headers.size(), &done, error)) return false;
  headers.resize(done);
  const uint64_t field = pe::ChecksumOffset(headers);
  if (field == 0) {
    *error = "the stub is not a Windows program: no checksum to set";
    return false;
  }
  // The checksum's own field does not count towards a PE checksum, so its offset has to be known
  // before the bytes are added.
  pe::Checksum checksum(field);
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  if (!file.Seek(0)) {
    *error = "cannot seek in " + file.path() + ": " + host::LastErrorText();
    return false;
  }
  // A full buffer may mean that more follows. A file that is an exact multiple of the buffer size
  // takes one more read, which returns nothing and ends the loop.
  do {
    if (!ReadSome(file, buffer.get(), kBufferSize, &done, error)) return false;
    checksum.Add(buffer.get(), done);
  } while (done == kBufferSize);
  const std::string value = Le32(checksum.Finish());
  // Reading left the position at the end of the file, so it must move back to the field before the
  // four bytes are written.
  if (!file.Seek(field)) {
    *error = "cannot seek in " + file.path() + ": " + host::LastErrorText();
    return false;
  }
  return WriteAll(file, value.data(), value.size(), error);
}

}  // namespace

bool TempFile::Create(const std::string& near, const char* suffix, std::string* error) {
  if (!file_.CreateUnique(near, suffix)) {
    *error = "cannot create a temporary file next to " + near + ": " + host::LastErrorText();
    return false;
  }
  path_ = file_.path();
  // With all slots taken, or a path too long for one, slot_ ends at kTempSlots. The file is still
  // usable and the destructor still removes it, but RemoveTemporaryFiles will not know of it.
  for (slot_ = 0; slot_ < kTempSlots; ++slot_) {
    if (!gTempUsed[slot_] && path_.size() < kTempPathMax) {
      std::memcpy(gTempPaths[slot_], path_.c_str(), path_.size() + 1);
      gTempUsed[slot_] = 1;
      break;
    }
  }
  return true;
}

// The file is closed before it is removed, since Windows may refuse to delete an open file. The
// error_code overload keeps a failed removal from throwing out of the destructor.
TempFile::~TempFile() {
  Close();
  std::error_code code;
  if (!path_.empty()) std::filesystem::remove(host::PathOf(path_), code);
  Release();
}

// To be called once the file has been renamed. Forgetting the path keeps the destructor from
// deleting anything under the old name.
void TempFile::Kept() {
  path_.clear();
  Release();
}

// The range check covers both "no slot" values, -1 and kTempSlots, so a second call does nothing.
void TempFile::Release() {
  if (slot_ >= 0 && slot_ < kTempSlots) gTempUsed[slot_] = 0;
  slot_ = -1;
}

// The block is the unpacked length in four bytes, then one zlib stream. The string is sized for
// the worst case first; compress2 replaces bound with the real stream length, and the final resize
// cuts off the rest.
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

std::string ProgressText(const WriteProgress& progress, double seconds) {
  const double done = static_cast<double>(progress.done);
  const double total = static_cast<double>(progress.total);
  char line[160];
  int length = std::snprintf(line, sizeof line, "%s %5.1f%%  %.1f / %.1f MB", progress.phase,
                             progress.total ? 100.0 * done / total : 100.0, done / 1e6, total / 1e6);
  // Rate and time left need elapsed time and some bytes done, or they would divide by zero; at the
  // end they are left out. 50 of 200 MB after 10 seconds gives 5.0 MB/s and "0:30 left".
  if (seconds > 0 && progress.done > 0 && progress.done < progress.total) {
    const double rate = done / seconds;
    const uint64_t left = static_cast<uint64_t>((total - done) / rate + 0.5);
    // 3725 seconds split into 1 hour, 2 minutes and 5 seconds, shown as 1:02:05.
    const uint64_t hours = left / 3600, minutes = left / 60 % 60, secondsLeft = left % 60;
    length += std::snprintf(line + length, sizeof line - static_cast<size_t>(length), "  %.1f MB/s  ", rate / 1e6);
    if (hours > 0) {
      std::snprintf(line + length, sizeof line - static_cast<size_t>(length), "%llu:%02llu:%02llu left",
                    static_cast<unsigned long long>(hours), static_cast<unsigned long long>(minutes),
                    static_cast<unsigned long long>(secondsLeft));
    } else {
      std::snprintf(line + length, sizeof line - static_cast<size_t>(length), "%llu:%02llu left",
                    static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(secondsLeft));
    }
  }
  return line;
}

std::string WriterBanner() { return std::string(kWriterName) + " " + kWriterVersion; }

// Reads just the fixed arrays and leaves the flags set.
void RemoveTemporaryFiles() {
  for (int i = 0; i < kTempSlots; ++i) {
    if (gTempUsed[i]) host::RemoveFileNow(gTempPaths[i]);
  }
}

// On failure *error is set and a file already at outPath is left as it was, because that name is
// touched only by the final rename. The result may be null.
bool WritePackage(const PackagePlan& plan, const std::string& stubPath, const std::string& outPath,
                  const WriteOptions& options, WriteResult* result, std::string* error) {
  using namespace package;
  // The entry counts and the indexing of fileLines below divide and multiply by these constants,
  // so uneven lists must be refused first.
  if (plan.header.size() != kHeaderLineCount || plan.registryLines.size() % kRegistryEntryLines ||
      plan.shortcutLines.size() % kShortcutEntryLines ||
      plan.fileLines.size() != plan.archive.size() * kFileEntryLines) {
    *error = "internal error: the package plan has the wrong number of lines";
    return false;
  }
  if (plan.compression < 0 || plan.compression > 9) {
    *error = plan.lzma ? "the LZMA preset must be 0 to 9" : "the compression level must be 0 to 9";
    return false;
  }
  // Level 0 means a stored archive for zlib only; LZMA preset 0 still packs.
  const bool packed = plan.lzma || plan.compression > 0;
  uint64_t payload = 0;
  for (const ArchiveFile& file : plan.archive) {
    if (file.size > kMaxPackageNumber) {
      *error = file.sourcePath + " is larger than 2 GiB - 1 bytes, the most a package can hold";
      return false;
    }
    payload += file.size;
  }
  // A stored archive's sum is not checked here but as part of the whole package size further down.
  if (packed && payload > kMaxPackageNumber) {
    *error = "the files add up to more than 2 GiB - 1 bytes, the most a packed archive can hold";
    return false;
  }

  // The lines that only the writer knows.
  std::vector<std::string> header = plan.header;
  header[kWriterBanner] = WriterBanner();
  header[kRegistryCount] = Decimal(plan.registryLines.size() / kRegistryEntryLines);
  header[kShortcutCount] = Decimal(plan.shortcutLines.size() / kShortcutEntryLines);
  header[kFileCount] = Decimal(plan.archive.size());
  // For LZMA this line is "1" whatever the preset; for zlib it is the level, with 0 for a stored
  // archive.
  header[kArchivePacking] = plan.lzma ? "1" : Decimal(static_cast<uint64_t>(plan.compression));
  header[kArchiveMethod] = Decimal(static_cast<uint64_t>(plan.lzma ? ArchiveMethod::kLzma : ArchiveMethod::kZlib));
  // A missing image gives no block at all and a length line of 0. PackBlock would make a prefix
  // and a stream even from empty content.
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
      // Lines are ended by CR LF and found by their position, so a stray line break would shift
      // every line after it.
      if (line.find_first_of(std::string("\r\n\x1a", 3)) != std::string::npos) {
        *error = "internal error: a package line holds CR, LF or byte 26";
        return false;
      }
    }
  }

  uint64_t stubSize = 0;
  {
    host::OpenFile stub;
    if (!stub.OpenForReading(stubPath)) {
      *error = "cannot open the stub " + stubPath + ": " + host::LastErrorText();
      return false;
    }
    // The size taken here enters the padding and becomes the stub's planned size, so a stub that
    // changes before it is copied fails the write.
    if (!stub.IsRegularFile() || !stub.Size(&stubSize)) {
      *error = "the stub " + stubPath + " is not a readable file";
      return false;
    }
  }

  // The whole program is kept a multiple of 8 bytes long, so that code
  // signing appends its table without padding. A stored archive's length is
  // known now, and line 0 is padded with blanks; a packed one is packed
  // straight into the output behind the text, so its block carries the
  // padding instead (empty deflate blocks before the last one, or zero bytes
  // behind an LZMA block's check value).
  const auto textLength = [&] {
    uint64_t length = 0;
    for (const std::vector<std::string>* list : textLists) {
      for (const std::string& line : *list) length += line.size() + 2;
    }
    return length;
  };
  // Everything but the zlib stream of a packed archive: stub, text, images,
  // N (when packed) and the trailer.
  const uint64_t fixedLength = stubSize + textLength() + topBlock.size() + leftBlock.size() +
                               (packed ? 4 : payload) + 4;
  // A fixed length of 1003 leaves 3 modulo 8 and gets 5 blanks, making 1008; the outer modulo
  // turns 8 into 0 when nothing is needed. textLists points at this same header, so the blanks
  // reach the text written below.
  if (!packed) header[kWriterBanner].append((8 - fixedLength % 8) % 8, ' ');
  // The same sum for a packed archive: with 1003 fixed bytes the stream's length must leave 5
  // modulo 8.
  const unsigned streamResidue = static_cast<unsigned>((8 - fixedLength % 8) % 8);
  const auto checkPackageSize = [&](uint64_t packageSize) {
    if (packageSize <= kMaxPackageNumber) return true;
    *error = "the package would be " + Decimal(packageSize) +
             " bytes long, more than 2 GiB - 1 bytes, the most its trailer can give";
    return false;
  };
  // A stored package's size is already known, so an oversized one is refused before any file is
  // created. A packed one has to wait until its archive is written.
  if (!packed && !checkPackageSize(fixedLength + (8 - fixedLength % 8) % 8 - stubSize)) return false;

  TempFile out;
  if (!out.Create(outPath, ".part", error)) return false;
  std::string text;
  for (const std::vector<std::string>* list : textLists) {
    for (const std::string& line : *list) {
      text += line;
      text += "\r\n";
    }
  }
  text += topBlock;
  text += leftBlock;
  // The payload is counted unpacked, so the total is known before compression and the bar does not
  // depend on how well the files shrink.
  Progress progress(options, stubSize + text.size() + payload);
  // The stub goes through the same size check as the archive's files. The temporary list lives
  // until the call returns, which is as long as the chain inside needs it.
  if (!CopyChain({{stubPath, stubSize}}, stubSize, out, progress, error)) return false;
  if (!WriteAll(out.file(), text.data(), text.size(), error)) return false;
  progress.Add(text.size());
  uint64_t archiveLength = payload;
  if (packed) {
    if (!PackArchive(plan, payload, streamResidue, out, options, progress, &archiveLength, error)) return false;
  } else if (!CopyChain(plan.archive, payload, out, progress, error)) {
    return false;
  }
  const uint64_t programSize = stubSize + text.size() + archiveLength + 4;
  const uint64_t packageSize = programSize - stubSize;
  if (!checkPackageSize(packageSize)) return false;
  // The length covers everything behind the stub, the trailer included, so program size minus this
  // number gives the place where the package starts.
  const std::string trailer = Le32(static_cast<uint32_t>(packageSize));
  if (!WriteAll(out.file(), trailer.data(), trailer.size(), error)) return false;
  uint64_t written = 0;
  // Compares the arithmetic with the real file; a compressor that missed its residue would show up
  // here.
  if (!out.file().Size(&written) || written != programSize || programSize % 8 != 0) {
    *error = "internal error: the program came out " + Decimal(written) + " bytes long instead of " +
             Decimal(programSize) + ", a multiple of 8";
    return false;
  }
  // The checksum covers the whole program, so it has to come after the trailer and while the file
  // is still open.
  if (options.peChecksum && !StoreChecksum(out.file(), error)) return false;
  out.file().MakeRunnable();
  // Closing can bring out a delayed write error, and it must succeed before another program signs
  // the file.
  if (!out.Close()) {
    *error = "cannot write " + out.path() + ": " + host::LastErrorText();
    return false;
  }
  // Signing comes last: the certificate table must end the file.
  if (!options.signCommand.empty() && !SignFile(options.signCommand, out.path(), error)) return false;
  if (!host::RenameOver(out.path(), outPath)) {
    *error = "cannot rename " + out.path() + " to " + outPath + ": " + host::LastErrorText();
    return false;
  }
  out.Kept();
  if (result) {
    std::error_code code;
    // The size is read again because signing may have lengthened the file beyond programSize;
    // packageSize leaves out such an addition.
    result->programSize = std::filesystem::file_size(host::PathOf(outPath), code);
    result->packageSize = packageSize;
    result->archiveSize = archiveLength;
    result->payloadSize = payload;
  }
  return true;
}

}  // namespace packwriter
