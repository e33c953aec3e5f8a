#include "tools/ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace packwriter {
namespace {

// Deflate reaches back at most 32 KiB: that much input before a block is all
// it can use as dictionary.
constexpr size_t kWindowSize = 32 * 1024;

// One block on its way: read by the calling thread, deflated by a worker,
// written by the calling thread in order.
struct Block {
  std::vector<unsigned char> dictionary;  // up to 32 KiB of input before the block
  std::vector<unsigned char> input;
  std::vector<unsigned char> output;      // raw deflate data
  bool last = false;
  uLong adler = 1;  // Adler-32 of `input`
  bool done = false;
  bool failed = false;
};

// Deflates one block into block.output. A fresh stream per block keeps the
// result a function of the block alone: a reused stream keeps bytes of
// earlier blocks in its window, which can change the choice between equally
// long matches near the end of the input.
void DeflateBlock(int level, Block& block) {
  block.adler = adler32(adler32(0, nullptr, 0), block.input.data(), static_cast<uInt>(block.input.size()));
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    block.failed = true;
    return;
  }
  if (!block.dictionary.empty() &&
      deflateSetDictionary(&stream, block.dictionary.data(), static_cast<uInt>(block.dictionary.size())) != Z_OK) {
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

// Threads that deflate the blocks handed to them, in any order.
class Workers {
 public:
  Workers(unsigned count, int level) : level_(level) {
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  void Submit(Block* block) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(block);
    }
    wake_.notify_one();
  }
  void WaitFor(const Block& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return block.done; });
  }

 private:
  void Run() {
    for (;;) {
      Block* block = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        block = queue_.front();
        queue_.pop_front();
      }
      DeflateBlock(level_, *block);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        block->done = true;
      }
      finished_.notify_all();
    }
  }

  int level_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Block*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The two header bytes zlib itself writes for a 32 KiB window at `level`.
std::string ZlibHeader(int level) {
  const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (0x78u << 8) | (levelFlags << 6);
  header += 31 - header % 31;
  return {static_cast<char>(header >> 8), static_cast<char>(header & 0xFF)};
}

std::string BigEndian32(uLong value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  return out;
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

  const uint64_t blockCount = inputSize == 0 ? 1 : (inputSize + settings.blockSize - 1) / settings.blockSize;
  const unsigned threads = static_cast<unsigned>(std::clamp<uint64_t>(settings.threads, 1, blockCount));
  // Blocks read ahead of the one being written: enough to keep every thread
  // busy while the calling thread reads and writes, and no more.
  const size_t inFlightLimit = threads == 1 ? 1 : 2 * static_cast<size_t>(threads);
  std::deque<std::unique_ptr<Block>> inFlight;
  // Declared after the blocks, so that on every way out the workers stop
  // before the blocks they may still hold are freed.
  std::unique_ptr<Workers> workers;
  if (threads > 1) workers = std::make_unique<Workers>(threads, settings.level);
  std::vector<unsigned char> history;  // the last 32 KiB of input read so far
  uint64_t nextBlock = 0;
  uint64_t inputRead = 0;
  uint64_t inputDone = 0;
  uLong adler = adler32(0, nullptr, 0);
  bool ok = true;
  while (ok && (nextBlock < blockCount || !inFlight.empty())) {
    while (nextBlock < blockCount && inFlight.size() < inFlightLimit) {
      auto block = std::make_unique<Block>();
      const size_t size = static_cast<size_t>(std::min<uint64_t>(settings.blockSize, inputSize - inputRead));
      block->input.resize(size);
      if (size > 0 && !source(reinterpret_cast<char*>(block->input.data()), size)) {
        ok = false;
        break;
      }
      inputRead += size;
      block->last = ++nextBlock == blockCount;
      block->dictionary = history;
      history.insert(history.end(), block->input.end() - std::min(size, kWindowSize), block->input.end());
      if (history.size() > kWindowSize) history.erase(history.begin(), history.end() - kWindowSize);
      if (workers) {
        workers->Submit(block.get());
      } else {
        DeflateBlock(settings.level, *block);
        block->done = true;
      }
      inFlight.push_back(std::move(block));
    }
    if (!ok || inFlight.empty()) break;
    Block& front = *inFlight.front();
    if (workers) workers->WaitFor(front);
    if (front.failed) {
      *error = "zlib failed while compressing";
      ok = false;
      break;
    }
    if (front.last && settings.lengthResidue >= 0) {
      // The stream so far, the padding, the last block and the 4-byte check.
      const uint64_t unpadded = *streamLength + front.output.size() + 4;
      const std::string padding = EmptyDeflateBlocks(static_cast<unsigned>((settings.lengthResidue + 8 - unpadded % 8) % 8));
      if (!put(padding.data(), padding.size())) {
        ok = false;
        break;
      }
    }
    if (!put(front.output.data(), front.output.size())) {
      ok = false;
      break;
    }
    adler = adler32_combine(adler, front.adler, static_cast<z_off_t>(front.input.size()));
    inputDone += front.input.size();
    if (progress) progress(inputDone);
    inFlight.pop_front();
  }
  if (!ok) return false;
  const std::string check = BigEndian32(adler);
  return put(check.data(), check.size());
}

}  // namespace packwriter
