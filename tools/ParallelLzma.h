#pragma once
// Packing the archive with LZMA2 on several cores into one LZMA packed block
// (extraction/package/LzmaBlock.h has its byte map), with liblzma's raw
// LZMA2 encoder.
//
// The input is cut into blocks of a fixed size (the preset's dictionary, at
// least 1 MiB). Each block is packed on its own by a fresh encoder that
// starts from the dictionary's worth of input before the block (the first
// block's chunks begin with a dictionary reset, every later block's with a
// state reset that keeps the dictionary); every block's end marker but the
// last one's is dropped, and the chunks joined form one LZMA2 stream. Long
// stretches that LZMA cannot pack (already packed files) are stored as
// uncompressed chunks instead, which saves the encoder's time. Each
// block depends only on its own bytes, the bytes before it and the preset,
// so the packed archive is the same for any number of threads.
#include <cstdint>
#include <string>

#include "tools/BlockPipeline.h"

namespace packwriter {

// The preset of `Compression = lzma`: the strongest. Its dictionary, 64 MiB
// (less for a smaller archive), is what the setup program holds in memory
// while it unpacks.
inline constexpr int kStrongestLzmaPreset = 9;

struct LzmaSettings {
  int preset = kStrongestLzmaPreset;  // 0..9, liblzma's presets
  unsigned threads = 1;  // at most; fewer when their encoders would not fit in memory
  // 0..7: the block's length (without N, which the caller writes) is made
  // this residue modulo 8 with zero bytes behind the check value. -1: none.
  int lengthResidue = -1;
};

// The block's input size for a preset: its dictionary, at least 1 MiB.
size_t LzmaBlockSize(int preset);

// Reads `inputSize` bytes from `source` and hands the packed block from its
// mark byte on (everything but N) to `sink`, in order. On failure *error says
// why, and what the sink took is only the start of a block.
bool LzmaJoined(uint64_t inputSize, const LzmaSettings& settings, const PipelineSource& source,
                const std::function<bool(const char* data, size_t size)>& sink,
                const std::function<void(uint64_t inputDone)>& progress, uint64_t* length, std::string* error);

}  // namespace packwriter
