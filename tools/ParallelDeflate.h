#pragma once
// Deflating on several cores into ONE zlib stream (RFC 1950) that any
// inflater reads as if a single deflate call had written it.
//
// The input is cut into blocks. Each block is deflated on its own, as raw
// deflate data, with the 32 KiB of input before it as preset dictionary, so
// that matches still reach back across the cut. Every block but the last is
// ended with a sync flush, which closes it on a byte boundary with an empty
// stored block; the last one ends with a final block. Joined behind a
// two-byte zlib header they form one deflate stream, and the Adler-32 values
// of the blocks, combined, close it.
//
// Stream layout:
//   2 bytes   zlib header (CMF 0x78, FLEVEL of the level, no preset dictionary)
//   block 0   raw deflate, ends byte-aligned (sync flush)
//   ...
//   padding   empty deflate blocks, only when a length residue is asked for
//   block n-1 raw deflate, final block
//   4 bytes   Adler-32 of the whole input, big-endian
//
// Each block depends only on its own bytes, the 32 KiB before it and the
// level, so the stream is the same for any number of threads.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/BlockPipeline.h"

namespace packwriter {

inline constexpr size_t kDeflateBlockSize = 1024 * 1024;

struct DeflateSettings {
  int level = 6;         // 0..9, as for zlib
  unsigned threads = 1;  // threads that deflate; 1 deflates on the calling thread
  size_t blockSize = kDeflateBlockSize;
  // 0..7: empty deflate blocks are put before the last block so that the
  // stream's length is this residue modulo 8. -1: no padding.
  int lengthResidue = -1;
};

using DeflateSource = PipelineSource;
// Takes the next `size` bytes of the stream; false when it cannot.
using DeflateSink = std::function<bool(const char* data, size_t size)>;
// Input bytes whose deflated form the sink has taken so far.
using DeflateProgress = std::function<void(uint64_t inputDone)>;

// Reads `inputSize` bytes from `source` and hands the whole zlib stream, in
// order, to `sink`. Memory stays bounded by a few blocks per thread. On
// failure *error says why (a source or sink failure keeps the callee's
// error), and what the sink took is only the start of a stream.
bool DeflateJoined(uint64_t inputSize, const DeflateSettings& settings, const DeflateSource& source,
                   const DeflateSink& sink, const DeflateProgress& progress, uint64_t* streamLength,
                   std::string* error);

// Empty deflate blocks (non-final), starting on a byte boundary and ending on
// one, whose length is `residue` modulo 8 (0 gives no bytes). They inflate to
// nothing.
std::string EmptyDeflateBlocks(unsigned residue);

}  // namespace packwriter
