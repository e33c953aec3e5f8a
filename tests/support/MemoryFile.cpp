/*
 * Serves reads and writes from a caller's string through one shared position, while running totals
 * of bytes moved decide when the configured failures set in.
 */
#include "tests/support/MemoryFile.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

bool MemoryFile::Read(void* buffer, uint32_t size, uint32_t* done) {
  *done = 0;
  if (readTotal_ >= failReadsAfter) return false;
  if (pos_ >= bytes_->size()) return true;
  uint64_t n = std::min<uint64_t>({size, maxReadPiece, bytes_->size() - pos_});
  // Cuts the piece so that the total lands exactly on the limit: with failReadsAfter 10 and 8
  // bytes read, a request for 5 gives 2 and the next call fails.
  n = std::min<uint64_t>(n, failReadsAfter - readTotal_);
  std::memcpy(buffer, bytes_->data() + pos_, n);
  pos_ += n;
  readTotal_ += n;
  *done = static_cast<uint32_t>(n);
  return true;
}

bool MemoryFile::Write(const void* data, uint32_t size) {
  // A write that would pass the limit is refused whole: nothing is stored and the position stays.
  if (size > failWritesAfter - writeTotal_) return false;
  writeTotal_ += size;
  // After a seek past the end, the gap up to the position is filled with zero bytes.
  if (bytes_->size() < pos_ + size) bytes_->resize(pos_ + size);
  std::memcpy(bytes_->data() + pos_, data, size);
  pos_ += size;
  return true;
}

bool MemoryFile::Seek(uint64_t offset) {
  pos_ = offset;
  return true;
}

bool MemoryFile::Size(uint64_t* size) {
  *size = bytes_->size();
  return true;
}

}  // namespace testing_support
