#include "extraction/package/LzmaBlock.h"

#include <xz.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "extraction/package/PackageFormat.h"

// XZ Embedded's raw LZMA2 decoder (declared in its xz_private.h, whose
// macros would clash with the C++ headers). PREALLOC mode: the dictionary is
// allocated once, at create, and a reset must not ask for more.
extern "C" {
struct xz_dec_lzma2;
xz_dec_lzma2* xz_dec_lzma2_create(xz_mode mode, uint32_t dictionaryMax);
xz_ret xz_dec_lzma2_reset(xz_dec_lzma2* decoder, uint8_t dictionaryByte);
xz_ret xz_dec_lzma2_run(xz_dec_lzma2* decoder, xz_buf* buffers);
void xz_dec_lzma2_end(xz_dec_lzma2* decoder);
}

namespace package {
namespace {

// As for inflating: 1 MiB per read and per write, since under Wine every
// call costs a trip through its file layer.
constexpr uint32_t kInputSize = 1024 * 1024;
constexpr uint32_t kOutputSize = 1024 * 1024;
constexpr uint32_t kLongestTail = kLzmaCheckSize + kLzmaLongestPadding;

// The decoder and its two buffers (one allocation, input then output). A
// request that the system refuses (a forged dictionary byte or N) makes a
// damaged block, not the end of the program, as a failed `new` would.
struct Decoder {
  xz_dec_lzma2* state = nullptr;
  uint8_t* buffers = nullptr;
  ~Decoder() {
    if (state) xz_dec_lzma2_end(state);
    std::free(buffers);
  }
};

// Reads up to `size` bytes, across short reads, up to the end of the input.
uint32_t ReadUpTo(platform::File& source, uint8_t* buffer, uint32_t size) {
  uint32_t total = 0;
  uint32_t got = 1;
  while (total < size && got > 0) {
    if (!source.Read(buffer + total, size - total, &got)) break;
    total += got;
  }
  return total;
}

}  // namespace

UnpackResult UnpackLzmaBlock(platform::File& source, platform::File& target, uint64_t* written) {
  *written = 0;
  uint8_t header[kLzmaBlockHeaderSize];
  if (ReadUpTo(source, header, 4) < 4) return UnpackResult::kIncomplete;
  const uint32_t expected = static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
                            static_cast<uint32_t>(header[2]) << 16 | static_cast<uint32_t>(header[3]) << 24;
  if (expected & 0x80000000u) return UnpackResult::kFatal;
  if (ReadUpTo(source, header + 4, kLzmaBlockHeaderSize - 4) < kLzmaBlockHeaderSize - 4 ||
      header[4] != kLzmaBlockMark || header[6] > kLzmaLargestDictionaryByte) {
    return UnpackResult::kIncomplete;
  }
  // No match reaches further back than the bytes unpacked so far: a
  // dictionary that holds all N bytes is enough, however large the
  // writer's was.
  const uint32_t dictionarySize = LzmaDictionarySize(header[6]);
  const uint8_t dictionaryByte = LzmaDictionaryByte(expected < dictionarySize ? expected : dictionarySize);
  Decoder decoder;
  const uint32_t outputSize = expected < kOutputSize ? expected : kOutputSize;
  decoder.state = xz_dec_lzma2_create(XZ_PREALLOC, LzmaDictionarySize(dictionaryByte));
  decoder.buffers = static_cast<uint8_t*>(std::malloc(kInputSize + outputSize));
  if (!decoder.state || !decoder.buffers || xz_dec_lzma2_reset(decoder.state, dictionaryByte) != XZ_OK) {
    return UnpackResult::kIncomplete;
  }
  uint8_t* const input = decoder.buffers;
  uint8_t* const output = decoder.buffers + kInputSize;

  xz_buf buffers{};
  buffers.in = input;
  buffers.out = output;
  uint32_t remaining = expected;
  uLong check = adler32(0, nullptr, 0);
  bool inputDone = false;
  bool ended = false;
  for (;;) {
    if (buffers.in_pos == buffers.in_size && !inputDone) {
      uint32_t got = 0;
      if (!source.Read(input, kInputSize, &got)) got = 0;
      inputDone = got == 0;
      buffers.in_pos = 0;
      buffers.in_size = got;
    }
    const size_t inBefore = buffers.in_pos;
    buffers.out_pos = 0;
    buffers.out_size = remaining < outputSize ? remaining : outputSize;
    const xz_ret status = xz_dec_lzma2_run(decoder.state, &buffers);
    const uint32_t produced = static_cast<uint32_t>(buffers.out_pos);
    if (produced > 0) {
      if (!target.Write(output, produced)) return UnpackResult::kIncomplete;
      check = adler32(check, output, produced);
      *written += produced;
      remaining -= produced;
    }
    if (status == XZ_STREAM_END) {
      ended = true;
      break;
    }
    // A damaged stream; or one that has more than N bytes to give, or has
    // run out of input, and so no longer moves.
    if (status != XZ_OK || (produced == 0 && buffers.in_pos == inBefore && (inputDone || remaining == 0))) {
      return UnpackResult::kIncomplete;
    }
  }
  if (!ended || remaining != 0) return UnpackResult::kIncomplete;

  // The check value and the padding: what is left of the input.
  uint8_t tail[kLongestTail + 1];
  uint32_t tailLength = 0;
  const auto take = [&](const uint8_t* bytes, size_t count) {
    const size_t room = sizeof tail - tailLength;
    const size_t n = count < room ? count : room;
    std::memcpy(tail + tailLength, bytes, n);
    tailLength += static_cast<uint32_t>(n);
  };
  take(buffers.in + buffers.in_pos, buffers.in_size - buffers.in_pos);
  while (!inputDone && tailLength < sizeof tail) {
    uint32_t got = 0;
    if (!source.Read(input, sizeof tail - tailLength, &got)) return UnpackResult::kIncomplete;
    inputDone = got == 0;
    take(input, got);
  }
  if (tailLength < kLzmaCheckSize || tailLength > kLongestTail) return UnpackResult::kIncomplete;
  const uint32_t stored = static_cast<uint32_t>(tail[0]) << 24 | static_cast<uint32_t>(tail[1]) << 16 |
                          static_cast<uint32_t>(tail[2]) << 8 | tail[3];
  if (stored != static_cast<uint32_t>(check)) return UnpackResult::kIncomplete;
  for (uint32_t i = kLzmaCheckSize; i < tailLength; ++i) {
    if (tail[i] != 0) return UnpackResult::kIncomplete;
  }
  return UnpackResult::kComplete;
}

bool ArchiveMethodOf(const Package& pkg, ArchiveMethod* method) {
  const int32_t code = ParseInt(pkg, kArchiveMethod);
  if (code != static_cast<int32_t>(ArchiveMethod::kZlib) && code != static_cast<int32_t>(ArchiveMethod::kLzma)) {
    return false;
  }
  *method = static_cast<ArchiveMethod>(code);
  return true;
}

UnpackResult UnpackArchive(ArchiveMethod method, platform::File& source, platform::File& target,
                           uint64_t* written) {
  return method == ArchiveMethod::kLzma ? UnpackLzmaBlock(source, target, written)
                                        : UnpackBlock(source, target, written);
}

}  // namespace package
