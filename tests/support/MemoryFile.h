#pragma once
// An in-memory file, with optional failures, for tests and the fuzzer.
#include <cstdint>
#include <string>

#include "platform/File.h"

namespace testing_support {

class MemoryFile : public platform::File {
 public:
  explicit MemoryFile(std::string* bytes) : bytes_(bytes) {}

  bool Read(void* buffer, uint32_t size, uint32_t* done) override;
  bool Write(const void* data, uint32_t size) override;
  bool Seek(uint64_t offset) override;
  bool Size(uint64_t* size) override;

  // Reads hand out at most this many bytes per call (odd-sized pieces).
  uint32_t maxReadPiece = UINT32_MAX;
  // Reads fail once this many bytes have been read in total.
  uint64_t failReadsAfter = UINT64_MAX;
  // Writes fail once this many bytes have been written in total.
  uint64_t failWritesAfter = UINT64_MAX;

 private:
  std::string* bytes_;
  uint64_t pos_ = 0;
  uint64_t readTotal_ = 0;
  uint64_t writeTotal_ = 0;
};

}  // namespace testing_support
