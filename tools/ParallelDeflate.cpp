#include "tools/ParallelDeflate.h"

#include <zlib.h>

namespace packwriter {
namespace {

// Deflate reaches back at most 32 KiB: that much input before a block is all
// it can use as dictionary.
constexpr size_t kWindowSize = 32 * 1024;

// Deflates one block into block.output. A fresh stream per block keeps the
// result a function of the block alone: a reused stream keeps bytes of
// earlier blocks in its window, which can change the choice between equally
// long matches near the end of the input.
void DeflateBlock(int level, PipelineBlock& block) {
  block.check = adler32(adler32(0, nullptr, 0), block.input.data(), static_cast<uInt>(block.input.size()));
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    block.failed = true;
    return;
  }
  if (!block.history.empty() &&
      deflateSetDictionary(&stream, block.history.data(), static_cast<uInt>(block.history.size())) != Z_OK) {
    deflateEnd(&stream);
    block.failed = true;
    return;
  }
  // Room for the whole block at once: at level 0 the stored block sizes
  // follow the output space offered, so it must not depend on anything else.
  // A sync flush adds at most a few bytes to the bound.
  const uLong bound = deflateBound(&stream, static_cast<uLong>(block.input.size())) + 64;
  block.output.resize(bound);
  stream.next_in = block.input.data();
  stream.avail_in = static_cast<uInt>(block.input.size());
  stream.next_out = block.output.data();
  stream.avail_out = static_cast<uInt>(block.output.size());
  const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    const int status = deflate(&stream, flush);
    const bool complete = flush == Z_FINISH ? status == Z_STREAM_END : status == Z_OK && stream.avail_out > 0;
    if (complete) break;
    if ((status != Z_OK && status != Z_BUF_ERROR) || stream.avail_out > 0) {
      block.failed = true;
      break;
    }
    // Out of room after all: grow and go on.
    const size_t used = block.output.size() - stream.avail_out;
    block.output.resize(block.output.size() * 2);
    stream.next_out = block.output.data() + used;
    stream.avail_out = static_cast<uInt>(block.output.size() - used);
  }
  block.output.resize(block.output.size() - stream.avail_out);
  deflateEnd(&stream);
}

// The two header bytes zlib itself writes for a 32 KiB window at `level`.
std::string ZlibHeader(int level) {
  const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (0x78u << 8) | (levelFlags << 6);
  header += 31 - header % 31;
  return {static_cast<char>(header >> 8), static_cast<char>(header & 0xFF)};
}


}  // namespace

std::string EmptyDeflateBlocks(unsigned residue) {
  residue %= 8;
  if (residue == 0) return {};
  // k empty fixed-Huffman blocks (3 header bits and the 7-bit end code, 10
  // bits each), then an empty stored block (3 header bits, up to the byte
  // boundary, LEN 0 and NLEN 0xFFFF) to come back to a byte boundary. Their
  // lengths for k = 0..7 are 5, 6, 7, 9, 10, 11, 12 bytes: every residue.
  for (unsigned fixedBlocks = 0;; ++fixedBlocks) {
    const unsigned bits = 10 * fixedBlocks + 3;
    const size_t length = (bits + 7) / 8 + 4;
    if (length % 8 != residue) continue;
    std::string out(length, '\0');
    // Bits are packed from the least significant end. Per fixed block: BFINAL
    // 0, then BTYPE 01 (its low bit first), then seven zero bits.
    for (unsigned i = 0; i < fixedBlocks; ++i) {
      const unsigned bit = 10 * i + 1;
      out[bit / 8] = static_cast<char>(out[bit / 8] | (1 << (bit % 8)));
    }
    out[length - 2] = '\xFF';
    out[length - 1] = '\xFF';
    return out;
  }
}

bool DeflateJoined(uint64_t inputSize, const DeflateSettings& settings, const DeflateSource& source,
                   const DeflateSink& sink, const DeflateProgress& progress, uint64_t* streamLength,
                   std::string* error) {
  if (settings.level < 0 || settings.level > 9 || settings.blockSize == 0 ||
      settings.blockSize > 0x40000000u || settings.lengthResidue > 7) {
    *error = "internal error: bad deflate settings";
    return false;
  }
  *streamLength = 0;
  const auto put = [&](const void* data, size_t size) {
    if (!sink(static_cast<const char*>(data), size)) return false;
    *streamLength += size;
    return true;
  };
  const std::string header = ZlibHeader(settings.level);
  if (!put(header.data(), header.size())) return false;

  PipelineSettings pipeline;
  pipeline.blockSize = settings.blockSize;
  pipeline.historySize = kWindowSize;
  pipeline.threads = settings.threads;
  uint64_t inputDone = 0;
  uLong adler = adler32(0, nullptr, 0);
  const auto take = [&](PipelineBlock& block) {
    if (block.last && settings.lengthResidue >= 0) {
      // The stream so far, the padding, the last block and the 4-byte check.
      const uint64_t unpadded = *streamLength + block.output.size() + 4;
      const std::string padding = EmptyDeflateBlocks(static_cast<unsigned>((settings.lengthResidue + 8 - unpadded % 8) % 8));
      if (!put(padding.data(), padding.size())) return false;
    }
    if (!put(block.output.data(), block.output.size())) return false;
    adler = adler32_combine(adler, block.check, static_cast<z_off_t>(block.input.size()));
    inputDone += block.input.size();
    if (progress) progress(inputDone);
    return true;
  };
  if (!RunBlockPipeline(inputSize, pipeline, source,
                        [&](PipelineBlock& block) { DeflateBlock(settings.level, block); }, take,
                        "zlib failed while compressing", error)) {
    return false;
  }
  const std::string check = BigEndian32(adler);
  return put(check.data(), check.size());
}

}  // namespace packwriter
