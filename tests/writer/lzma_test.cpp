// Packing with LZMA on several threads: one LZMA block that the setup
// program's reader unpacks to the input, for every preset, the same bytes
// for any number of threads, padded to every length residue.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "extraction/package/LzmaBlock.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/PackageBuilder.h"
#include "tools/ParallelLzma.h"

namespace {

using packwriter::LzmaJoined;
using packwriter::LzmaSettings;

std::string Input(size_t size, uint32_t seed = 3) {
  std::string out;
  uint32_t state = seed;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    if (state % 3 == 0) {
      for (int i = 0; i < 50; ++i) out += static_cast<char>(state >> (i % 24));
    } else {
      out += "file " + std::to_string(state % 977) + " holds text and numbers\n";
    }
  }
  out.resize(size);
  return out;
}

struct Packed {
  bool ok = false;
  std::string block;  // with N in front, as in a package
  std::string error;
};

Packed Pack(const std::string& input, const LzmaSettings& settings) {
  Packed out;
  out.block = testing_support::Le32(static_cast<uint32_t>(input.size()));
  size_t readPos = 0;
  uint64_t length = 0;
  out.ok = LzmaJoined(
      input.size(), settings,
      [&](char* buffer, size_t size) {
        input.copy(buffer, size, readPos);
        readPos += size;
        return true;
      },
      [&](const char* data, size_t size) {
        out.block.append(data, size);
        return true;
      },
      nullptr, &length, &out.error);
  EXPECT_EQ(length + 4, out.block.size());
  return out;
}

std::string Unpack(std::string block, package::UnpackResult* result) {
  std::string output(7, '#');  // garbage that a missing write leaves behind
  output.clear();
  testing_support::MemoryFile in(&block);
  in.maxReadPiece = 4093;
  testing_support::MemoryFile target(&output);
  uint64_t written = 0;
  *result = package::UnpackLzmaBlock(in, target, &written);
  return output;
}

// Packs `input` at `preset` on 1, 2 and 4 threads, expects the same bytes
// from each and returns them.
std::string PackOnOneToFourThreads(const std::string& input, int preset) {
  std::string first;
  for (unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    LzmaSettings settings;
    settings.preset = preset;
    settings.threads = threads;
    const Packed packed = Pack(input, settings);
    EXPECT_TRUE(packed.ok) << packed.error;
    if (threads == 1) first = packed.block;
    EXPECT_TRUE(packed.block == first) << threads << " threads";
  }
  return first;
}

TEST(LzmaJoined, EveryPresetUnpacksToTheInput) {
  const std::string input = Input(150 * 1024 + 5);
  for (int preset = 0; preset <= 9; ++preset) {
    SCOPED_TRACE(preset);
    LzmaSettings settings;
    settings.preset = preset;
    const Packed packed = Pack(input, settings);
    ASSERT_TRUE(packed.ok) << packed.error;
    EXPECT_EQ(static_cast<uint8_t>(packed.block[5]), preset);
    // The dictionary is no larger than the input needs.
    EXPECT_LE(package::LzmaDictionarySize(static_cast<uint8_t>(packed.block[6])), 2 * input.size());
    package::UnpackResult result;
    EXPECT_TRUE(Unpack(packed.block, &result) == input);
    EXPECT_EQ(result, package::UnpackResult::kComplete);
    EXPECT_LT(packed.block.size(), input.size() / 3);
  }
}

// Preset 0 packs in blocks of 1 MiB: several blocks, each starting from the
// input before it, joined into one stream; the same bytes on 1 to 4 threads.
TEST(LzmaJoined, SameBytesForAnyThreadCountAcrossBlocks) {
  for (const size_t size : {size_t{0}, size_t{1}, size_t{1024 * 1024}, size_t{3 * 1024 * 1024 + 17}}) {
    SCOPED_TRACE(size);
    const std::string input = Input(size, static_cast<uint32_t>(size));
    const std::string first = PackOnOneToFourThreads(input, 0);
    package::UnpackResult result;
    EXPECT_TRUE(Unpack(first, &result) == input);
    EXPECT_EQ(result, package::UnpackResult::kComplete);
  }
}

// A later block's matches reach back into the block before it: 100 KiB that
// do not pack, repeated over four blocks at preset 0 (1 MiB blocks, a 256 KiB
// dictionary), pack to little more than one copy. Packed without the bytes
// before them, the three later blocks would each hold the 100 KiB again.
TEST(LzmaJoined, LaterBlocksReachBackIntoTheBlockBefore) {
  std::string unit;
  uint32_t state = 7;
  while (unit.size() < 100 * 1024) {
    state = state * 1664525u + 1013904223u;
    unit += static_cast<char>(state >> 24);
  }
  std::string input;
  while (input.size() < 4 * 1024 * 1024) input += unit;
  for (unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    LzmaSettings settings;
    settings.preset = 0;
    settings.threads = threads;
    const Packed packed = Pack(input, settings);
    ASSERT_TRUE(packed.ok) << packed.error;
    EXPECT_LT(packed.block.size(), unit.size() + unit.size() / 2);
    package::UnpackResult result;
    EXPECT_TRUE(Unpack(packed.block, &result) == input);
    EXPECT_EQ(result, package::UnpackResult::kComplete);
  }
}

// The uncompressed chunks of an LZMA block's stream, in order: their sizes.
std::vector<size_t> StoredChunks(const std::string& block) {
  std::vector<size_t> sizes;
  size_t at = 7;  // N, the mark, the preset and the dictionary byte
  while (at < block.size()) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(block[at + i]); };
    const uint8_t control = byte(0);
    if (control == 0) break;
    if (control <= 2) {
      const size_t size = (byte(1) << 8 | byte(2)) + 1u;
      sizes.push_back(size);
      at += 3 + size;
    } else {
      at += (control >= 0xC0 ? 6 : 5) + (byte(3) << 8 | byte(4)) + 1u;
    }
  }
  return sizes;
}

std::string Noise(size_t size, uint32_t seed) {
  std::string out;
  uint64_t state = seed;
  while (out.size() < size) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    out += static_cast<char>(state >> 56);
  }
  return out;
}

// Bytes that LZMA cannot pack (a packed file) go into the stream stored, in
// 64 KiB uncompressed chunks, without the encoder's work; copies of them
// within the dictionary's reach are still packed as matches. At preset 0:
// 1 MiB blocks, a 256 KiB dictionary, stored runs of 1 MiB and more. Blocks
// 1 to 3 hold only noise; block 4 only copies of its last 200 KiB, which
// would be stored as well if they were not recognised.
TEST(LzmaJoined, UnpackableStretchesAreStoredAndTheirCopiesPacked) {
  const std::string noise = Noise(3 * 1024 * 1024, 11);
  const std::string unit = noise.substr(noise.size() - 200 * 1024);
  std::string copies;
  for (int i = 0; i < 6; ++i) copies += unit;
  const std::string before = Input(1024 * 1024), after = Input(500 * 1024, 5);
  const std::string input = before + noise + copies + after;
  const std::string first = PackOnOneToFourThreads(input, 0);
  package::UnpackResult result;
  EXPECT_TRUE(Unpack(first, &result) == input);
  EXPECT_EQ(result, package::UnpackResult::kComplete);
  const std::vector<size_t> stored = StoredChunks(first);
  const size_t whole = static_cast<size_t>(std::count(stored.begin(), stored.end(), size_t{64 * 1024}));
  EXPECT_GE(whole * 64 * 1024, noise.size());
  LzmaSettings settings;
  settings.preset = 0;
  const Packed without = Pack(before + noise + after, settings);
  ASSERT_TRUE(without.ok);
  EXPECT_LT(first.size(), without.block.size() + unit.size() / 20);
}

TEST(LzmaJoined, PaddingGivesEveryLengthResidue) {
  const std::string input = Input(5000);
  for (int residue = 0; residue < 8; ++residue) {
    LzmaSettings settings;
    settings.preset = 1;
    settings.lengthResidue = residue;
    const Packed packed = Pack(input, settings);
    ASSERT_TRUE(packed.ok);
    EXPECT_EQ((packed.block.size() - 4) % 8, static_cast<size_t>(residue));
    package::UnpackResult result;
    EXPECT_TRUE(Unpack(packed.block, &result) == input);
    EXPECT_EQ(result, package::UnpackResult::kComplete);
  }
}

TEST(LzmaJoined, FailingSourceOrSinkEndsTheRunWithItsError) {
  const std::string input = Input(3 * 1024 * 1024);
  for (const bool failSource : {true, false}) {
    LzmaSettings settings;
    settings.preset = 0;
    settings.threads = 2;
    std::string error;
    uint64_t length = 0;
    int reads = 0;
    const bool ok = LzmaJoined(
        input.size(), settings,
        [&](char*, size_t) {
          if (failSource && ++reads == 2) {
            error = "source failed";
            return false;
          }
          return true;
        },
        [&](const char*, size_t) {
          if (failSource) return true;
          error = "sink failed";
          return false;
        },
        nullptr, &length, &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, failSource ? "source failed" : "sink failed");
  }
}

}  // namespace
