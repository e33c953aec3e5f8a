// The LZMA packed block as the setup program reads it: blocks built here
// with liblzma's raw LZMA2 encoder and framed by hand, independent of the
// package writer; damaged, truncated and forged ones; and the method line.
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <string>

#include "extraction/package/LzmaBlock.h"
#include "extraction/package/PackageFormat.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/PackageBuilder.h"

namespace {

using package::UnpackResult;
using testing_support::Le32;
using testing_support::MemoryFile;

// The fixed starting state gives the same text on each run, so a failure can be repeated. About
// one line in five is followed by a raw byte, which keeps the content from being plain text. The
// last line may run past the size, hence the resize.
std::string Text(size_t size) {
  std::string out;
  uint32_t state = 7;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    out += "line " + std::to_string(state % 1000) + " of a file that packs well\r\n";
    if (state % 5 == 0) out += static_cast<char>(state >> 24);
  }
  out.resize(size);
  return out;
}

// Raw LZMA2 chunks of `content` (dictionary reset first, end marker last).
std::string Lzma2(const std::string& content, uint32_t preset = 1) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, preset);
  // liblzma finds the end of the filter chain by the LZMA_VLI_UNKNOWN entry. The preset's
  // dictionary must not be larger than the one the block's dictionary byte names: preset 1 uses 1
  // MiB, and the default byte 18 stands for 2 MiB.
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // This bound is meant for a whole .xz stream, headers included, so it leaves room enough for the
  // bare chunks.
  std::string out(lzma_stream_buffer_bound(content.size()), '\0');
  size_t written = 0;
  // EXPECT, because the ASSERT macros return without a value and cannot be used in a function that
  // returns a string.
  EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(content.data()), content.size(),
                                   reinterpret_cast<uint8_t*>(out.data()), &written, out.size()),
            LZMA_OK);
  out.resize(written);
  return out;
}

// High byte first, the order of the check value at the end of a block; the size at its start is
// little-endian.
std::string Be32(uint32_t value) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}

// The inner call gives the starting sum 1, so empty content has the check value 1 and not 0.
uint32_t Adler(const std::string& bytes) {
  return static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                                       static_cast<uInt>(bytes.size())));
}

// A block by the byte map of LzmaBlock.h.
std::string Block(const std::string& content, const std::string& chunks, const std::string& padding = "",
                  uint8_t dictionaryByte = 18) {
  // The size takes bytes 0 to 3, the mark is byte 4, the dictionary byte is byte 6 and the chunks
  // start at 7. Size and check come from content, the packed data from chunks, so a caller can
  // pass two that do not belong together. Le32 stands first so that each + appends to a string
  // instead of adding numbers.
  return Le32(static_cast<uint32_t>(content.size())) + static_cast<char>(package::kLzmaBlockMark) + '\x01' +
         static_cast<char>(dictionaryByte) + chunks + Be32(Adler(content)) + padding;
}

struct Unpacked {
  UnpackResult result;
  std::string output;
  uint64_t written = 0;
};

// The block is taken by value because MemoryFile wants a string it may change. Reads return at
// most piece bytes; with 777, chunks are split across reads at places unrelated to their own
// borders.
Unpacked UnpackWhole(std::string block, uint32_t piece = 777) {
  MemoryFile in(&block);
  in.maxReadPiece = piece;
  Unpacked out;
  MemoryFile target(&out.output);
  out.result = package::UnpackLzmaBlock(in, target, &out.written);
  return out;
}

const std::string kContent = Text(300 * 1024 + 11);

struct Case {
  const char* why;
  std::string block;
  UnpackResult result;
};

TEST(LzmaBlock, Cases) {
  const std::string chunks = Lzma2(kContent);
  const std::string good = Block(kContent, chunks);
  // Each Lzma2 call begins with a dictionary reset and ends with a one-byte end marker. Joining
  // two runs therefore means dropping the last byte of the first, or decoding would stop there.
  const std::string two = Lzma2(kContent.substr(0, 100000)), rest = Lzma2(kContent.substr(100000));
  std::string wrongCheck = good;
  wrongCheck[wrongCheck.size() - 1] ^= 1;
  std::string bigger = good;
  // Only N changes; the chunks and the check value remain those of the full content. Neither a
  // stream that ends one byte short of N nor one that holds a byte too many may pass.
  bigger.replace(0, 4, Le32(static_cast<uint32_t>(kContent.size() + 1)));
  std::string smaller = good;
  smaller.replace(0, 4, Le32(static_cast<uint32_t>(kContent.size() - 1)));
  std::string markless = good;
  markless[4] = 0x78;  // a zlib stream's first byte
  // Up to 7 zero bytes may follow the check value, and 8 are refused. The only fatal row is the
  // size with its top bit set; other damage is merely incomplete. In the row without a reset, the
  // first control byte becomes 0x80, an LZMA chunk that resets nothing and so refers to a
  // dictionary that was not set up.
  const Case cases[] = {
      {"a whole block", good, UnpackResult::kComplete},
      {"with 7 zero bytes of padding", Block(kContent, chunks, std::string(7, '\0')), UnpackResult::kComplete},
      {"two runs joined, the second resetting the dictionary",
       Block(kContent, two.substr(0, two.size() - 1) + rest), UnpackResult::kComplete},
      {"no bytes: only the end marker", Block("", std::string(1, '\0')), UnpackResult::kComplete},
      {"the dictionary byte of 3 GiB for a small N", Block(kContent, chunks, "", 39), UnpackResult::kComplete},
      {"8 bytes of padding", Block(kContent, chunks, std::string(8, '\0')), UnpackResult::kIncomplete},
      {"padding that is not zero", Block(kContent, chunks, "\x01"), UnpackResult::kIncomplete},
      {"a wrong check value", wrongCheck, UnpackResult::kIncomplete},
      {"no check value", good.substr(0, good.size() - 4), UnpackResult::kIncomplete},
      {"N one larger than the content", bigger, UnpackResult::kIncomplete},
      {"N one smaller than the content", smaller, UnpackResult::kIncomplete},
      {"N with its top bit set", Le32(0x80000000u) + good.substr(4), UnpackResult::kFatal},
      {"a zlib stream's first byte instead of the mark", markless, UnpackResult::kIncomplete},
      {"a dictionary byte above 39", Block(kContent, chunks, "", 40), UnpackResult::kIncomplete},
      {"no end marker", Block(kContent, chunks.substr(0, chunks.size() - 1)), UnpackResult::kIncomplete},
      {"a second run without its dictionary reset's predecessor: first chunk not a reset",
       Block(kContent.substr(100000), std::string(1, '\x80') + rest.substr(1)), UnpackResult::kIncomplete},
      {"a short prefix", good.substr(0, 3), UnpackResult::kIncomplete},
      {"nothing", "", UnpackResult::kIncomplete},
  };
  for (const Case& c : cases) {
    const Unpacked out = UnpackWhole(c.block);
    EXPECT_EQ(out.result, c.result) << c.why;
    // Holds for failed blocks as well: the count has to cover what was written before the error
    // was found.
    EXPECT_EQ(out.written, out.output.size()) << c.why;
    if (c.result == UnpackResult::kComplete) EXPECT_EQ(out.output.size(), out.written) << c.why;
  }
  // The table compares results and sizes; the bytes themselves are compared here, with reads of
  // one byte each. EXPECT_TRUE keeps a mismatch from printing two texts of 300 KB.
  const Unpacked whole = UnpackWhole(good, 1);
  EXPECT_TRUE(whole.output == kContent) << "byte by byte";
}

// Every cut of a block: never complete. A changed byte at many places:
// never complete with other bytes than the content (a change that the
// decoder does not read, such as the range coder's first byte, which is
// always 0, leaves the content as it was).
TEST(LzmaBlock, TruncatedOrDamagedBlocksNeverComplete) {
  const std::string content = Text(20000);
  const std::string good = Block(content, Lzma2(content));
  // If the undamaged block did not unpack, the loops below would pass without proving anything.
  ASSERT_EQ(UnpackWhole(good).result, UnpackResult::kComplete);
  // Cuts 0 to 40 go one by one, through the 7-byte prefix and the start of the first chunk; the
  // next after 40 is 137.
  for (size_t cut = 0; cut < good.size(); cut += (cut < 40 || good.size() - cut < 40) ? 1 : 97) {
    EXPECT_NE(UnpackWhole(good.substr(0, cut), 13).result, UnpackResult::kComplete) << "cut at " << cut;
  }
  int unchanged = 0;
  // Starts behind the four size bytes, so N stays correct for each damaged copy and the limit on
  // the output size below holds.
  for (size_t at = 4; at < good.size(); at += 3) {
    std::string damaged = good;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
    const Unpacked out = UnpackWhole(damaged, 64);
    if (out.result == UnpackResult::kComplete) {
      EXPECT_TRUE(out.output == content) << "byte " << at;
      ++unchanged;
    }
    EXPECT_LE(out.output.size(), content.size());
  }
  EXPECT_LE(unchanged, 2) << "the preset byte and the range coder's first byte only";
}

TEST(LzmaBlock, WriteFailureStopsIncomplete) {
  std::string block = Block(kContent, Lzma2(kContent));
  std::string output;
  MemoryFile in(&block);
  MemoryFile target(&output);
  // The content is 307,211 bytes, so the target fails well before the end. The failure is reported
  // like a damaged block, not as fatal.
  target.failWritesAfter = 1000;
  uint64_t written = 0;
  EXPECT_EQ(package::UnpackLzmaBlock(in, target, &written), UnpackResult::kIncomplete);
}

// A reader that knows only zlib (an older stub, the method line ignored)
// takes the LZMA block for a damaged zlib one and writes nothing.
TEST(LzmaBlock, ZlibReaderRefusesItAtOnce) {
  // The dictionary byte comes third after the size; values from the lowest to the highest show
  // that the refusal does not depend on it.
  for (uint8_t dictionaryByte : {0, 8, 18, 24, 39}) {
    std::string block = Block(kContent, Lzma2(kContent), "", dictionaryByte);
    std::string output;
    MemoryFile in(&block);
    MemoryFile target(&output);
    uint64_t written = 0;
    EXPECT_EQ(package::UnpackBlock(in, target, &written), UnpackResult::kIncomplete);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(output.empty());
  }
}

TEST(LzmaBlock, DictionaryBytesAndSizes) {
  // An even byte b stands for 2 << (b / 2 + 11) and an odd one for 3 << (b / 2 + 11). Byte 1 gives
  // 3 << 11 = 6144, and byte 39 gives 3 << 30, which still fits 32 unsigned bits.
  EXPECT_EQ(package::LzmaDictionarySize(0), 4096u);
  EXPECT_EQ(package::LzmaDictionarySize(1), 6144u);
  EXPECT_EQ(package::LzmaDictionarySize(18), 2u << 20);
  EXPECT_EQ(package::LzmaDictionarySize(39), 3u << 30);
  // The way back rounds up to the first size that is large enough: 4097 no longer fits 4096 and
  // takes byte 1, and one byte over 64 MiB moves from 28 to 29. A size of 0 gets the smallest
  // dictionary.
  EXPECT_EQ(package::LzmaDictionaryByte(0), 0);
  EXPECT_EQ(package::LzmaDictionaryByte(4097), 1);
  EXPECT_EQ(package::LzmaDictionaryByte(64u << 20), 28);
  EXPECT_EQ(package::LzmaDictionaryByte((64u << 20) + 1), 29);
}

struct MethodCase {
  const char* line;
  bool known;
  package::ArchiveMethod method;
};

TEST(ArchiveMethod, LineSixtySixNamesTheMethod) {
  // An empty line counts as 0, and text after the number is ignored, as "1 lzma" shows. Other
  // numbers are refused.
  const MethodCase cases[] = {
      {"", true, package::ArchiveMethod::kZlib},  {"0", true, package::ArchiveMethod::kZlib},
      {"1", true, package::ArchiveMethod::kLzma}, {"1 lzma", true, package::ArchiveMethod::kLzma},
      {"2", false, package::ArchiveMethod::kZlib}, {"-1", false, package::ArchiveMethod::kZlib},
  };
  for (const MethodCase& c : cases) {
    package::Package pkg;
    for (int i = 0; i < package::kHeaderLineCount; ++i) pkg.header.Append(i == 66 ? c.line : "0");
    package::ArchiveMethod method = package::ArchiveMethod::kZlib;
    EXPECT_EQ(package::ArchiveMethodOf(pkg, &method), c.known) << c.line;
    // For refused lines the method column is only a filler and is not compared.
    if (c.known) EXPECT_EQ(method, c.method) << c.line;
  }
}

}  // namespace
