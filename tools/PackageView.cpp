/*
 * Reads a finished setup program back, either to report on its package and check it or to unpack
 * its files into a folder. Both ways start with OpenPackage, which finds the package body, lays a
 * window over it and reads its text region; after that, offsets count from the first byte of the
 * body. Unpacked data flows into a sink, which either counts it and keeps a few parts or splits it
 * into files. File entries hold no archive offset, so their order and sizes alone decide which
 * bytes belong to which file. Names are checked before extraction creates anything, while the
 * report lists bad names and fails at its end.
 */
#include "tools/PackageView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "extraction/package/PackageFormat.h"
#include "extraction/package/LzmaBlock.h"
#include "extraction/package/PackageReader.h"
#include "extraction/package/PathRule.h"
#include "extraction/package/UninstallerMark.h"
#include "tools/PeResources.h"
#include "platform/Text.h"
#include "tools/HostSystem.h"
#include "tools/Manifest.h"

namespace packwriter {
namespace {

using namespace package;

// 4 MiB. It bounds the memory taken for an Uninstall.exe, whose size comes from the package.
constexpr uint64_t kLargestUninstallerLookedAt = 4 << 20;

// A file of the host system, read through the reader's interface.
class ProgramFile : public platform::File {
 public:
  bool Open(const std::string& path) { return file_.OpenForReading(path); }
  bool Read(void* buffer, uint32_t size, uint32_t* done) override {
    size_t got = 0;
    // The count is handed on even when the read fails, so a caller has to look at the result and
    // not at the count alone.
    const bool ok = file_.Read(buffer, size, &got);
    *done = static_cast<uint32_t>(got);
    return ok;
  }
  bool Write(const void*, uint32_t) override { return false; }
  bool Seek(uint64_t offset) override { return file_.Seek(offset); }
  bool Size(uint64_t* size) override { return file_.Size(size); }

 private:
  host::OpenFile file_;
};

// A read-only window [offset, offset + size) of another file, so that the
// reader, which counts from the first byte of the package body, can work on
// the program file itself without a copy.
class WindowFile : public platform::File {
 public:
  // Holds the base by reference, so the base must outlive the window. Windows can be nested: an
  // image block is a window over the body, which is itself a window over the program, and the
  // offsets add up.
  WindowFile(platform::File& base, uint64_t offset, uint64_t size)
      : base_(base), offset_(offset), size_(size) {}
  bool Read(void* buffer, uint32_t size, uint32_t* done) override {
    *done = 0;
    // Cannot wrap below zero, since Seek refuses positions beyond the end and Read asks for no
    // more than is left. At position 8 of a 10-byte window, a request for 4 bytes becomes one for
    // 2.
    const uint64_t left = size_ - pos_;
    const uint32_t want = left < size ? static_cast<uint32_t>(left) : size;
    // The end of the window is not an error: the read succeeds with a count of 0.
    if (want == 0) return true;
    // Seeks before reading because the base is shared: other windows and direct reads move its
    // position, while pos_ belongs to this window.
    if (!base_.Seek(offset_ + pos_) || !base_.Read(buffer, want, done)) return false;
    pos_ += *done;
    return true;
  }
  bool Write(const void*, uint32_t) override { return false; }
  bool Seek(uint64_t offset) override {
    // The position just after the last byte is allowed; the next read then returns 0 bytes.
    if (offset > size_) return false;
    pos_ = offset;
    return true;
  }
  bool Size(uint64_t* size) override {
    *size = size_;
    return true;
  }

 private:
  platform::File& base_;
  uint64_t offset_;
  uint64_t size_;
  uint64_t pos_ = 0;
};

// Counts what is written and keeps the first bytes (a BMP's header), and
// the bytes of [captureFrom, captureTo) (one file of the archive).
class CountingSink : public platform::File {
 public:
  bool Read(void*, uint32_t, uint32_t*) override { return false; }
  bool Write(const void* data, uint32_t size) override {
    const auto* bytes = static_cast<const char*>(data);
    // 64 bytes are more than ReadBmpSize looks at, and a header spread over several small writes
    // is still put together.
    if (head.size() < 64) head.append(bytes, std::min<size_t>(size, 64 - head.size()));
    // Takes the part of this write that overlaps the wanted range. With a range of 100 to 150, a
    // write of 20 bytes at count 90 gives from = 100 and to = 110, so 10 bytes are kept, starting
    // at bytes + 10. The next write goes on from 110.
    const uint64_t from = std::max(captureFrom, count), to = std::min(captureTo, count + size);
    if (from < to) captured.append(bytes + (from - count), static_cast<size_t>(to - from));
    count += size;
    return true;
  }
  bool Seek(uint64_t) override { return false; }
  bool Size(uint64_t* size) override {
    *size = count;
    return true;
  }
  uint64_t count = 0;
  std::string head;
  // Equal ends make an empty range, so nothing is captured unless the caller sets them before the
  // first write.
  uint64_t captureFrom = 0, captureTo = 0;
  std::string captured;
};

// The window in body refers to *program. Members are destroyed in reverse order, so body goes
// first, and holding the program through a pointer keeps its address fixed if this struct is
// moved.
struct Opened {
  std::unique_ptr<ProgramFile> program = std::make_unique<ProgramFile>();
  Location location;
  uint64_t fileSize = 0;
  std::unique_ptr<WindowFile> body;
  Package pkg;
};

// The steps depend on each other: the body can be located only in an open file, and the text
// region is read through the window laid over that body. On false, *opened may be partly filled
// and should be dropped.
bool OpenPackage(const std::string& path, Opened* opened, std::string* error) {
  if (!opened->program->Open(path)) {
    *error = "cannot open " + path + ": " + host::LastErrorText();
    return false;
  }
  opened->program->Size(&opened->fileSize);
  std::string why;
  if (!LocatePackage(*opened->program, &opened->location, &why)) {
    *error = path + ": " + why;
    return false;
  }
  opened->body = std::make_unique<WindowFile>(*opened->program, opened->location.bodyOffset,
                                              opened->location.bodySize);
  if (!ReadTextRegion(*opened->body, opened->location.bodySize, nullptr, &opened->pkg, &why)) {
    *error = path + ": " + why;
    return false;
  }
  opened->pkg.bodySize = opened->location.bodySize;
  return true;
}

// The limit counts characters, not bytes, so a UTF-8 sequence is not cut in two. CR is dropped
// without counting and LF counts as one: "ab\r\ncd" with a limit of 3 becomes "ab | ...".
std::string Shortened(const std::string& text, size_t limit) {
  std::string out;
  size_t pos = 0, shown = 0;
  while (pos < text.size() && shown < limit) {
    const size_t start = pos;
    const char32_t c = text::NextCodePoint(text, &pos);
    if (c == '\r') continue;
    if (c == '\n') out += " | ";
    else out.append(text, start, pos - start);
    ++shown;
  }
  if (pos < text.size()) out += "...";
  return out;
}

// The index must be below kHeaderLineCount, as it goes straight into the table. The line's form in
// that table, not its text, decides which note is made.
std::string Explain(int index, const std::string& value) {
  const HeaderLine& format = kHeaderLines[index];
  char buffer[96];
  switch (format.form) {
    case Form::kFlag:
      return IsOn(value) ? " (on)" : " (off)";
    case Form::kColour: {
      const Colour colour = ParseColour(value);
      // The package keeps red in the low byte, so the bytes are printed from the lowest up:
      // 0x0080FF shows as #FF8000, the form the manifest takes.
      if (colour.system) std::snprintf(buffer, sizeof buffer, " (system colour %u)", colour.value);
      else std::snprintf(buffer, sizeof buffer, " (#%02X%02X%02X)", colour.value & 0xFF,
                         (colour.value >> 8) & 0xFF, (colour.value >> 16) & 0xFF);
      return buffer;
    }
    case Form::kFontSize:
      std::snprintf(buffer, sizeof buffer, " (%d px)", FontHeightOfLine(value));
      return buffer;
    default:
      return "";
  }
}

// The names must stand in the order of the entry's lines, and the list must hold names.size()
// lines from first on.
std::string Fields(const LineList& list, size_t first, const std::vector<const char*>& names) {
  std::string out;
  for (size_t j = 0; j < names.size(); ++j) {
    out += "    ";
    out += names[j];
    // Pads to a column of 13: "Root" gets 9 blanks. The min keeps the unsigned difference from
    // wrapping, so a name of 12 letters or more still gets one blank.
    out += std::string(13 - std::min<size_t>(12, std::strlen(names[j])), ' ');
    out += list[first + j];
    out += "\n";
  }
  return out;
}

// A forged count can ask for millions of (empty) entries; the report shows
// the first ones and says how many more there are.
constexpr int32_t kEntriesShown = 1000;
// Ours is about 120 KB; a stub far larger is not looked into.
constexpr uint64_t kLargestStubLookedAt = 64 * 1024 * 1024;

std::string MoreEntries(int32_t count) {
  return count > kEntriesShown ? "  ... and " + std::to_string(count - kEntriesShown) + " more\n" : "";
}

std::string Bmp(const CountingSink& sink) {
  int32_t width = 0, height = 0;
  if (!ReadBmpSize(sink.head, &width, &height)) return "not a BMP file";
  return "BMP " + std::to_string(width) + " x " + std::to_string(height);
}

// Our uninstaller carries its product name in its version information,
// UTF-16; the text up to its end names it with its version.
std::string UninstallerName(const std::string& bytes) {
  std::string wanted;
  for (const char c : std::string(TOLQ_UNINSTALLER_PRODUCT)) {
    wanted += c;
    // A zero after each byte turns ASCII text into UTF-16 with the low byte first, so the name can
    // be found with a plain byte search.
    wanted += '\0';
  }
  const size_t at = bytes.find(wanted);
  if (at == std::string::npos) return std::string();
  std::string name;
  // Walks in steps of one UTF-16 unit and stops at the terminator, at the first character above
  // 0xFF or after 64 characters. Testing i + 1 keeps the pair inside the bytes.
  for (size_t i = at; i + 1 < bytes.size() && bytes[i] != '\0' && bytes[i + 1] == '\0' && name.size() < 64; i += 2) {
    name += bytes[i];
  }
  return name;
}

// A program's icon sizes and version information, as lines under `indent`.
std::string IdentityLines(const std::string& program, const std::string& indent) {
  std::vector<pe::Resource> resources;
  std::string why;
  // Unreadable resources cost one line of the report and do not make the inspection fail.
  if (!pe::ReadResources(program, &resources, &why)) return indent + "resources: " + why + "\n";
  std::string out = indent + "icon       ";
  std::vector<pe::IconImage> images;
  if (!pe::FirstIcon(resources, &images)) out += "none";
  for (size_t i = 0; i < images.size(); ++i) {
    const pe::IconImage& image = images[i];
    // An icon directory has one byte for each side and writes 256 as 0.
    const int width = image.width == 0 ? 256 : image.width, height = image.height == 0 ? 256 : image.height;
    out += (i ? ", " : "") + std::to_string(width) + "x" + std::to_string(height) + " " +
           std::to_string(image.bitCount) + "-bit" + (image.data.compare(0, 4, "\x89PNG") == 0 ? " PNG" : "");
  }
  out += "\n" + indent + "version    ";
  const auto version = std::find_if(resources.begin(), resources.end(), [](const pe::Resource& r) {
    return r.type.Is(pe::kVersionType);
  });
  pe::VersionInfo info;
  if (version == resources.end()) {
    out += "none\n";
  } else if (!pe::ReadVersionResource(version->data, &info)) {
    out += "damaged\n";
  } else {
    out += std::to_string(info.fixed[0]) + "." + std::to_string(info.fixed[1]) + "." + std::to_string(info.fixed[2]) +
           "." + std::to_string(info.fixed[3]) + "\n";
    for (const auto& [name, value] : info.strings) {
      char line[64];
      // A long name is cut to fit the buffer, but the value is added outside it and stays whole.
      std::snprintf(line, sizeof line, "%s  %-17s ", indent.c_str(), name.c_str());
      out += line + value + "\n";
    }
  }
  uint32_t offset = 0, size = 0;
  pe::SecurityDirectory(program, &offset, &size);
  // Tells whether a certificate table is present and how large it is; the signature itself is not
  // verified.
  out += indent + "signature  " + (size == 0 ? std::string("none") : "a certificate table of " + std::to_string(size) + " bytes") +
         "\n";
  return out;
}

// The file entry that installs Uninstall.exe into the installation folder;
// -1 when there is none.
int32_t UninstallerEntry(const Package& pkg) {
  const int32_t count = ParseInt(pkg, kFileCount);
  for (int32_t i = 0; i < count; ++i) {
    const size_t first = static_cast<size_t>(i) * kFileEntryLines;
    std::string name(pkg.fileList[first]);
    // The cast to unsigned char matters: tolower is undefined for the negative values that letters
    // beyond ASCII can have in a char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An empty target stands for the installation folder; an Uninstall.exe that goes elsewhere
    // does not count. The first match wins.
    if (name == "uninstall.exe" && pkg.fileList[first + 3].empty()) return i;
  }
  return -1;
}

// Where the package's Uninstall.exe comes from.
std::string UninstallerLine(const Package& pkg, int32_t entry, const std::string& bytes) {
  if (entry < 0) {
    // A mere remark: the inspection does not fail because of it.
    return IsOn(pkg, kRegisterUninstall) ? "none: RegisterUninstall is on, but no file installs Uninstall.exe"
                                              : "none";
  }
  const std::string name = UninstallerName(bytes);
  return "file " + std::to_string(entry) + ", Uninstall.exe: " +
         (name.empty() ? "the package's own (not " TOLQ_UNINSTALLER_PRODUCT ")"
                       : name + ", the uninstaller that setup-pack adds");
}

// How a packed archive was packed: "packed, zlib level 9" or "packed, LZMA
// preset 9, dictionary 64 MiB" (from the LZMA block's own header).
std::string MethodText(platform::File& body, const Blocks& blocks, const Package& pkg) {
  ArchiveMethod method = ArchiveMethod::kZlib;
  if (!ArchiveMethodOf(pkg, &method)) return "packed, by an unknown method";
  if (method == ArchiveMethod::kZlib) return "packed, zlib level " + std::to_string(ParseInt(pkg, kArchivePacking));
  uint8_t header[kLzmaBlockHeaderSize];
  uint32_t done = 0;
  // The order of these tests matters. The length is compared first, so that bytes after a short
  // archive are not taken for its header, and the dictionary byte must be in range before
  // LzmaDictionarySize gets it. The read also moves the position of the body, so callers must seek
  // again.
  if (blocks.archiveLength < sizeof header || !body.Seek(blocks.archiveOffset) ||
      !body.Read(header, sizeof header, &done) || done != sizeof header || header[4] != kLzmaBlockMark ||
      header[6] > kLzmaLargestDictionaryByte) {
    return "packed, LZMA (its header is damaged)";
  }
  const uint32_t dictionary = LzmaDictionarySize(header[6]);
  // 67108864 bytes give "64 MiB" and 524288 bytes give "512 KiB"; the shift drops any remainder.
  const std::string size = dictionary >= 1024 * 1024 ? std::to_string(dictionary >> 20) + " MiB"
                                                     : std::to_string(dictionary >> 10) + " KiB";
  return "packed, LZMA preset " + std::to_string(header[5]) + ", dictionary " + size;
}

const char* UnpackText(UnpackResult result) {
  switch (result) {
    case UnpackResult::kComplete: return "unpacks completely";
    case UnpackResult::kIncomplete: return "DAMAGED: does not unpack to its stated length with a valid check";
    default: return "DAMAGED: its stated length is impossible";
  }
}

// Writes the archive, entry by entry, into files below a folder: each
// Write goes to the file whose bytes come next.
class SplittingSink : public platform::File {
 public:
  struct Entry {
    std::string path;  // host path
    uint64_t size;
  };
  // Entries must come in the order of their bytes in the archive. The error string must outlive
  // the sink and be empty at the start, because Finish takes a text in it for a failure.
  SplittingSink(std::vector<Entry> entries, std::string* error)
      : entries_(std::move(entries)), error_(error) {}
  bool Read(void*, uint32_t, uint32_t*) override { return false; }
  bool Seek(uint64_t) override { return false; }
  bool Size(uint64_t* size) override {
    *size = 0;
    return true;
  }
  // A write need not end where a file ends. With files of 3 and 5 bytes, a write of 6 puts 3 into
  // the first and 3 into the second, which then has room for 2 more.
  bool Write(const void* data, uint32_t size) override {
    const char* in = static_cast<const char*>(data);
    while (size > 0) {
      // This also happens when a file could not be created. Write still returns true then and
      // drops the rest, and the message waits in *error_, so a caller has to look there as well.
      if (!NextWithRoom()) return true;  // bytes beyond the last file are not wanted
      // At least 1, since NextWithRoom has just found filled_ below the size; each round therefore
      // takes some bytes and the loop ends.
      const uint64_t room = entries_[index_].size - filled_;
      const uint32_t now = room < size ? static_cast<uint32_t>(room) : size;
      if (!file_.Write(in, now)) {
        *error_ = "cannot write " + entries_[index_].path + ": " + host::LastErrorText();
        return false;
      }
      filled_ += now;
      in += now;
      size -= now;
    }
    return true;
  }
  // Creates the files that are still due (all of them empty ones when the
  // archive was complete); false when a file with bytes is still short.
  bool Finish() {
    // Call this once, after the last write. The last full file is still open at that point, and
    // empty files behind it do not exist yet.
    NextWithRoom();
    if (index_ < entries_.size()) {
      *error_ = "the archive ends inside " + entries_[index_].path;
      return false;
    }
    file_.Close();
    // After a failed creation index_ lies beyond the end and passes the test above, so the text is
    // what tells failure from success.
    return error_->empty();
  }
  size_t completed() const { return index_; }

 private:
  // Moves to the first file that still takes bytes, creating the files on
  // the way; false when every file is complete.
  bool NextWithRoom() {
    while (index_ < entries_.size()) {
      if (!file_.IsOpen()) {
        std::error_code code;
        // The result is not looked at: if the folder is missing, creating the file fails next and
        // gives the message.
        std::filesystem::create_directories(host::PathOf(entries_[index_].path).parent_path(), code);
        if (!file_.CreateForWriting(entries_[index_].path)) {
          *error_ = "cannot create " + entries_[index_].path + ": " + host::LastErrorText();
          // Beyond the end, so that later calls open nothing more and the first message is kept.
          index_ = entries_.size() + 1;
          return false;
        }
        filled_ = 0;
      }
      // A file of size 0 fails this test straight after its creation, so it is closed empty and
      // the loop moves on to the next one.
      if (filled_ < entries_[index_].size) return true;
      // Has to come before the next round, which creates the next file only if none is open.
      file_.Close();
      ++index_;
    }
    return false;
  }
  std::vector<Entry> entries_;
  std::string* error_;
  size_t index_ = 0;
  // Bytes written to the open file so far; set back to 0 when the next one is created.
  uint64_t filled_ = 0;
  host::OpenFile file_;
};

// The names of the package that break the path rule, one line each, the
// first ones of a forged package only.
std::string NameFaults(const Package& pkg) {
  constexpr int kFaultsShown = 20;
  std::string out;
  int shown = 0;
  package::CheckPackageNames(pkg, [&](const NameFault& fault) {
    // The 21st fault adds the closing line and ends the scan by returning false. An empty result
    // means that no name breaks the rule, and both callers use it as that test.
    if (++shown > kFaultsShown) {
      out += "  ... and more\n";
      return false;
    }
    out += "  " + std::string(fault.section) + " " + std::to_string(fault.index) + " " + fault.field + " \"" +
           fault.path + "\": " + PathFaultText(fault.fault) + "\n";
    return true;
  });
  return out;
}

}  // namespace

// Adds to *report as it goes, so after a failure of a later check the report still holds what was
// found up to there. If the package cannot be opened, the report stays untouched.
bool InspectProgram(const std::string& programPath, std::string* report, std::string* error) {
  Opened opened;
  if (!OpenPackage(programPath, &opened, error)) return false;
  const Package& pkg = opened.pkg;
  const Location& location = opened.location;
  std::string& out = *report;
  char buffer[512];
  std::snprintf(buffer, sizeof buffer,
                "program    %s, %llu bytes\npackage    at offset %llu, %llu bytes (trailer), body %llu bytes\n",
                programPath.c_str(), static_cast<unsigned long long>(opened.fileSize),
                static_cast<unsigned long long>(location.bodyOffset),
                static_cast<unsigned long long>(location.bodySize + 4),
                static_cast<unsigned long long>(location.bodySize));
  out += buffer;
  std::string stub;
  // Reads the program in front of the package for its icon, version and signature. The limit
  // bounds the memory and also keeps the size within the 32 bits that Read takes.
  if (location.bodyOffset <= kLargestStubLookedAt) {
    stub.resize(static_cast<size_t>(location.bodyOffset));
    uint32_t done = 0;
    if (!opened.program->Seek(0) || !opened.program->Read(stub.data(), static_cast<uint32_t>(stub.size()), &done)) {
      stub.clear();
    }
    stub.resize(done);
  }
  out += IdentityLines(stub, "");
  // The 4 bytes are the trailer behind the body. In a file of 1000 bytes with a body of 300 at
  // offset 600, the trailer ends at 904 and 96 bytes follow.
  const uint64_t after = opened.fileSize - (location.bodyOffset + location.bodySize + 4);
  if (after > 0) {
    out += "           the certificate table, " + std::to_string(after) + " bytes, follows the trailer\n";
  }

  out += "\nheader lines\n";
  for (int i = 0; i < kHeaderLineCount; ++i) {
    std::string value(pkg.Line(i));
    std::string note = Explain(i, value);
    if (i == kLicenseText) {
      std::string stored;
      // The licence is scrambled as code page 1251 bytes, while the package holds its lines
      // decoded. It must go back to bytes before it is descrambled, and the size shown counts
      // those bytes.
      text::EncodeCp1251(value, &stored);
      const std::string plain = text::DecodeCp1251(DescrambleLicense(stored));
      note = " (" + std::to_string(stored.size()) + " bytes)";
      value = Shortened(plain, 70);
    }
    if (i == kWriterBanner) {
      const size_t end = value.find_last_not_of(' ');
      // Counts the blanks at the end, so they can be given as a number: "abc" and three blanks
      // give end = 2 and padding = 6 - 3 = 3. A value of blanks alone has no end and is all
      // padding.
      const size_t padding = value.size() - (end == std::string::npos ? 0 : end + 1);
      value.resize(value.size() - padding);
      if (padding > 0) note = " (+" + std::to_string(padding) + " blanks)";
    }
    if (!kHeaderLines[i].readBySetup) note += " (not read by the setup program)";
    std::snprintf(buffer, sizeof buffer, "  %2d %-22s ", i, kHeaderLines[i].name);
    out += buffer;
    out += value + note + "\n";
  }

  const int32_t registryCount = ParseInt(pkg, kRegistryCount);
  out += "\nregistry entries: " + std::to_string(registryCount > 0 ? registryCount : 0) + "\n";
  // A negative count is shown as 0 above and gives no rounds here.
  for (int32_t i = 0; i < registryCount && i < kEntriesShown; ++i) {
    const size_t first = static_cast<size_t>(i) * kRegistryEntryLines;
    const int32_t root = ParseInt(pkg.registryList[first]);
    out += "  [" + std::to_string(i) + "] " + NameOfRootKey(RootKeyOfCode(root)).longName + "\n";
    out += Fields(pkg.registryList, first, {"Root", "Key", "Name", "Value", "Type"});
  }
  out += MoreEntries(registryCount);
  const int32_t shortcutCount = ParseInt(pkg, kShortcutCount);
  out += "\nshortcut entries: " + std::to_string(shortcutCount > 0 ? shortcutCount : 0) + "\n";
  for (int32_t i = 0; i < shortcutCount && i < kEntriesShown; ++i) {
    out += "  [" + std::to_string(i) + "]\n";
    out += Fields(pkg.shortcutList, static_cast<size_t>(i) * kShortcutEntryLines,
                  {"Location", "Name", "Target", "WorkingDir", "Arguments", "Description"});
  }
  out += MoreEntries(shortcutCount);
  const int32_t fileCount = ParseInt(pkg, kFileCount);
  out += "\nfile entries: " + std::to_string(fileCount > 0 ? fileCount : 0) + "\n";
  uint64_t archiveAt = 0;
  const int32_t uninstaller = UninstallerEntry(pkg);
  uint64_t uninstallerAt = 0, uninstallerSize = 0;
  // Runs through all entries, not just those shown, because offsets are running sums and the
  // uninstaller may come late. Sizes of 100, 0 and 50 give the offsets 0, 100 and 100.
  for (int32_t i = 0; i < fileCount; ++i) {
    const size_t first = static_cast<size_t>(i) * kFileEntryLines;
    if (i == uninstaller) {
      uninstallerAt = archiveAt;
      // A negative size counts as 0, just as in the sum below, so the two agree on where the next
      // file starts.
      uninstallerSize = static_cast<uint64_t>(std::max(ParseInt(pkg.fileList[first + 1]), 0));
    }
    if (i < kEntriesShown) {
      out += "  [" + std::to_string(i) + "] at archive offset " + std::to_string(archiveAt) + "\n";
      out += Fields(pkg.fileList, first, {"Name", "Size", "Attributes", "Target", "Replace"});
    }
    const int32_t size = ParseInt(pkg.fileList[first + 1]);
    if (size > 0) archiveAt += static_cast<uint64_t>(size);
  }
  out += MoreEntries(fileCount);

  // Bad names are listed here, but the failure waits until the end, so that the report also covers
  // the blocks and the archive.
  const std::string faults = NameFaults(pkg);
  out += faults.empty() ? "\npath rule: OK, every name stays in its folder\n"
                        : "\npath rule: FAILED, the setup program refuses this package:\n" + faults;

  Blocks blocks;
  if (!LocateBlocks(pkg, &blocks, error)) return false;
  out += "\nblocks (offsets in the package body)\n";
  std::snprintf(buffer, sizeof buffer, "  text region   offset 0, %d bytes\n", pkg.dataOffset);
  out += buffer;
  const struct {
    const char* name;
    uint64_t offset, length;
  } images[] = {{"top image ", blocks.topOffset, blocks.topLength},
                {"left image", blocks.leftOffset, blocks.leftLength}};
  for (const auto& image : images) {
    std::snprintf(buffer, sizeof buffer, "  %s    offset %llu, %llu bytes", image.name,
                  static_cast<unsigned long long>(image.offset),
                  static_cast<unsigned long long>(image.length));
    out += buffer;
    if (image.length == 0) {
      out += ": empty, no picture\n";
      continue;
    }
    // A new window starts at position 0 and ends with the block, so a damaged image cannot make
    // the unpacker read into the next block.
    WindowFile block(*opened.body, image.offset, image.length);
    CountingSink sink;
    uint64_t written = 0;
    const UnpackResult result = UnpackBlock(block, sink, &written);
    out += ", " + std::to_string(written) + " bytes unpacked, " + Bmp(sink) + ", " + UnpackText(result) + "\n";
    // A damaged picture is only a missing picture to the setup program, but
    // an impossible length ends its extraction.
    if (result == UnpackResult::kFatal) {
      *error = programPath + ": an image block gives an impossible length";
      return false;
    }
  }

  const uint64_t needed = ArchiveBytesNeeded(pkg);
  const bool packed = ParseInt(pkg, kArchivePacking) > 0;
  ArchiveMethod method = ArchiveMethod::kZlib;
  const bool knownMethod = ArchiveMethodOf(pkg, &method);
  std::string uninstallerBytes;
  std::snprintf(buffer, sizeof buffer, "  archive       offset %llu, %llu bytes, %s\n",
                static_cast<unsigned long long>(blocks.archiveOffset),
                static_cast<unsigned long long>(blocks.archiveLength),
                packed ? MethodText(*opened.body, blocks, pkg).c_str() : "stored");
  out += buffer;
  std::string verdict;
  if (packed && !knownMethod) {
    verdict = "the archive is packed by a method the setup program does not know (line 66: " +
              std::string(pkg.Line(kArchiveMethod)) + ")";
  } else if (packed) {
    // Reading the images and the LZMA header has moved the position, and UnpackArchive gets no
    // offset, so it depends on this seek.
    if (!opened.body->Seek(blocks.archiveOffset)) return false;
    CountingSink sink;
    // Ours is small: a large Uninstall.exe is not looked into.
    if (uninstallerSize <= kLargestUninstallerLookedAt) {
      // The archive is unpacked once, so the range of the uninstaller must be set beforehand to be
      // caught on the way. Without such an entry both ends are 0 and nothing is caught.
      sink.captureFrom = uninstallerAt;
      sink.captureTo = uninstallerAt + uninstallerSize;
    }
    uint64_t written = 0;
    const UnpackResult result = UnpackArchive(method, *opened.body, sink, &written);
    uninstallerBytes = std::move(sink.captured);
    out += "  archive       " + std::to_string(written) + " bytes unpacked, " + UnpackText(result) + "\n";
    if (result != UnpackResult::kComplete) {
      verdict = "the packed archive is damaged";
    } else if (written < needed) {
      // Less than needed is a fault; bytes beyond the last file are accepted.
      verdict = "the archive holds " + std::to_string(written) + " bytes, less than the " +
                std::to_string(needed) + " bytes of its files";
    }
  } else if (blocks.archiveLength < needed) {
    verdict = "the archive holds " + std::to_string(blocks.archiveLength) + " bytes, less than the " +
              std::to_string(needed) + " bytes of its files";
  } else if (uninstaller >= 0 && uninstallerSize <= kLargestUninstallerLookedAt) {
    // In a stored archive the uninstaller lies as it is and can be read directly. This branch is
    // reached only after the archive has proved long enough for its files.
    uninstallerBytes.resize(static_cast<size_t>(uninstallerSize));
    uint32_t done = 0;
    if (!opened.body->Seek(blocks.archiveOffset + uninstallerAt) ||
        !opened.body->Read(uninstallerBytes.data(), static_cast<uint32_t>(uninstallerSize), &done)) {
      // A failed read leaves no bytes, so the identity lines are skipped and the check goes on.
      uninstallerBytes.clear();
    }
  }
  out += "  files need    " + std::to_string(needed) + " bytes\n";
  if (!verdict.empty()) {
    *error = programPath + ": " + verdict;
    out += "archive check: FAILED, " + verdict + "\n";
    return false;
  }
  out += "archive check: OK\n";
  out += "\nuninstaller   " + UninstallerLine(pkg, uninstaller, uninstallerBytes) + "\n";
  if (!uninstallerBytes.empty()) out += IdentityLines(uninstallerBytes, "  ");
  // Comes last, so a fault in the archive is the one named in *error when both are present; the
  // report shows the names in either case.
  if (!faults.empty()) {
    *error = programPath + ": a name in the package leaves its folder (see \"path rule\")";
    return false;
  }
  return true;
}

// *report is filled only after success. After a failure, files already written stay in the folder.
bool ExtractProgram(const std::string& programPath, const std::string& folder, std::string* report,
                    std::string* error) {
  Opened opened;
  if (!OpenPackage(programPath, &opened, error)) return false;
  Blocks blocks;
  if (!LocateBlocks(opened.pkg, &blocks, error)) {
    *error = programPath + ": " + *error;
    return false;
  }
  const Package& pkg = opened.pkg;
  // Must come before the first folder is created: the names are joined to the target folder below,
  // and a name that leaves its folder would write outside it.
  const std::string refused = NameFaults(pkg);
  if (!refused.empty()) {
    *error = programPath + ": refused to extract, these names break the path rule:\n" + refused;
    // Takes off the line feed that ends the last fault, so the message ends without an empty line.
    error->pop_back();
    return false;
  }
  const int32_t count = ParseInt(pkg, kFileCount);
  std::vector<SplittingSink::Entry> entries;
  for (int32_t i = 0; i < count; ++i) {
    const size_t first = static_cast<size_t>(i) * kFileEntryLines;
    // The rule leaves names of plain parts only: each separator becomes the
    // host's.
    std::string relative(pkg.fileList[first]);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const int32_t size = ParseInt(pkg.fileList[first + 1]);
    // Entries without bytes are listed too, so that the sink creates them as empty files and the
    // order stays that of the archive.
    entries.push_back({folder + "/" + relative, size > 0 ? static_cast<uint64_t>(size) : 0});
  }
  const uint64_t needed = ArchiveBytesNeeded(pkg);
  std::error_code code;
  std::filesystem::create_directories(host::PathOf(folder), code);
  if (code) {
    *error = "cannot create " + folder + ": " + host::ErrorText(code);
    return false;
  }
  std::string sinkError;
  // The sink gets its own copy of the list, because the report reads the entries again at the end.
  SplittingSink sink(entries, &sinkError);
  if (ParseInt(pkg, kArchivePacking) > 0) {
    ArchiveMethod method = ArchiveMethod::kZlib;
    if (!ArchiveMethodOf(pkg, &method)) {
      *error = programPath + ": the archive is packed by a method this tool does not know (line 66: " +
               std::string(pkg.Line(kArchiveMethod)) + ")";
      return false;
    }
    if (!opened.body->Seek(blocks.archiveOffset)) return false;
    uint64_t written = 0;
    const UnpackResult result = UnpackArchive(method, *opened.body, sink, &written);
    // Look here before the result: when the sink refuses a write, unpacking cannot complete, and a
    // full disk would be reported as a damaged archive.
    if (!sinkError.empty()) {
      *error = sinkError;
      return false;
    }
    if (result != UnpackResult::kComplete) {
      *error = programPath + ": the packed archive is damaged; the files written so far may be cut short";
      return false;
    }
  } else {
    std::string copyError;
    // Takes no more than the files need and no more than there is. If the archive is short, the
    // copy itself can succeed, and Finish then names the file that was cut off.
    const uint64_t take = blocks.archiveLength < needed ? blocks.archiveLength : needed;
    if (!CopyRange(*opened.body, blocks.archiveOffset, take, sink, &copyError)) {
      *error = sinkError.empty() ? programPath + ": " + copyError : sinkError;
      return false;
    }
  }
  // Needed even when the unpacking went well: it creates the empty files at the end and finds a
  // file that is still short.
  if (!sink.Finish()) {
    *error = programPath + ": " + sinkError;
    return false;
  }
  for (const auto& entry : entries) {
    *report += entry.path + " (" + std::to_string(entry.size) + " bytes)\n";
  }
  return true;
}

}  // namespace packwriter
