#pragma once
// The LZMA packed block: the file archive packed with LZMA2, as the package
// writer writes it and the setup program reads it. Header line 66 names the
// method of the archive (ArchiveMethod below); the images stay zlib blocks.
//
//   offset  length  field
//   0       4       N: the unpacked length, 32-bit little-endian, below 2^31
//   4       1       kLzmaBlockMark: no zlib stream starts with it, so a reader
//                   that takes the block for a zlib one fails at once
//   5       1       the writer's preset, 0..9 (shown by `inspect` only)
//   6       1       the LZMA2 dictionary-size byte, 0..39: the size is
//                   (2 | (byte & 1)) << (byte / 2 + 11); the decoder keeps at
//                   most that much, and never more than N, of unpacked bytes
//   7       ...     LZMA2 chunks, ending with the end marker (a 0 byte)
//   ...     4       Adler-32 of the N unpacked bytes, big-endian (zlib's check)
//   ...     0..7    zero bytes up to the end of the block, so that the
//                   writer can keep the program a multiple of 8 bytes long
//
// The chunks may reset the dictionary anywhere (the writer packs the archive
// in independent runs on several cores and joins them into one stream).
#include <cstdint>

#include "extraction/package/PackageReader.h"
#include "platform/File.h"

namespace package {

// Header line 66: the method that packed the archive when line 65 is above
// 0. Empty or "0" is zlib, so packages written before LZMA read as they did.
enum class ArchiveMethod : int32_t {
  kZlib = 0,
  kLzma = 1,
};

inline constexpr uint8_t kLzmaBlockMark = 0x4C;  // its low nibble is not 8, zlib's deflate method
inline constexpr uint32_t kLzmaBlockHeaderSize = 7;  // N, mark, preset, dictionary byte
inline constexpr uint32_t kLzmaCheckSize = 4;
inline constexpr uint32_t kLzmaLongestPadding = 7;
inline constexpr uint8_t kLzmaLargestDictionaryByte = 39;  // 3 GiB

// The dictionary size that an LZMA2 dictionary-size byte gives (0..39).
inline uint32_t LzmaDictionarySize(uint8_t dictionaryByte) {
  return (2u | (dictionaryByte & 1u)) << (dictionaryByte / 2 + 11);
}

// The smallest dictionary-size byte whose size holds `size` bytes.
inline uint8_t LzmaDictionaryByte(uint32_t size) {
  uint8_t byte = 0;
  while (byte < kLzmaLargestDictionaryByte && LzmaDictionarySize(byte) < size) ++byte;
  return byte;
}

// Unpacks an LZMA packed block read from `source` (to its end) into
// `target`, as UnpackBlock does a zlib one: kComplete only for exactly N
// bytes, the end marker, a matching check value and nothing but up to 7 zero
// bytes behind it; kFatal for an N with its top bit set. Memory: the
// dictionary (at most N) and two buffers of fixed size. Whatever was unpacked
// before a failure stays written.
UnpackResult UnpackLzmaBlock(platform::File& source, platform::File& target, uint64_t* written);

// The method that header line 66 names; false for a method this reader does
// not know.
bool ArchiveMethodOf(const Package& pkg, ArchiveMethod* method);

// The one step that unpacks the packed archive, whatever its method.
UnpackResult UnpackArchive(ArchiveMethod method, platform::File& source, platform::File& target,
                           uint64_t* written);

}  // namespace package
