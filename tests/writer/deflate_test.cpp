// Deflating in blocks on several threads: the joined stream is one zlib
// stream that plain zlib inflates to the input, with a valid check, the
// same bytes for any number of threads, and hardly larger than one deflate
// call's stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tools/ParallelDeflate.h"

namespace {

using packwriter::DeflateJoined;
using packwriter::DeflateSettings;

// Bytes that look like a mix of real files: random stretches, text, runs of
// one byte, and copies of earlier bytes from up to 40 KiB back, so that
// matches cross block cuts and dictionary edges.
std::string MixedInput(size_t size, uint32_t seed = 1) {
  std::string bytes;
  bytes.reserve(size);
  // The seed alone decides the bytes, so a failing case can be repeated exactly.
  uint32_t state = seed;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator modulo 2^32 repeat after short periods, so the lowest eight
    // are dropped.
    return state >> 8;
  };
  static const char kWords[] = "the quick brown fox jumps over a lazy dog while setup writes files ";
  while (bytes.size() < size) {
    // A stretch is 1 to 3000 bytes long, cut to what is still missing, so the result has exactly
    // `size` bytes.
    const size_t length = std::min<size_t>(next() % 3000 + 1, size - bytes.size());
    switch (next() % 4) {
      case 0:
        for (size_t i = 0; i < length; ++i) bytes += static_cast<char>(next());
        break;
      case 1:
        // The random 0 or 1 added to the position doubles or skips letters, so the text is similar
        // from pass to pass but not a plain repetition.
        for (size_t i = 0; i < length; ++i) bytes += kWords[(i + next() % 2) % (sizeof kWords - 1)];
        break;
      case 2: bytes.append(length, static_cast<char>(next())); break;
      default: {
        const size_t distance = next() % (40 * 1024) + 1;
        // Too little has been written to reach back that far: nothing is added and the outer loop
        // draws again.
        if (distance > bytes.size()) break;
        // Copies byte by byte because the distance may be shorter than the length. Then the copy
        // reads bytes it has just appended: distance 3 behind "abc" goes on as "abcabc".
        for (size_t i = 0; i < length; ++i) bytes += bytes[bytes.size() - distance];
      }
    }
  }
  return bytes;
}

// What one run gave: `stream` collects the bytes the sink received and `length` is the count
// DeflateJoined reported, so a test can hold one against the other. `progress` keeps the reported
// values in order.
struct Deflated {
  bool ok = false;
  std::string stream;
  uint64_t length = 0;
  std::string error;
  std::vector<uint64_t> progress;
};

// Runs DeflateJoined from one string into another. The source hands out the input front to back
// through `readPos`, without a lock, so it depends on being called for one piece at a time and in
// input order.
Deflated Deflate(const std::string& input, DeflateSettings settings) {
  Deflated out;
  size_t readPos = 0;
  out.ok = DeflateJoined(
      input.size(), settings,
      [&](char* buffer, size_t size) {
        // Asking for more than is left would make copy() return fewer bytes than the caller counts
        // on.
        EXPECT_LE(size, input.size() - readPos);
        input.copy(buffer, size, readPos);
        readPos += size;
        return true;
      },
      [&](const char* data, size_t size) {
        out.stream.append(data, size);
        return true;
      },
      [&](uint64_t done) { out.progress.push_back(done); }, &out.length, &out.error);
  return out;
}

// Plain zlib's one-call inflate; Z_OK only for a complete stream with a
// valid check that gives exactly `size` bytes.
int Inflate(const std::string& stream, size_t size, std::string* output) {
  // The spare byte lets a stream that yields one byte too many show up as a longer output, which
  // the comparison with the input then rejects. It also gives an empty input a buffer that is not
  // empty.
  output->assign(size + 1, '#');  // garbage that a missing write leaves behind
  uLongf length = static_cast<uLongf>(output->size());
  uLong used = static_cast<uLong>(stream.size());
  const int status = uncompress2(reinterpret_cast<Bytef*>(output->data()), &length,
                                 reinterpret_cast<const Bytef*>(stream.data()), &used);
  output->resize(length);
  // uncompress2 sets `used` to the bytes it consumed; it stops at the end of the stream and does
  // not itself object to what follows.
  if (status == Z_OK && used != stream.size()) return Z_DATA_ERROR;  // bytes behind the stream
  return status;
}

// The yardstick for the joined stream's header and size. compressBound gives room for the worst
// case, and compress2 then sets `length` to the real size.
std::string OneCallStream(const std::string& input, int level) {
  uLongf length = compressBound(static_cast<uLong>(input.size()));
  std::string out(length, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(input.data()),
            static_cast<uLong>(input.size()), level);
  out.resize(length);
  return out;
}

constexpr size_t kBlock = 40000;  // above the 32 KiB window
// 32768 / 9000 is about 3.6, so a full window before a block covers three whole blocks and part of
// a fourth.
constexpr size_t kSmallBlock = 9000;  // the dictionary spans several blocks

struct SizeCase {
  const char* description;
  size_t blockSize;
  size_t size;
};

// Sizes on both sides of a block cut (39999, 40000, 40001), then inputs of six, eight and six
// blocks. In the last row four blocks of 8192 make up exactly 32768 bytes.
const SizeCase kSizes[] = {
    {"empty input", kBlock, 0},
    {"one byte", kBlock, 1},
    {"one byte short of a block", kBlock, kBlock - 1},
    {"exactly one block", kBlock, kBlock},
    {"one byte into the second block", kBlock, kBlock + 1},
    {"several blocks and a part", kBlock, 5 * kBlock + 777},
    {"blocks shorter than the window", kSmallBlock, 7 * kSmallBlock + 5},
    {"dictionary of exactly 32 KiB of whole blocks", 8192, 6 * 8192},
};

// Eight sizes, four levels and four thread counts give 128 runs, each inflated by zlib itself and
// not by code from the writer.
TEST(DeflateJoined, InflatesWithPlainZlibToTheInputForEverySizeThreadCountAndLevel) {
  for (const SizeCase& row : kSizes) {
    const std::string input = MixedInput(row.size);
    for (int level : {0, 1, 6, 9}) {
      // The second header byte depends on the level, so the expected pair comes from zlib at the
      // same level.
      const std::string header = OneCallStream(input, level).substr(0, 2);
      for (unsigned threads = 1; threads <= 4; ++threads) {
        SCOPED_TRACE(std::string(row.description) + ", level " + std::to_string(level) + ", " +
                     std::to_string(threads) + " threads");
        const Deflated deflated = Deflate(input, {level, threads, row.blockSize, -1});
        ASSERT_TRUE(deflated.ok) << deflated.error;
        EXPECT_EQ(deflated.length, deflated.stream.size());
        EXPECT_EQ(deflated.stream.substr(0, 2), header) << "the header zlib writes for this level";
        std::string output;
        ASSERT_EQ(Inflate(deflated.stream, input.size(), &output), Z_OK);
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary input.
        EXPECT_TRUE(output == input);
        // Progress rises block by block to the whole input.
        ASSERT_FALSE(deflated.progress.empty());
        // Holds for the empty input too: it must report at least once, and the last value is 0.
        EXPECT_EQ(deflated.progress.back(), input.size());
        for (size_t i = 1; i < deflated.progress.size(); ++i) {
          EXPECT_GT(deflated.progress[i], deflated.progress[i - 1]);
        }
      }
    }
  }
}

TEST(DeflateJoined, SameBytesForAnyThreadCountRunAfterRun) {
  // 81123 bytes make ten blocks, more than the threads at work, so blocks can finish in a
  // different order from run to run.
  const std::string input = MixedInput(9 * kSmallBlock + 123, 7);
  for (int level : {1, 6, 9}) {
    SCOPED_TRACE(level);
    const Deflated first = Deflate(input, {level, 1, kSmallBlock, -1});
    ASSERT_TRUE(first.ok);
    for (unsigned threads = 1; threads <= 4; ++threads) {
      // Two runs for each thread count, since a result that depends on timing may come out right
      // once.
      for (int run = 0; run < 2; ++run) {
        const Deflated again = Deflate(input, {level, threads, kSmallBlock, -1});
        ASSERT_TRUE(again.ok);
        EXPECT_TRUE(again.stream == first.stream) << threads << " threads, run " << run;
      }
    }
  }
}

// Random bytes repeated: without the previous 32 KiB as dictionary every
// block would have to spell the random bytes out again.
TEST(DeflateJoined, BlocksReachBackIntoTheInputBeforeThem) {
  std::string unit = MixedInput(30000, 3);
  // Multiplying by an odd number modulo 256 maps byte values one to one, so repeats inside the
  // unit stay repeats.
  for (char& c : unit) c = static_cast<char>(c * 131 + 7);
  std::string input;
  // Copies lie 30000 bytes apart, inside the 32768-byte window, while blocks are cut each 40000
  // bytes. A block after the first therefore finds its bytes in the input before it, provided that
  // input serves as its dictionary.
  for (int i = 0; i < 8; ++i) input += unit;
  const Deflated deflated = Deflate(input, {6, 3, kBlock, -1});
  ASSERT_TRUE(deflated.ok);
  const size_t oneCall = OneCallStream(input, 6).size();
  // Allows one percent over the single call.
  EXPECT_LT(deflated.stream.size(), oneCall + oneCall / 100) << "one call: " << oneCall;
}

TEST(DeflateJoined, DefaultBlocksStayWithinHalfAPercentOfOneDeflateCall) {
  // Four blocks, so the cost of three cuts is measured at the default block size.
  const std::string input = MixedInput(3 * packwriter::kDeflateBlockSize + 5000, 11);
  for (int level : {1, 6, 9}) {
    SCOPED_TRACE(level);
    const Deflated deflated = Deflate(input, {level, 2, packwriter::kDeflateBlockSize, -1});
    ASSERT_TRUE(deflated.ok);
    const size_t oneCall = OneCallStream(input, level).size();
    // A 200th is half a percent: against 100000 bytes from one call, 100500 still pass.
    EXPECT_LE(deflated.stream.size(), oneCall + oneCall / 200) << "one call: " << oneCall;
  }
}

// `fromEnd` must be at least 1, as the test changes the byte at end - fromEnd. Counting from the
// end gives the check value fixed places, 4 down to 1.
struct DamageCase {
  const char* description;
  size_t fromEnd;  // the damaged byte, counted back from the end of the stream
};

// At level 0 the blocks are stored: a changed data byte still inflates, and
// only the check value catches it.
const DamageCase kDamages[] = {
    {"a data byte of the last block", 100},
    {"a data byte of the first block", 5 * kSmallBlock},
    {"the first byte of the check value", 4},
    {"the last byte of the check value", 1},
};

TEST(DeflateJoined, CheckValueIsTheAdlerOfTheWholeInputAndCatchesADamagedByte) {
  const std::string input = MixedInput(5 * kSmallBlock + 99, 5);
  const Deflated deflated = Deflate(input, {0, 3, kSmallBlock, -1});
  ASSERT_TRUE(deflated.ok);
  // adler32 with a null buffer returns the start value, from which the sum over the whole input is
  // built.
  const uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(input.data()),
                              static_cast<uInt>(input.size()));
  const std::string& stream = deflated.stream;
  const size_t end = stream.size();
  // zlib stores the check value with its highest byte first. Going through uint8_t keeps a char
  // above 0x7F from being sign-extended into the higher bits.
  const uLong stored = (static_cast<uLong>(static_cast<uint8_t>(stream[end - 4])) << 24) |
                       (static_cast<uLong>(static_cast<uint8_t>(stream[end - 3])) << 16) |
                       (static_cast<uLong>(static_cast<uint8_t>(stream[end - 2])) << 8) |
                       static_cast<uLong>(static_cast<uint8_t>(stream[end - 1]));
  EXPECT_EQ(stored, adler);
  for (const DamageCase& row : kDamages) {
    SCOPED_TRACE(row.description);
    std::string damaged = stream;
    // Flipping one bit changes the byte whatever it held, and a fresh copy for each row keeps the
    // damages apart.
    damaged[end - row.fromEnd] = static_cast<char>(damaged[end - row.fromEnd] ^ 0x10);
    std::string output;
    EXPECT_EQ(Inflate(damaged, input.size(), &output), Z_DATA_ERROR);
  }
}

// The padding must sit inside the zlib stream: Inflate refuses bytes behind the end, and the
// output must still equal the input. The three sizes cover no data, a single byte and an input of
// two blocks.
TEST(DeflateJoined, PaddingGivesEveryLengthResidueAndInflatesToNothing) {
  for (size_t size : {size_t{0}, size_t{1}, kBlock + 1}) {
    const std::string input = MixedInput(size, 9);
    const Deflated plain = Deflate(input, {6, 2, kBlock, -1});
    ASSERT_TRUE(plain.ok);
    for (int residue = 0; residue < 8; ++residue) {
      SCOPED_TRACE("size " + std::to_string(size) + ", residue " + std::to_string(residue));
      const Deflated padded = Deflate(input, {6, 2, kBlock, residue});
      ASSERT_TRUE(padded.ok);
      // For residue 3 a stream of 8n + 3 bytes is expected, whatever the length without padding
      // was.
      EXPECT_EQ(padded.stream.size() % 8, static_cast<size_t>(residue));
      EXPECT_LE(padded.stream.size(), plain.stream.size() + 12);
      std::string output;
      ASSERT_EQ(Inflate(padded.stream, input.size(), &output), Z_OK);
      EXPECT_TRUE(output == input);
    }
  }
}

TEST(DeflateJoined, EmptyBlocksHaveTheAskedResidue) {
  EXPECT_EQ(packwriter::EmptyDeflateBlocks(0), "");
  // One byte holds the block's header bits, then come the length 0000 and its complement FFFF. The
  // explicit length 5 is needed because the literal contains zero bytes.
  EXPECT_EQ(packwriter::EmptyDeflateBlocks(5), std::string("\0\0\0\xFF\xFF", 5)) << "one empty stored block";
  for (unsigned residue = 1; residue < 8; ++residue) {
    // Pins the residue alone and leaves open which blocks make it up.
    EXPECT_EQ(packwriter::EmptyDeflateBlocks(residue).size() % 8, residue);
  }
}

// Calls are counted from 0, so 6 means the seventh call. A row sets one of the two fields, because
// the test picks the expected error by looking at the source's field.
struct FailureCase {
  const char* description;
  int sourceFailsAtCall;  // -1: never
  int sinkFailsAtCall;    // -1: never
};

const FailureCase kFailures[] = {
    {"source fails at the first block", 0, -1},
    {"source fails after blocks are in flight", 6, -1},
    {"sink fails at the header", -1, 0},
    {"sink fails in the middle", -1, 4},
};

// A failing source or sink ends the run with its own error, on any number of
// threads, and the threads end with it.
TEST(DeflateJoined, FailingSourceOrSinkEndsTheRunWithItsError) {
  // Twenty blocks, so the failing calls come well before the input is used up.
  const std::string input = MixedInput(20 * kSmallBlock, 13);
  for (const FailureCase& row : kFailures) {
    for (unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(std::string(row.description) + ", " + std::to_string(threads) + " threads");
      int sourceCalls = 0, sinkCalls = 0;
      size_t readPos = 0;
      uint64_t length = 0;
      std::string error;
      // Source and sink write their message into the same string that DeflateJoined gets for its
      // own errors, so the test also shows that the message is not overwritten on the way out.
      const bool ok = DeflateJoined(
          input.size(), {6, threads, kSmallBlock, -1},
          [&](char* buffer, size_t size) {
            // Compares before counting up: 0 hits the first call, and -1 matches none.
            if (sourceCalls++ == row.sourceFailsAtCall) {
              error = "source broke";
              return false;
            }
            input.copy(buffer, size, readPos);
            readPos += size;
            return true;
          },
          [&](const char*, size_t) {
            if (sinkCalls++ == row.sinkFailsAtCall) {
              error = "sink broke";
              return false;
            }
            return true;
          },
          nullptr, &length, &error);
      EXPECT_FALSE(ok);
      // The run has to return before this is reached, so a worker that kept it waiting would hang
      // the test here.
      EXPECT_EQ(error, row.sourceFailsAtCall >= 0 ? "source broke" : "sink broke");
    }
  }
}

}  // namespace
