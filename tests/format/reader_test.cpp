// Locating the package, reading the text region, inflating blocks and the
// whole extraction over the host file system.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "extraction/package/PackageFormat.h"
#include "extraction/package/PackageReader.h"
#include "platform/File_host.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/PackageBuilder.h"

namespace {

using package::UnpackResult;
using testing_support::Le32;
using testing_support::MemoryFile;
using testing_support::PackBlock;
using testing_support::RawPackage;

// Keeps the success flag beside the parsed package, so a test can assert the flag before it looks
// at the lines.
struct TextResult {
  bool ok;
  package::Package pkg;
};

// Reads a text region from memory. The body is taken by value because the file works on a pointer
// to it, and this copy lives until the read is over. A small piece makes the reader cope with
// short reads; with the default a read is not cut, and a null expand leaves the lines as stored.
TextResult ReadText(std::string body, uint32_t piece = UINT32_MAX,
                    const package::ExpandFunction& expand = nullptr) {
  MemoryFile file(&body);
  file.maxReadPiece = piece;
  TextResult result{false, {}};
  std::string error;
  result.ok = package::ReadTextRegion(file, body.size(), expand, &result.pkg, &error);
  return result;
}

TEST(TextRegion, ReadsSectionsAndCountsOffset) {
  RawPackage raw;
  raw.registry = {"2", "Software\\Vendor", "Path", "%PROGDR%", "String"};
  raw.shortcuts = {"Рабочий стол", "App", "app.exe", "", "", ""};
  raw.files = {"a.txt", "3", "32", "", "", "b.txt", "0", "32", "", ""};
  // Three stored bytes become six in UTF-8. The offset below has to count the stored ones, or the
  // blocks behind the text would be looked for in the wrong place.
  raw.header[package::kProgramName] = "\xD2\xF3\xEB";  // "Тул" in cp1251
  raw.FixCounts();
  const std::string text = raw.Text();
  // Pieces of 1 and 7 bytes put read boundaries inside lines and between a CR and its LF. Lines
  // and offset must not depend on where the reads were cut.
  for (uint32_t piece : {UINT32_MAX, 1u, 7u}) {
    const TextResult r = ReadText(raw.Body(), piece);
    ASSERT_TRUE(r.ok) << piece;
    EXPECT_EQ(r.pkg.header.size(), 84u);
    EXPECT_EQ(r.pkg.Line(package::kProgramName), "Тул");
    EXPECT_EQ(r.pkg.registryList.size(), 5u);
    EXPECT_EQ(r.pkg.registryList[3], "%PROGDR%");
    EXPECT_EQ(r.pkg.shortcutList.size(), 6u);
    EXPECT_EQ(r.pkg.fileList.size(), 10u);
    EXPECT_EQ(r.pkg.fileList[5], "b.txt");
    // The offset is the length of the text as stored, with two bytes for each line end, so it
    // points at the first byte behind the text.
    EXPECT_EQ(r.pkg.dataOffset, static_cast<int32_t>(text.size())) << piece;
  }
}

// A count is read as the leading number of its line, so "1 entry" gives 1 and hence 5 registry
// lines. Text without a number at its very start gives 0, and so does a negative count; neither
// makes the read fail.
TEST(TextRegion, CountLinesFollowTheNumberRule) {
  const struct {
    const char* count;
    size_t lines;
    const char* why;
  } cases[] = {
      {"1", 5, "one entry"},
      {"1 entry", 5, "count with trailing text"},
      {" 1", 0, "leading blank reads as 0"},
      {"", 0, "empty"},
      {"-1", 0, "negative"},
      {"abc", 0, "not a number"},
  };
  for (const auto& c : cases) {
    RawPackage raw;
    raw.registry = {"2", "Key", "Name", "Value", "String"};
    raw.FixCounts();
    // Set after FixCounts, which would otherwise put the real count back.
    raw.header[package::kRegistryCount] = c.count;
    const TextResult r = ReadText(raw.Body());
    ASSERT_TRUE(r.ok) << c.why;
    EXPECT_EQ(r.pkg.registryList.size(), c.lines) << c.why;
  }
}

TEST(TextRegion, LineEnds) {
  const struct {
    std::string tail;  // what follows the 83 first header lines
    std::string line83;
    // A line counts as its length plus two, whatever really ended it. "x\ry" gives 1 + 2 = 3
    // although one CR was there, "x\ny" gives 3 + 2 = 5, and a line after the end of input gives 0
    // + 2 = 2.
    int32_t extraOffset;  // dataOffset beyond the 83 first lines
    const char* why;
  } cases[] = {
      {"x\r\n", "x", 3, "CR LF"},
      {"x\ry", "x", 3, "CR alone ends the line"},
      {"x\r\n\ny", "x", 3, "only one LF is consumed"},
      {"x\ny\r\n", "x\ny", 5, "LF alone is part of the line"},
      {"x\x1Ay\r\n", "x", 3, "byte 26 ends the input"},
      {"\x1A", "", 2, "input already ended: an empty line"},
  };
  for (const auto& c : cases) {
    std::string body;
    for (int i = 0; i < 83; ++i) body += "0\r\n";
    const int32_t prefix = static_cast<int32_t>(body.size());
    body += c.tail;
    // Without the padding the byte 26 case would have a body of 250 bytes but an offset of 251,
    // and the read would fail for running past the body.
    body += std::string(16, 'z');  // room for the offset of virtual lines
    const TextResult r = ReadText(body);
    ASSERT_TRUE(r.ok) << c.why;
    EXPECT_EQ(r.pkg.Line(83), c.line83) << c.why;
    EXPECT_EQ(r.pkg.dataOffset, prefix + c.extraOffset) << c.why;
  }
}

TEST(TextRegion, LineFeedSplitAcrossBufferBoundary) {
  // The 64 KiB read buffer ends between the CR and its LF.
  std::string body;
  for (int i = 0; i < 83; ++i) body += "0\r\n";
  // The lines so far take 249 bytes, so fill is 65536 - 249 - 1 = 65286. That puts the CR at byte
  // 65535, the last one of the first buffer, and the LF at byte 65536, the first one of the next.
  const size_t fill = 65536 - body.size() - 1;
  body += std::string(fill, 'a') + "\r\n";
  body += "next";
  const TextResult r = ReadText(body);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pkg.Line(83).size(), fill);
  // The LF still belongs to the line end, so the offset is one byte into the second buffer. A
  // reader that forgot the pending CR would take the LF for text.
  EXPECT_EQ(r.pkg.dataOffset, static_cast<int32_t>(65536 + 1));
}

TEST(TextRegion, FileLinesAreExpandedButCountedAsStored) {
  RawPackage raw;
  raw.files = {"%PROGFS%\\a.txt", "1", "32", "", ""};
  raw.FixCounts();
  // Stands in for the real macro expansion: it replaces the 8 characters of "%PROGFS%" with 16
  // others. If the expanded line were counted, the offset would come out 8 bytes too high.
  const TextResult r = ReadText(raw.Body(), UINT32_MAX, [](const std::string& line) {
    return line.rfind("%PROGFS%", 0) == 0 ? "C:\\Program Files" + line.substr(8) : line;
  });
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pkg.fileList[0], "C:\\Program Files\\a.txt");
  EXPECT_EQ(r.pkg.dataOffset, static_cast<int32_t>(raw.Text().size()));
}

TEST(TextRegion, ShortTextGivesEmptyLinesWithinTheBody) {
  RawPackage raw;
  raw.FixCounts();
  // Set after FixCounts, which would count the empty file list as 0.
  raw.header[package::kFileCount] = "2";  // ten lines that are not there
  std::string body = raw.Text();
  const size_t textSize = body.size();
  // Byte 26 ends the text. The 100 bytes behind it are not read as lines, but they make the body
  // long enough for the two bytes that each missing line still counts.
  body += std::string(64, '\0') + "\x1A" + std::string(100, 'b');
  // The NUL bytes form one line up to the end of text; then empty lines.
  const TextResult r = ReadText(body);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pkg.fileList.size(), 10u);
  EXPECT_EQ(r.pkg.fileList[0].size(), 64u);
  EXPECT_EQ(r.pkg.fileList[9], "");
  // The line of NUL bytes counts 64 + 2 = 66, and the nine missing lines count 2 each, together 84
  // bytes beyond the stored text.
  EXPECT_EQ(r.pkg.dataOffset, static_cast<int32_t>(textSize + 66 + 9 * 2));
}

// The full text is 84 * 3 = 252 bytes, and an offset equal to the body size is still allowed. Two
// bytes less leave 250, while the last line still counts up to 252. Six bytes less leave 246, and
// the two missing lines count up to 250.
TEST(TextRegion, TextRunningPastTheBodyFails) {
  std::string body;
  for (int i = 0; i < 84; ++i) body += "0\r\n";
  EXPECT_TRUE(ReadText(body).ok) << "text region exactly filling the body";
  EXPECT_FALSE(ReadText(body.substr(0, body.size() - 2)).ok) << "last line without CR LF";
  EXPECT_FALSE(ReadText(body.substr(0, body.size() - 6)).ok) << "two lines short";
}

TEST(TextRegion, ForgedCountFailsWithoutGrowingMemory) {
  RawPackage raw;
  raw.FixCounts();
  // This asks for over ten billion registry lines at five for each entry. As even a missing line
  // counts two bytes, the text is bound to run past a body this small, and the read must end in
  // failure.
  raw.header[package::kRegistryCount] = "2147483647";
  raw.header[package::kShortcutCount] = "2147483647";
  const TextResult r = ReadText(raw.Body());
  EXPECT_FALSE(r.ok);
}

TEST(TextRegion, ReadFailureIsAnError) {
  RawPackage raw;
  raw.FixCounts();
  std::string body = raw.Body();
  MemoryFile file(&body);
  // The body itself is complete, so the failure can come from the read alone. A failed read must
  // not pass for the end of the input, which would give empty lines and no error.
  file.failReadsAfter = 100;
  package::Package pkg;
  std::string error;
  EXPECT_FALSE(package::ReadTextRegion(file, body.size(), nullptr, &pkg, &error));
  EXPECT_FALSE(error.empty());
}

// The blocks behind the text region, as the setup program and setup-pack
// both find them.
TEST(Blocks, FollowTheTextRegionAndEndWithTheArchive) {
  // The expected numbers are offset and length of the top image, the left image and the archive.
  // In the first row the 10 bytes at 100 lead to 110, the 20 bytes there lead to 130, and the
  // archive takes the other 200 - 130 = 70.
  const struct {
    const char* why;
    const char* top;
    const char* left;
    bool ok;
    package::Blocks expected;
  } cases[] = {
      {"both images and an archive", "10", "20", true, {100, 10, 110, 20, 130, 70}},
      {"no images: the archive follows the text", "0", "0", true, {100, 0, 100, 0, 100, 100}},
      {"images fill the body: an empty archive", "60", "40", true, {100, 60, 160, 40, 200, 0}},
      {"a top block past the end", "101", "0", false, {}},
      {"a left block past the end", "50", "51", false, {}},
      {"a negative length", "-1", "0", false, {}},
      {"a length beyond 32 bits wraps to a negative one", "4294967295", "0", false, {}},
  };
  for (const auto& c : cases) {
    package::Package pkg;
    pkg.header.AppendEmpty(package::kHeaderLineCount);
    pkg.header.Set(package::kTopImageBlockLength, c.top);
    pkg.header.Set(package::kLeftImageBlockLength, c.left);
    // An offset of 100 in a body of 200 leaves 100 bytes for the blocks. So 60 + 40 just fits and
    // leaves an empty archive, while 50 + 51 does not fit although each length would on its own.
    pkg.dataOffset = 100;
    pkg.bodySize = 200;
    package::Blocks blocks;
    std::string error;
    ASSERT_EQ(package::LocateBlocks(pkg, &blocks, &error), c.ok) << c.why;
    if (!c.ok) {
      // Negative and oversized lengths have to end in the same message as a block that is merely
      // too long.
      EXPECT_NE(error.find("runs past the end"), std::string::npos) << c.why;
      continue;
    }
    // Put into vectors so that a mismatch prints the six numbers side by side.
    EXPECT_EQ((std::vector<uint64_t>{blocks.topOffset, blocks.topLength, blocks.leftOffset, blocks.leftLength,
                                     blocks.archiveOffset, blocks.archiveLength}),
              (std::vector<uint64_t>{c.expected.topOffset, c.expected.topLength, c.expected.leftOffset,
                                     c.expected.leftLength, c.expected.archiveOffset, c.expected.archiveLength}))
        << c.why;
  }
}

// A minimal PE image whose security directory names `table` appended after
// the trailer, the way code signing appends its certificate table.
std::string SignedLike(const std::string& unsignedProgram, const std::string& table, bool pe32plus) {
  std::string program = unsignedProgram;
  // The PE header starts right behind the 64-byte DOS header, whose field at 0x3C holds this
  // offset.
  const uint32_t peOffset = 0x40;
  std::string image(0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image.replace(0x3C, 4, Le32(peOffset));
  image.replace(peOffset, 4, std::string("PE\0\0", 4));
  // The optional header follows the 4-byte signature and the 20-byte file header: 0x40 + 24 = 88.
  const uint32_t optional = peOffset + 24;
  // The two bytes form the little-endian magic: 0x010B for PE32, 0x020B for PE32+.
  image[optional] = 0x0B;
  image[optional + 1] = pe32plus ? 0x02 : 0x01;
  // PE32+ has wider address fields, so the directory count and the directories themselves lie 16
  // bytes further on than in PE32.
  const uint32_t countField = optional + (pe32plus ? 108 : 92);
  const uint32_t directories = optional + (pe32plus ? 112 : 96);
  image.replace(countField, 4, Le32(16));
  // Overwrites the first 0x200 bytes in place without changing the size. With a shorter stub this
  // would destroy the start of the package.
  program.replace(0, image.size(), image);  // the stub part is at least this long
  // Taken before the table is appended, so it is the position where the table will start.
  const uint32_t tableOffset = static_cast<uint32_t>(program.size());
  // The security directory is entry 4, and an entry has 8 bytes. Unlike the other directories it
  // holds an offset in the file, not an address in memory, so the position can be written as it
  // is. For PE32 the entry lies at 88 + 96 + 32 = 216.
  program.replace(directories + 4 * 8, 8, Le32(tableOffset) + Le32(static_cast<uint32_t>(table.size())));
  return program + table;
}

TEST(Locate, TrailerCases) {
  RawPackage raw;
  raw.FixCounts();
  const std::string body = raw.Body();
  const std::string stub(0x200, 'S');
  // The trailer is the last four bytes of the program and holds the body's size plus its own four
  // bytes.
  const std::string good = stub + body + Le32(static_cast<uint32_t>(body.size() + 4));
  // Stub and body stay intact and just the trailer varies. A value below 4 cannot even cover the
  // trailer itself, and 4 means an empty body. The file is stub + body + 4 bytes long, so stub +
  // body + 5 points one byte before its start.
  const auto withTrailer = [&](uint32_t trailer) { return stub + body + Le32(trailer); };
  const struct {
    std::string program;
    bool ok;
    const char* why;
  } cases[] = {
      {good, true, "package behind the stub"},
      {stub + std::string(4, '\0'), false, "no package: trailer 0"},
      {withTrailer(1), false, "trailer 1"},
      {withTrailer(3), false, "trailer 3"},
      {withTrailer(0x80000000u), false, "top bit set"},
      {withTrailer(static_cast<uint32_t>(stub.size() + body.size() + 5)), false,
       "one larger than the file (a truncated download)"},
      {withTrailer(4), true, "empty body"},
      {"ab", false, "file shorter than a trailer"},
  };
  for (const auto& c : cases) {
    std::string bytes = c.program;
    MemoryFile file(&bytes);
    package::Location location;
    std::string error;
    EXPECT_EQ(package::LocatePackage(file, &location, &error), c.ok) << c.why;
    if (!c.ok) EXPECT_FALSE(error.empty()) << c.why;
  }
}

TEST(Locate, SignedProgramReadsLikeTheUnsignedOne) {
  RawPackage raw;
  raw.FixCounts();
  const std::string body = raw.Body();
  const std::string program = std::string(0x200, 'S') + body + Le32(static_cast<uint32_t>(body.size() + 4));
  // The last four bytes of the signed file are this number. A reader that took the end of the file
  // for the trailer would go wrong here; it has to step back over the table first.
  const std::string table = std::string(24, 'C') + Le32(0x12345678);  // ends like a trailer
  // The directories lie at different offsets in the two header forms, so each form is tried.
  for (bool pe32plus : {false, true}) {
    std::string bytes = SignedLike(program, table, pe32plus);
    MemoryFile file(&bytes);
    package::Location location;
    std::string error;
    ASSERT_TRUE(package::LocatePackage(file, &location, &error)) << error;
    EXPECT_EQ(bytes.substr(location.bodyOffset, location.bodySize), body);
  }
  // A security directory that does not end the file is not a certificate
  // table behind the package: the file is read as it stands.
  std::string bytes = SignedLike(program, table, false) + "tail";
  MemoryFile file(&bytes);
  package::Location location;
  std::string error;
  // Accepts either outcome, a failure or some other body; what must not happen is that the real
  // body is found. The location is looked at just when the call has succeeded.
  EXPECT_FALSE(package::LocatePackage(file, &location, &error) &&
               bytes.substr(location.bodyOffset, location.bodySize) == body);
}

// Records the size of each write, to see the chunking.
class RecordingFile : public MemoryFile {
 public:
  explicit RecordingFile(std::string* bytes) : MemoryFile(bytes) {}
  // Notes the size and then writes as the base does, so the content can still be compared
  // afterwards.
  bool Write(const void* data, uint32_t size) override {
    largestWrite = std::max(largestWrite, size);
    return MemoryFile::Write(data, size);
  }
  uint32_t largestWrite = 0;
};

// A block is a 4-byte little-endian size N followed by a zlib stream. Bytes that were inflated
// before a fault showed stay in the target: a wrong check value gives the whole content and still
// kIncomplete. A top bit set in N is the one case in the table that is kFatal.
TEST(UnpackBlock, Cases) {
  const std::string content = "The quick brown fox jumps over the lazy dog. 0123456789";
  const std::string good = PackBlock(content);
  std::string damaged = good;
  // Byte 10 lies inside the compressed stream, behind the size prefix and the 2-byte zlib header.
  damaged[10] = static_cast<char>(damaged[10] ^ 0x55);
  std::string badCheck = good;
  // A zlib stream ends in its Adler-32 check value, so this leaves the compressed data intact and
  // makes the comparison at the end fail.
  badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
  // The stream without its size prefix, so that rows can put a false N before it.
  const std::string stream = good.substr(4);
  const struct {
    std::string block;
    UnpackResult result;
    std::string target;  // what must be written
    const char* why;
  } cases[] = {
      {good, UnpackResult::kComplete, content, "whole block"},
      {Le32(1000) + stream, UnpackResult::kIncomplete, content, "N larger than the content"},
      {Le32(10) + stream, UnpackResult::kIncomplete, content.substr(0, 10), "N smaller than the content"},
      {badCheck, UnpackResult::kIncomplete, content, "wrong check value"},
      {good.substr(0, good.size() - 8), UnpackResult::kIncomplete, "", "stream cut short (prefix only checked)"},
      {"abc", UnpackResult::kIncomplete, "", "short size prefix"},
      {"", UnpackResult::kIncomplete, "", "empty file"},
      {Le32(0x80000000u) + stream, UnpackResult::kFatal, "", "top bit of N set"},
      {PackBlock(""), UnpackResult::kComplete, "", "N = 0"},
      {Le32(5) + "notzlib", UnpackResult::kIncomplete, "", "not a zlib stream"},
  };
  for (const auto& c : cases) {
    std::string in = c.block;
    std::string out;
    MemoryFile source(&in);
    MemoryFile target(&out);
    uint64_t written = 0;
    EXPECT_EQ(package::UnpackBlock(source, target, &written), c.result) << c.why;
    // The row is recognised by the words in its description, so rewording that text changes which
    // check is made. How much comes out of a stream that stops early is up to the inflater, hence
    // just an upper bound.
    if (std::string(c.why).find("cut short") == std::string::npos) {
      EXPECT_EQ(out, c.target) << c.why;
    } else {
      EXPECT_LT(out.size(), content.size()) << c.why;
    }
    // The reported number has to match the bytes in the target in failing cases too.
    EXPECT_EQ(written, out.size()) << c.why;
  }
  std::string out;
  std::string in = damaged;
  MemoryFile source(&in);
  MemoryFile target(&out);
  uint64_t written = 0;
  // What a damaged stream yields before the fault is noticed is not fixed, so just the result is
  // checked.
  EXPECT_EQ(package::UnpackBlock(source, target, &written), UnpackResult::kIncomplete) << "damaged";
}

TEST(UnpackBlock, LargeBlockInBoundedChunksFromOddPieces) {
  // The 17 extra bytes make the size no multiple of 1 MiB, so a partly filled last chunk has to be
  // written as well.
  std::string content(3 * 1024 * 1024 + 17, '\0');
  uint32_t seed = 1;
  for (char& c : content) {
    // A fixed seed gives the same content in each run; the unsigned arithmetic wraps by
    // definition. Seven different letters compress well but are not one long run.
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>((seed >> 16) % 7 + 'a');
  }
  std::string in = PackBlock(content);
  std::string out;
  MemoryFile source(&in);
  // An odd size that divides no power of two, so the ends of the reads drift against the buffer's
  // ends.
  source.maxReadPiece = 4099;
  RecordingFile target(&out);
  uint64_t written = 0;
  EXPECT_EQ(package::UnpackBlock(source, target, &written), UnpackResult::kComplete);
  EXPECT_EQ(out, content);
  // The content is over three times this bound, so writing it in one go would be noticed.
  EXPECT_LE(target.largestWrite, 1024u * 1024);
}

// A target that stops taking data gives kIncomplete, the same result as a damaged stream, and not
// kFatal.
TEST(UnpackBlock, WriteFailureStopsIncomplete) {
  std::string in = PackBlock(std::string(100000, 'x'));
  std::string out;
  MemoryFile source(&in);
  MemoryFile target(&out);
  target.failWritesAfter = 10;
  uint64_t written = 0;
  EXPECT_EQ(package::UnpackBlock(source, target, &written), UnpackResult::kIncomplete);
}

// Gives each test a fresh folder on the host in which Windows paths are resolved; drive C: is the
// folder "C" below root_.
class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/readertest.XXXXXX";
    root_ = mkdtemp(pattern);
    fs_ = std::make_unique<platform::HostFileSystem>(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // The folders are made first because a stream does not create them. The unnamed stream is closed
  // at the end of its statement, so the bytes are on disk when the method returns.
  void Put(const std::string& windowsPath, const std::string& bytes) {
    fs_->CreateFolders(platform::FolderPart(windowsPath));
    std::ofstream(fs_->HostPath(windowsPath), std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string, so a comparison with "" does not prove that the file
  // exists; Exists tells the two apart.
  std::string Get(const std::string& windowsPath) {
    std::ifstream in(fs_->HostPath(windowsPath), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& windowsPath) { return fs_->FileExists(windowsPath); }

  std::string root_;
  std::unique_ptr<platform::HostFileSystem> fs_;
};

using UnpackBlockFileTest = TempTree;

TEST_F(UnpackBlockFileTest, TargetIsNotEmptiedAndMissingSourceWritesNothing) {
  Put("C:\\in.tmp", PackBlock("abc"));
  Put("C:\\out.bmp", "XXXXXXXXXX");
  EXPECT_EQ(package::UnpackBlockFile(*fs_, "C:\\in.tmp", "C:\\out.bmp"), UnpackResult::kComplete);
  // The target is opened without being emptied: 3 new bytes go over the first 3 of 10, and the
  // other 7 stay.
  EXPECT_EQ(Get("C:\\out.bmp"), "abcXXXXXXX");
  EXPECT_EQ(package::UnpackBlockFile(*fs_, "C:\\missing.tmp", "C:\\new.bmp"), UnpackResult::kIncomplete);
  // A missing source must not leave an empty target behind.
  EXPECT_FALSE(Exists("C:\\new.bmp"));
}

class ExtractTest : public TempTree {
 protected:
  struct Run {
    bool ok;
    std::string error;
    std::vector<std::string> statuses;
    package::Package pkg;
  };
  // Puts the program at a fixed place and runs the whole extraction. The temporary folder ends in
  // a separator because names are appended to it directly. The status hook writes into the local
  // run, which lives until the extraction has returned.
  Run Extract(const std::string& program) {
    Put("C:\\setup.exe", program);
    Run run{false, "", {}, {}};
    run.pkg.tempDir = "C:\\Temp\\";
    package::ExtractionHooks hooks;
    hooks.showStatus = [&](const char* text) { run.statuses.push_back(text); };
    run.ok = package::ExtractPackage(*fs_, "C:\\setup.exe", hooks, &run.pkg, &run.error);
    return run;
  }
  // The lengths 3, 0, 5 and 2 add up to the 10 bytes of the archive. Tests that change a length or
  // the archive upset this balance, and the extraction has to notice it. FixCounts comes last,
  // once lists and blocks are final.
  static RawPackage FourFiles(bool packed) {
    RawPackage raw;
    raw.files = {"a.txt", "3", "32", "", "", "sub\\b.txt", "0", "32", "", "",
                 "c.bin", "5", "1", "", "", "Uninstall.exe", "2", "32", "", ""};
    raw.header[package::kArchivePacking] = packed ? "9" : "0";
    raw.header[package::kHasLicense] = "1";
    // The license is cp1251 text, scrambled as a package stores it. It has to come back as
    // readable UTF-8 in plainLicenseText.
    raw.header[package::kLicenseText] = package::ScrambleLicense("\xCB\xE8\xF6\xE5\xED\xE7\xE8\xFF\r\nline 2");
    const std::string archive = "AAA" + std::string("CCCCC") + "UU";
    raw.archive = packed ? PackBlock(archive) : archive;
    raw.FixCounts();
    return raw;
  }
};

TEST_F(ExtractTest, PackedArchive) {
  const RawPackage raw = FourFiles(true);
  const Run run = Extract(raw.Program());
  ASSERT_TRUE(run.ok) << run.error;
  // The order of the messages shows the order of the phases: copy the package, read it, unpack the
  // archive.
  EXPECT_EQ(run.statuses, (std::vector<std::string>{"Извлечение файлов...", "Считывание данных...",
                                                    "Распаковка файлов..."}));
  // The copy holds the body without stub and trailer. The blocks are cut from it into files of
  // their own and then inflated into the images and the joined file data.
  EXPECT_EQ(Get("C:\\Temp\\TOLQ\\Tmp_Data.tmp"), raw.Body());
  EXPECT_EQ(Get("C:\\Temp\\TOLQ\\Bmp_top.tmp"), raw.topBlock);
  EXPECT_EQ(Get("C:\\Temp\\TOLQ\\Bmp_left.tmp"), raw.leftBlock);
  EXPECT_EQ(Get("C:\\Temp\\TOLQ\\top.bmp"), "BMtop");
  EXPECT_EQ(Get("C:\\Temp\\TOLQ\\left.bmp"), "BMleft");
  EXPECT_EQ(Get("C:\\Temp\\TOLQ\\TmpzData.tmp"), raw.archive);
  EXPECT_EQ(Get("C:\\Temp\\TOLQ\\NewUnDat.tmp"), "AAACCCCCUU");
  EXPECT_EQ(run.pkg.plainLicenseText, "Лицензия\r\nline 2");
  // After a full extraction the offset has moved on past both image blocks and points at the
  // archive, no longer at the end of the text.
  EXPECT_EQ(run.pkg.dataOffset,
            static_cast<int32_t>(raw.Text().size() + raw.topBlock.size() + raw.leftBlock.size()));
}

TEST_F(ExtractTest, StoredArchiveLeavesNoArchiveFilesAndRemovesLeftovers) {
  for (const char* leftover : {"Tmp_Data.tmp", "TmpzData.tmp", "NewUnDat.tmp", "Bmp_top.tmp", "Bmp_left.tmp"}) {
    // Old files with content, so that one left in place, or one written over without being
    // emptied, would show.
    Put(std::string("C:\\Temp\\TOLQ\\") + leftover, "old old old old old old old old");
  }
  const RawPackage raw = FourFiles(false);
  const Run run = Extract(raw.Program());
  ASSERT_TRUE(run.ok) << run.error;
  // The third message belongs to unpacking, which a stored archive does not need.
  EXPECT_EQ(run.statuses.size(), 2u);
  EXPECT_FALSE(Exists("C:\\Temp\\TOLQ\\TmpzData.tmp"));
  EXPECT_FALSE(Exists("C:\\Temp\\TOLQ\\NewUnDat.tmp"));
  EXPECT_EQ(Get("C:\\Temp\\TOLQ\\Tmp_Data.tmp"), raw.Body());
  // A stored archive is not copied out. The file data is found in the package copy, from
  // dataOffset to the end.
  EXPECT_EQ(Get("C:\\Temp\\TOLQ\\Tmp_Data.tmp").substr(static_cast<size_t>(run.pkg.dataOffset)), "AAACCCCCUU");
}

// Links that someone put into the temporary folder before the run: the
// extraction writes into a real TOLQ folder of its own, and what a link
// points to keeps its bytes.
TEST_F(ExtractTest, LinksInPlaceOfTheTemporaryFilesAreNeverWrittenThrough) {
  const struct {
    const char* description;
    const char* linkAt;      // below C:\Temp
    const char* pointsTo;    // below C:\Elsewhere
  } kCases[] = {
      {"TOLQ a link to another folder", "TOLQ", ""},
      {"TOLQ a link to a file", "TOLQ", "victim.txt"},
      {"the package copy a link to a file", "TOLQ\\Tmp_Data.tmp", "victim.txt"},
      {"an image a link to a file", "TOLQ\\top.bmp", "victim.txt"},
  };
  for (const auto& c : kCases) {
    // Clears the drive so that links and files from the previous case cannot influence this one.
    std::filesystem::remove_all(root_ + "/C");
    // Has the same name as the package copy, so a write through a linked TOLQ folder would land on
    // this file.
    Put("C:\\Elsewhere\\Tmp_Data.tmp", "kept");
    Put("C:\\Elsewhere\\victim.txt", "kept");
    fs_->CreateFolders("C:\\Temp\\TOLQ");
    // Makes room for the link. TOLQ is still empty and can be removed, and where the name does not
    // exist yet the call does nothing.
    std::filesystem::remove(fs_->HostPath(std::string("C:\\Temp\\") + c.linkAt));
    std::filesystem::create_symlink(fs_->HostPath(std::string("C:\\Elsewhere\\") + c.pointsTo),
                                    fs_->HostPath(std::string("C:\\Temp\\") + c.linkAt));
    const RawPackage raw = FourFiles(true);
    const Run run = Extract(raw.Program());
    ASSERT_TRUE(run.ok) << c.description << ": " << run.error;
    // The link could be taken away, so the run keeps the temporary folder it was given. The test
    // with a link that stays expects a new one.
    EXPECT_EQ(run.pkg.tempDir, "C:\\Temp\\") << c.description;
    EXPECT_FALSE(std::filesystem::is_symlink(fs_->HostPath("C:\\Temp\\TOLQ"))) << c.description;
    EXPECT_EQ(Get("C:\\Temp\\TOLQ\\Tmp_Data.tmp"), raw.Body()) << c.description;
    EXPECT_EQ(Get("C:\\Temp\\TOLQ\\top.bmp"), "BMtop") << c.description;
    EXPECT_EQ(Get("C:\\Elsewhere\\Tmp_Data.tmp"), "kept") << c.description;
    EXPECT_EQ(Get("C:\\Elsewhere\\victim.txt"), "kept") << c.description;
    // Unchanged contents are not enough: the list of names also shows a file newly created through
    // the link.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fs_->HostPath("C:\\Elsewhere"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Tmp_Data.tmp", "victim.txt"})) << c.description;
  }
}

// A file system that cannot take a folder link away (Wine's cannot).
class LinkKeepingFileSystem : public platform::HostFileSystem {
 public:
  using HostFileSystem::HostFileSystem;
  // Refuses a link and leaves real folders to the base, so the extraction meets a TOLQ that it
  // cannot clear.
  bool RemoveEmptyFolder(const std::string& path) override {
    return !std::filesystem::is_symlink(HostPath(path)) && HostFileSystem::RemoveEmptyFolder(path);
  }
};

TEST_F(ExtractTest, ALinkThatStaysLeavesTheRunANewFolderOfItsOwn) {
  // Replaces the file system that SetUp made, on the same root, so Put, Get and TearDown go on
  // working.
  fs_ = std::make_unique<LinkKeepingFileSystem>(root_);
  Put("C:\\Elsewhere\\Tmp_Data.tmp", "kept");
  fs_->CreateFolders("C:\\Temp");
  std::filesystem::create_symlink(fs_->HostPath("C:\\Elsewhere"), fs_->HostPath("C:\\Temp\\TOLQ"));
  const RawPackage raw = FourFiles(true);
  const Run run = Extract(raw.Program());
  ASSERT_TRUE(run.ok) << run.error;
  // The run moves to a new folder inside the given one and reports it through tempDir. Later steps
  // must take the path from there and not from the value passed in. The final separator is kept
  // because names are appended directly.
  EXPECT_EQ(run.pkg.tempDir.rfind("C:\\Temp\\TOLQ-", 0), 0u) << run.pkg.tempDir;
  EXPECT_EQ(run.pkg.tempDir.back(), '\\');
  EXPECT_EQ(Get(run.pkg.tempDir + "TOLQ\\Tmp_Data.tmp"), raw.Body());
  EXPECT_EQ(Get(run.pkg.tempDir + "TOLQ\\top.bmp"), "BMtop");
  EXPECT_EQ(Get("C:\\Elsewhere\\Tmp_Data.tmp"), "kept");
  // One entry is the file put there above, so nothing was added through the link.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fs_->HostPath("C:\\Elsewhere")),
                          std::filesystem::directory_iterator()), 1);
}

// Pictures may fail without stopping the setup: an empty block, a stream that is not zlib and a
// target in a missing folder are passed over, and the archive is still unpacked in full.
TEST_F(ExtractTest, ImageEdgeCasesStillSucceed) {
  RawPackage raw = FourFiles(true);
  raw.topBlock.clear();                                   // zero-length block
  raw.leftBlock = Le32(100) + "this is not zlib";         // damaged picture
  raw.header[package::kTopImageFile] = "nofolder\\x\\top.bmp";  // folder missing
  // The block lengths stand in the header, so they have to be brought up to date after the blocks
  // were changed.
  raw.FixCounts();
  const Run run = Extract(raw.Program());
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(Get("C:\\Temp\\TOLQ\\Bmp_top.tmp"), "");
  EXPECT_FALSE(Exists("C:\\Temp\\nofolder\\x\\top.bmp"));
  EXPECT_EQ(Get("C:\\Temp\\TOLQ\\NewUnDat.tmp"), "AAACCCCCUU");
}

TEST_F(ExtractTest, DamagedPackagesFail) {
  // Changes a good package before it is put together, so the trailer fits the result and the
  // failure comes from the change itself.
  const auto variant = [](auto change) {
    RawPackage raw = FourFiles(true);
    change(raw);
    return raw.Program();
  };
  const std::string good = FourFiles(true).Program();
  const struct {
    std::string program;
    const char* why;
  } cases[] = {
      {"MZ" + std::string(100, '\0'), "no package"},
      {good.substr(0, good.size() / 2) + good.substr(good.size() - 4), "truncated download"},
      {good.substr(0, good.size() - 4) + Le32(1), "trailer of 1"},
      {variant([](RawPackage& r) { r.archive[r.archive.size() - 6] ^= 0x40; }), "corrupt archive block"},
      {variant([](RawPackage& r) { r.archive = PackBlock("AAACC"); }), "archive shorter than its files"},
      {variant([](RawPackage& r) { r.archive = PackBlock("AAACCCCCUUxx").substr(0, 12); }),
       "archive stream cut short"},
      {variant([](RawPackage& r) {
         // A stored archive has no check value of its own. Here 5 bytes stand against the 10 that
         // the file lengths add up to, and that comparison alone shows the damage.
         r.header[package::kArchivePacking] = "0";
         r.archive = "AAACC";
       }),
       "stored archive shorter than its files"},
      {variant([](RawPackage& r) { r.topBlock = Le32(0x80000000u) + "zz"; r.FixCounts(); }),
       "image block with the top bit set"},
      {variant([](RawPackage& r) { r.header[package::kLeftImageBlockLength] = "99999999"; }),
       "image block longer than the package"},
      {variant([](RawPackage& r) { r.header[package::kTopImageBlockLength] = "-5"; }),
       "negative image block length"},
  };
  for (const auto& c : cases) {
    const Run run = Extract(c.program);
    EXPECT_FALSE(run.ok) << c.why;
    // Callers show this text to explain a failure, so it must not be left empty.
    EXPECT_FALSE(run.error.empty()) << c.why;
  }
}

// The names a package writes to or deletes are checked right after its text
// is read: a package that breaks the rule is damaged, the wizard is not
// prepared, and nothing outside the temporary folder is written or deleted.
TEST_F(ExtractTest, NamesThatLeaveTheirFolderMakeThePackageDamaged) {
  const struct {
    const char* why;
    // A plain function pointer is enough, as none of the lambdas captures anything. With five
    // lines for each file, index 0, 5 and 10 are names, and index 3 is the first file's target.
    void (*change)(RawPackage&);
  } cases[] = {
      {"file name climbing out", [](RawPackage& r) { r.files[0] = "..\\..\\escape.txt"; }},
      {"file name with a drive", [](RawPackage& r) { r.files[5] = "C:\\escape.txt"; }},
      {"file name of a device", [](RawPackage& r) { r.files[10] = "nul.txt"; }},
      {"full target climbing out", [](RawPackage& r) { r.files[3] = "C:\\Tool\\..\\..\\escape.txt"; }},
      {"full target that is relative", [](RawPackage& r) { r.files[3] = "escape.txt"; }},
      {"shortcut name climbing out", [](RawPackage& r) {
         r.shortcuts = {"Рабочий стол", "..\\..\\escape", "a.txt", "", "", ""};
         r.FixCounts();
       }},
      {"top image name at the root", [](RawPackage& r) { r.header[package::kTopImageFile] = "\\victim.bmp"; }},
      {"left image name climbing out", [](RawPackage& r) { r.header[package::kLeftImageFile] = "..\\victim.bmp"; }},
      {"image name empty", [](RawPackage& r) { r.header[package::kTopImageFile] = ""; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Starts each case in a new temporary tree. The tree of the last case is removed by the
    // fixture's own TearDown.
    TearDown();
    SetUp();
    Put("C:\\victim.bmp", "keep me");
    RawPackage raw = FourFiles(true);
    c.change(raw);
    Put("C:\\setup.exe", raw.Program());
    package::Package pkg;
    pkg.tempDir = "C:\\Temp\\";
    package::ExtractionHooks hooks;
    bool prepared = false;
    // The assignment is also the hook's answer, true. If the names were checked after the hook,
    // prepared would be true here.
    hooks.afterText = [&] { return prepared = true; };
    std::string error;
    EXPECT_FALSE(package::ExtractPackage(*fs_, "C:\\setup.exe", hooks, &pkg, &error));
    EXPECT_EQ(error, "a name in the package leaves its folder");
    EXPECT_FALSE(prepared) << "the wizard is not prepared";
    EXPECT_EQ(Get("C:\\victim.bmp"), "keep me");
    EXPECT_FALSE(Exists("C:\\escape.txt"));
    // Only the package copy was written, in the temporary folder.
    std::vector<std::string> written;
    // Walks the whole tree and not just drive C:, so a file that landed elsewhere below the root
    // is seen too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      if (entry.is_regular_file()) written.push_back(entry.path().lexically_relative(root_).generic_string());
    }
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"C/Temp/TOLQ/Tmp_Data.tmp", "C/setup.exe", "C/victim.bmp"}));
  }
}

TEST_F(ExtractTest, EmptyTemporaryFolderFailsInsteadOfUsingTheDriveRoot) {
  Put("C:\\setup.exe", FourFiles(true).Program());
  package::Package pkg;
  std::string error;
  EXPECT_FALSE(package::ExtractPackage(*fs_, "C:\\setup.exe", {}, &pkg, &error));
  EXPECT_EQ(error, "there is no temporary folder");
  // The two checks cover both readings of such a path, the root of the current drive and the root
  // of C:.
  EXPECT_FALSE(Exists("\\TOLQ\\Tmp_Data.tmp"));
  EXPECT_FALSE(fs_->FolderExists("C:\\TOLQ"));
}

TEST_F(ExtractTest, WizardPreparationFailureFails) {
  Put("C:\\setup.exe", FourFiles(true).Program());
  package::Package pkg;
  pkg.tempDir = "C:\\Temp\\";
  package::ExtractionHooks hooks;
  // A false answer from the hook ends the extraction as a failure, although the package itself is
  // good.
  hooks.afterText = [] { return false; };
  std::string error;
  EXPECT_FALSE(package::ExtractPackage(*fs_, "C:\\setup.exe", hooks, &pkg, &error));
}

}  // namespace
