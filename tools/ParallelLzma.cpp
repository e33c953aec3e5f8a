#include "tools/ParallelLzma.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>

#include "extraction/package/LzmaBlock.h"

namespace packwriter {
namespace {

// The preset's encoder options with the dictionary `dictionarySize`.
bool PresetOptions(int preset, uint32_t dictionarySize, lzma_options_lzma* options) {
  if (lzma_lzma_preset(options, static_cast<uint32_t>(preset)) != 0) return false;
  options->dict_size = dictionarySize;
  return true;
}

// Packs one block with a fresh raw LZMA2 encoder, its chunks ending with the
// end marker. The first block's chunks start with a dictionary reset. Every
// later block's encoder starts from the input before it (block.history, one
// dictionary long) as its preset dictionary: its first chunk resets the
// state but keeps the dictionary, which the decoder holds at that point
// filled with exactly those bytes. Matches thus reach back across the block's
// start, as in one stream; packed on their own, the blocks of a 300 MB
// payload at preset 9 came out 3% larger than one stream of it.
void LzmaBlock(int preset, uint32_t dictionarySize, PipelineBlock& block) {
  block.check = adler32(adler32(0, nullptr, 0), block.input.data(), static_cast<uInt>(block.input.size()));
  lzma_options_lzma options;
  if (!PresetOptions(preset, dictionarySize, &options)) {
    block.failed = true;
    return;
  }
  if (!block.history.empty()) {
    options.preset_dict = block.history.data();
    options.preset_dict_size = static_cast<uint32_t>(block.history.size());
  }
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // Enough for input that does not pack: the stream format's bound holds a
  // raw LZMA2 stream with room to spare.
  block.output.resize(lzma_stream_buffer_bound(block.input.size()));
  size_t written = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, block.input.data(), block.input.size(), block.output.data(),
                             &written, block.output.size()) != LZMA_OK ||
      written == 0 || block.output[written - 1] != 0) {
    block.failed = true;
    return;
  }
  // The end marker stays only behind the last block.
  block.output.resize(block.last ? written : written - 1);
}

// Each encoder takes several times its dictionary (about 670 MiB at preset
// 9), and each thread keeps a few blocks in flight, each with its input, its
// history and its output: no more threads than fit in 4 GiB (1 GiB in a
// 32-bit writer). The output is the same for any number.
unsigned EncodersThatFit(int preset, uint32_t dictionarySize, size_t blockSize) {
  lzma_options_lzma options;
  if (!PresetOptions(preset, dictionarySize, &options)) return 1;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  const uint64_t perThread =
      lzma_raw_encoder_memusage(filters) + 4 * static_cast<uint64_t>(blockSize) + 2 * uint64_t{dictionarySize};
  const uint64_t budget = sizeof(void*) >= 8 ? uint64_t{4} << 30 : uint64_t{1} << 30;
  return static_cast<unsigned>(std::clamp<uint64_t>(budget / perThread, 1, 1024));
}

}  // namespace

size_t LzmaBlockSize(int preset) {
  lzma_options_lzma options;
  const size_t dictionary =
      lzma_lzma_preset(&options, static_cast<uint32_t>(preset)) == 0 ? options.dict_size : 0;
  return std::max<size_t>(dictionary, 1024 * 1024);
}

bool LzmaJoined(uint64_t inputSize, const LzmaSettings& settings, const PipelineSource& source,
                const std::function<bool(const char* data, size_t size)>& sink,
                const std::function<void(uint64_t inputDone)>& progress, uint64_t* length, std::string* error) {
  lzma_options_lzma presetOptions;
  if (settings.preset < 0 || settings.preset > 9 || settings.lengthResidue > 7 ||
      lzma_lzma_preset(&presetOptions, static_cast<uint32_t>(settings.preset)) != 0) {
    *error = "internal error: bad LZMA settings";
    return false;
  }
  *length = 0;
  const auto put = [&](const void* data, size_t size) {
    if (!sink(static_cast<const char*>(data), size)) return false;
    *length += size;
    return true;
  };
  // No match reaches further back than the archive is long: a smaller
  // archive gets a smaller dictionary, and the setup program needs less.
  const uint64_t reach = std::max<uint64_t>(inputSize, 4096);
  const uint8_t dictionaryByte = package::LzmaDictionaryByte(
      static_cast<uint32_t>(std::min<uint64_t>(presetOptions.dict_size, reach)));
  const uint32_t dictionarySize = package::LzmaDictionarySize(dictionaryByte);
  const unsigned char header[] = {package::kLzmaBlockMark, static_cast<unsigned char>(settings.preset),
                                  dictionaryByte};
  if (!put(header, sizeof header)) return false;

  PipelineSettings pipeline;
  pipeline.blockSize = LzmaBlockSize(settings.preset);
  pipeline.historySize = dictionarySize;
  pipeline.threads = std::max(1u, std::min(settings.threads, EncodersThatFit(settings.preset, dictionarySize,
                                                                            pipeline.blockSize)));
  uint64_t inputDone = 0;
  uLong adler = adler32(0, nullptr, 0);
  const auto take = [&](PipelineBlock& block) {
    if (!put(block.output.data(), block.output.size())) return false;
    adler = adler32_combine(adler, block.check, static_cast<z_off_t>(block.input.size()));
    inputDone += block.input.size();
    if (progress) progress(inputDone);
    return true;
  };
  if (!RunBlockPipeline(inputSize, pipeline, source,
                        [&](PipelineBlock& block) { LzmaBlock(settings.preset, dictionarySize, block); }, take,
                        "liblzma failed while compressing", error)) {
    return false;
  }
  std::string tail = BigEndian32(adler);
  if (settings.lengthResidue >= 0) {
    // N (4 bytes, written by the caller) does not count here.
    tail.append((static_cast<uint64_t>(settings.lengthResidue) + 64 - (*length + tail.size()) % 8) % 8, '\0');
  }
  return put(tail.data(), tail.size());
}

}  // namespace packwriter
