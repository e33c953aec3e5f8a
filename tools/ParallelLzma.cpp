#include "tools/ParallelLzma.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "extraction/package/LzmaBlock.h"

namespace packwriter {
namespace {

// The preset's encoder options with the dictionary `dictionarySize`.
bool PresetOptions(int preset, uint32_t dictionarySize, lzma_options_lzma* options) {
  if (lzma_lzma_preset(options, static_cast<uint32_t>(preset)) != 0) return false;
  options->dict_size = dictionarySize;
  return true;
}

// Stretches of input that LZMA cannot pack (already packed or encrypted
// files, media) cost its encoder as much time as text does, for nothing:
// packed at preset 9 they come out a few bytes larger than they are. Such
// stretches go into the stream as LZMA2's uncompressed chunks instead,
// which the decoder copies into its dictionary as it does packed bytes.
//
// The block is looked at in pieces. A piece counts as unpackable when its
// bytes are spread so evenly that LZMA's statistics gain next to nothing
// (7.99 bits of entropy per byte or more) and no stretch of it occurred
// before within the dictionary's reach, where LZMA would find it: a second
// copy of a packed file shrinks to almost nothing. Only long runs of such
// pieces are stored, since the LZMA run after each one starts a new encoder.
constexpr size_t kPiece = 64 * 1024;  // also the largest uncompressed chunk
constexpr double kUnpackableBitsPerByte = 7.99;

bool EvenlySpread(const unsigned char* data, size_t size) {
  if (size < kPiece) return false;  // too few bytes for the estimate
  uint32_t counts[256] = {};
  for (size_t i = 0; i < size; ++i) ++counts[data[i]];
  double bits = 0;
  for (const uint32_t count : counts) {
    if (count != 0) bits += count * std::log2(static_cast<double>(size) / count);
  }
  return bits >= kUnpackableBitsPerByte * static_cast<double>(size);
}

// A rolling hash over the last 64 bytes (each step shifts the older bytes
// one place further out), with its table from a fixed seed. Where its top 9
// bits are 0 (every 512 bytes on average), the content decides a cut point,
// the same in every copy of a stretch; the hash there is its fingerprint.
struct Gear {
  uint64_t table[256];
  Gear() {
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (uint64_t& value : table) {
      state += 0x9E3779B97F4A7C15u;
      uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      value = z ^ (z >> 31);
    }
  }
};
constexpr uint64_t kCutMask = uint64_t{0x1FF} << 55;

// The pieces of `input` (after `history` bytes of what came before, in one
// buffer) that hold a stretch seen before within `reach` bytes.
std::vector<bool> RepeatedPieces(const unsigned char* joined, size_t historySize, size_t inputSize,
                                 uint32_t reach) {
  static const Gear gear;
  std::vector<bool> repeated((inputSize + kPiece - 1) / kPiece, false);
  std::unordered_map<uint64_t, size_t> lastSeen;
  uint64_t hash = 0;
  const size_t total = historySize + inputSize;
  for (size_t at = 0; at < total; ++at) {
    hash = (hash << 1) + gear.table[joined[at]];
    if ((hash & kCutMask) != 0 || at < 64) continue;
    const auto [seen, isNew] = lastSeen.try_emplace(hash, at);
    if (!isNew) {
      if (at >= historySize && at - seen->second <= reach) repeated[(at - historySize) / kPiece] = true;
      seen->second = at;
    }
  }
  return repeated;
}

struct Run {
  size_t begin = 0;  // in the block's input
  size_t end = 0;
  bool stored = false;
};

// The block's runs: LZMA ones, and stored ones of at least `shortestStored`
// bytes of unpackable pieces. Usually one LZMA run over the whole block.
std::vector<Run> PlanRuns(const PipelineBlock& block, const std::vector<unsigned char>& joined, uint32_t dictionarySize,
                          size_t shortestStored) {
  const size_t size = block.input.size();
  const size_t pieces = (size + kPiece - 1) / kPiece;
  std::vector<bool> unpackable(pieces);
  size_t count = 0;
  for (size_t i = 0; i < pieces; ++i) {
    unpackable[i] = EvenlySpread(block.input.data() + i * kPiece, std::min(kPiece, size - i * kPiece));
    count += unpackable[i] ? 1 : 0;
  }
  std::vector<Run> runs;
  if (count * kPiece >= shortestStored) {
    const std::vector<bool> repeated = RepeatedPieces(joined.data(), block.history.size(), size, dictionarySize);
    size_t at = 0;
    while (at < pieces) {
      size_t end = at;
      while (end < pieces && unpackable[end] && !repeated[end]) ++end;
      if ((end - at) * kPiece >= shortestStored) {
        runs.push_back({at * kPiece, std::min(end * kPiece, size), true});
        at = end;
      } else {
        const size_t begin = at * kPiece;
        if (runs.empty() || runs.back().stored) runs.push_back({begin, begin, false});
        at = std::max(end, at + 1);
        runs.back().end = std::min(at * kPiece, size);
      }
    }
  }
  if (runs.empty()) runs.push_back({0, size, false});
  return runs;
}

// Packs `size` bytes at `data` with a fresh raw LZMA2 encoder whose
// dictionary starts as the `historySize` bytes at `history` (those right
// before `data`), and appends its chunks without the end marker.
bool PackLzmaRun(int preset, uint32_t dictionarySize, const unsigned char* history, size_t historySize,
                 const unsigned char* data, size_t size, std::vector<unsigned char>* output) {
  lzma_options_lzma options;
  if (!PresetOptions(preset, dictionarySize, &options)) return false;
  if (historySize > 0) {
    options.preset_dict = history;
    options.preset_dict_size = static_cast<uint32_t>(historySize);
  }
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // Enough for input that does not pack: the stream format's bound holds a
  // raw LZMA2 stream with room to spare.
  const size_t start = output->size();
  output->resize(start + lzma_stream_buffer_bound(size));
  size_t written = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, data, size, output->data() + start, &written,
                             output->size() - start) != LZMA_OK ||
      written == 0 || (*output)[start + written - 1] != 0) {
    return false;
  }
  output->resize(start + written - 1);
  return true;
}

// Appends `size` bytes as uncompressed chunks; the stream's first chunk
// resets the dictionary, as a stream must start.
void StoreRun(const unsigned char* data, size_t size, bool streamStart, std::vector<unsigned char>* output) {
  for (size_t at = 0; at < size; at += kPiece) {
    const size_t length = std::min(kPiece, size - at);
    output->push_back(streamStart && at == 0 ? 0x01 : 0x02);
    output->push_back(static_cast<unsigned char>((length - 1) >> 8));
    output->push_back(static_cast<unsigned char>(length - 1));
    output->insert(output->end(), data + at, data + at + length);
  }
}

// Packs one block. Its LZMA runs each start a fresh raw LZMA2 encoder from
// the input before them (the first block's first run from nothing: its
// chunks start with a dictionary reset; every other run's first chunk resets
// the state but keeps the dictionary, which the decoder holds at that point
// filled with exactly those bytes). Matches thus reach back across the
// block's start, as in one stream; packed on their own, the blocks of a 300
// MB payload at preset 9 came out 3% larger than one stream of it. An LZMA
// run after a stored one starts from at most four times its own length
// before it (and 1 MiB), which bounds the encoder's extra work for short runs.
void LzmaBlock(int preset, uint32_t dictionarySize, PipelineBlock& block) {
  block.check = adler32(adler32(0, nullptr, 0), block.input.data(), static_cast<uInt>(block.input.size()));
  const size_t shortestStored = std::max<size_t>(1024 * 1024, dictionarySize / 8);
  // The history and the input in one buffer, for the runs' encoders to look
  // back from any point; made only when the block has an unpackable stretch.
  std::vector<unsigned char> joined;
  bool mayStore = false;
  for (size_t at = 0; at + kPiece <= block.input.size() && !mayStore; at += shortestStored) {
    mayStore = EvenlySpread(block.input.data() + at, kPiece);
  }
  std::vector<Run> runs;
  if (mayStore) {
    joined.reserve(block.history.size() + block.input.size());
    joined.assign(block.history.begin(), block.history.end());
    joined.insert(joined.end(), block.input.begin(), block.input.end());
    runs = PlanRuns(block, joined, dictionarySize, shortestStored);
  } else {
    runs.push_back({0, block.input.size(), false});
  }
  block.output.clear();
  for (const Run& run : runs) {
    const unsigned char* data = block.input.data() + run.begin;
    const size_t size = run.end - run.begin;
    if (run.stored) {
      StoreRun(data, size, block.history.empty() && run.begin == 0, &block.output);
      continue;
    }
    const unsigned char* history = block.history.data();
    size_t historySize = block.history.size();  // block.history ends where the input starts
    if (runs.size() > 1) {
      const size_t before = block.history.size() + run.begin;
      historySize = std::min({before, size_t{dictionarySize}, std::max<size_t>(4 * size, 1024 * 1024)});
      history = joined.data() + before - historySize;
    }
    if (!PackLzmaRun(preset, dictionarySize, history, historySize, data, size, &block.output)) {
      block.failed = true;
      return;
    }
  }
  // The end marker stays only behind the last block.
  if (block.last) block.output.push_back(0);
}

// Each encoder takes several times its dictionary (about 670 MiB at preset
// 9), and each thread keeps a few blocks in flight, each with its input, its
// history and its output (and the two in one buffer while it packs a block
// with an unpackable stretch): no more threads than fit in 4 GiB (1 GiB in a
// 32-bit writer). The output is the same for any number.
unsigned EncodersThatFit(int preset, uint32_t dictionarySize, size_t blockSize) {
  lzma_options_lzma options;
  if (!PresetOptions(preset, dictionarySize, &options)) return 1;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  const uint64_t perThread =
      lzma_raw_encoder_memusage(filters) + 5 * static_cast<uint64_t>(blockSize) + 3 * uint64_t{dictionarySize};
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
