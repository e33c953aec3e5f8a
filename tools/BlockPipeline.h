#pragma once
// Packing a run of input on several cores with output that does not depend
// on the number of threads: the input is cut into blocks of a fixed size,
// each block is packed on its own (with, at most, a fixed amount of the input
// before it as history), and the packed blocks are handed on in input order.
// ParallelDeflate and ParallelLzma join them into one stream each.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace packwriter {

// One block on its way: read by the calling thread, packed by a worker,
// handed on by the calling thread in order.
struct PipelineBlock {
  std::vector<unsigned char> history;  // up to historySize bytes of input before the block
  std::vector<unsigned char> input;
  std::vector<unsigned char> output;   // what the packer made of it
  bool last = false;
  unsigned long check = 0;  // the packer's check value of `input` (Adler-32)
  bool done = false;
  bool failed = false;
};

// Fills exactly `size` bytes at `buffer`; false (with the error set by the
// callee) when it cannot.
using PipelineSource = std::function<bool(char* buffer, size_t size)>;
// Packs block.input into block.output; sets block.failed when it cannot.
// Runs on worker threads, several at once.
using PipelinePacker = std::function<void(PipelineBlock& block)>;
// Takes the next packed block, in input order; false stops the pipeline
// (with the error set by the callee).
using PipelineTaker = std::function<bool(PipelineBlock& block)>;

struct PipelineSettings {
  size_t blockSize = 1024 * 1024;
  size_t historySize = 0;  // input bytes before each block that its packer sees
  unsigned threads = 1;    // 1 packs on the calling thread
};

// Reads `inputSize` bytes from `source` in blocks (at least one, empty for no
// input), packs them and hands them to `take` in order. Memory stays bounded
// by a few blocks per thread. False when the source, a packer or the taker
// fails; a packer's failure sets *error to `packerFailure`.
bool RunBlockPipeline(uint64_t inputSize, const PipelineSettings& settings, const PipelineSource& source,
                      const PipelinePacker& pack, const PipelineTaker& take, const char* packerFailure,
                      std::string* error);

// The 4 bytes of a check value, most significant first (zlib's order).
std::string BigEndian32(unsigned long value);

}  // namespace packwriter
