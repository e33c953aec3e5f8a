/*
 * Cuts an input into fixed-size blocks, packs them on one or several threads and hands the results
 * on in input order. The calling thread does the reading and the handing on; with more than one
 * thread, raw block pointers go through a mutex-guarded queue to the workers, while the pipeline's
 * own deque keeps ownership and the order. Workers may finish in any order, so the calling thread
 * waits for the oldest block's done flag before it looks at the result.
 */
#include "tools/BlockPipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace packwriter {
namespace {

// Threads that pack the blocks handed to them, in any order.
class Workers {
 public:
  Workers(unsigned count, const PipelinePacker& pack) : pack_(pack) {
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
  void Submit(PipelineBlock* block) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(block);
    }
    wake_.notify_one();
  }
  void WaitFor(const PipelineBlock& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return block.done; });
  }

 private:
  void Run() {
    for (;;) {
      PipelineBlock* block = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Tested before the queue, so blocks still waiting at shutdown are dropped unpacked; a
        // block already being packed is finished before the join returns.
        if (stopping_) return;
        block = queue_.front();
        queue_.pop_front();
      }
      // Packed without the lock, so that workers run side by side; until done is set, the block
      // belongs to this worker alone.
      pack_(*block);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        block->done = true;
      }
      finished_.notify_all();
    }
  }

  const PipelinePacker& pack_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<PipelineBlock*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

std::string BigEndian32(unsigned long value) {
  std::string out(4, '\0');
  // Shifts of 24, 16, 8 and 0: 0x01020304 gives the bytes 01 02 03 04, and bits above the low 32
  // are dropped.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  return out;
}

bool RunBlockPipeline(uint64_t inputSize, const PipelineSettings& settings, const PipelineSource& source,
                      const PipelinePacker& pack, const PipelineTaker& take, const char* packerFailure,
                      std::string* error) {
  // Rounds up: 25 bytes in blocks of 10 make 3 blocks, the last of 5 bytes.
  const uint64_t blockCount = inputSize == 0 ? 1 : (inputSize + settings.blockSize - 1) / settings.blockSize;
  const unsigned threads = static_cast<unsigned>(std::clamp<uint64_t>(settings.threads, 1, blockCount));
  // Blocks read ahead of the one being handed on: enough to keep every
  // thread busy while the calling thread reads and writes, and no more.
  const size_t inFlightLimit = threads == 1 ? 1 : 2 * static_cast<size_t>(threads);
  std::deque<std::unique_ptr<PipelineBlock>> inFlight;
  // Declared after the blocks, so that on every way out the workers stop
  // before the blocks they may still hold are freed.
  std::unique_ptr<Workers> workers;
  if (threads > 1) workers = std::make_unique<Workers>(threads, pack);
  std::vector<unsigned char> history;  // the last historySize bytes of input read so far
  uint64_t nextBlock = 0;
  uint64_t inputRead = 0;
  while (nextBlock < blockCount || !inFlight.empty()) {
    while (nextBlock < blockCount && inFlight.size() < inFlightLimit) {
      auto block = std::make_unique<PipelineBlock>();
      const size_t size = static_cast<size_t>(std::min<uint64_t>(settings.blockSize, inputSize - inputRead));
      block->input.resize(size);
      if (size > 0 && !source(reinterpret_cast<char*>(block->input.data()), size)) return false;
      inputRead += size;
      block->last = ++nextBlock == blockCount;
      if (settings.historySize > 0) {
        // Copied before this block's own tail is added, so it holds earlier input only. With
        // blocks of 10 and a historySize of 15, the blocks see 0, 10, 15, 15 bytes.
        block->history = history;
        history.insert(history.end(), block->input.end() - std::min(size, settings.historySize),
                       block->input.end());
        if (history.size() > settings.historySize) {
          history.erase(history.begin(), history.end() - static_cast<ptrdiff_t>(settings.historySize));
        }
      }
      if (workers) {
        workers->Submit(block.get());
      } else {
        pack(*block);
        block->done = true;
      }
      // Moving the pointer leaves the block where it is, so the address a worker holds stays
      // valid.
      inFlight.push_back(std::move(block));
    }
    PipelineBlock& front = *inFlight.front();
    if (workers) workers->WaitFor(front);
    if (front.failed) {
      *error = packerFailure;
      return false;
    }
    if (!take(front)) return false;
    inFlight.pop_front();
  }
  return true;
}

}  // namespace packwriter
