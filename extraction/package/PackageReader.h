#pragma once
// Reading a package: finding it behind the program image, copying its body
// out, reading the text region, copying and inflating blocks, and checking
// the file archive.
//
// The setup program's file:
//
//   +-------------------+----------------------+-------------+------------------+
//   | program image     | package body (L - 4) | L (4 bytes, | certificate table|
//   |                   |                      | LE int32)   | (signed only)    |
//   +-------------------+----------------------+-------------+------------------+
//
// The package body:
//
//   text region   84 header lines, then 5 x header[50] registry lines,
//                 6 x header[54] shortcut lines, 5 x header[57] file lines;
//                 every line cp1251 text ending in CR LF
//   top image     header[70] bytes, a packed block holding a BMP file
//   left image    header[76] bytes, a packed block holding a BMP file
//   archive       the rest: one packed block when header[65] > 0, else the
//                 file contents themselves, concatenated in file-entry order;
//                 header[66] names the packed block's method: 0 (or empty)
//                 zlib, 1 LZMA (extraction/package/LzmaBlock.h)
//
// A packed block: N (4 bytes, LE, below 2^31), then one zlib stream (RFC 1950)
// that inflates to exactly N bytes. The images are always zlib blocks.
#include <cstdint>
#include <string>

#include "extraction/package/Package.h"
#include "platform/Callback.h"
#include "platform/File.h"

namespace package {

struct Location {
  uint64_t bodyOffset = 0;
  uint64_t bodySize = 0;
};

// Finds the package through its trailer. A file whose PE security directory
// names a table that ends the file (a signed program) is read as if it ended
// where that table starts. Fails for a trailer below 4 or beyond the file.
bool LocatePackage(platform::File& program, Location* location, std::string* error);

// Copies `length` bytes from `offset` of `source` to the current position of
// `target`, in bounded buffers. Fails when the source ends early.
bool CopyRange(platform::File& source, uint64_t offset, uint64_t length,
               platform::File& target, std::string* error);

using ExpandFunction = platform::Callback<std::string(const std::string&)>;

// Reads the text region from the start of `body` (bodySize bytes long) into
// the four line lists and sets pkg->dataOffset. File lines pass through
// `expand` before they are stored (an empty one leaves them as they are);
// the offset counts them as stored. Fails when the lines asked for run past
// the end of the body.
bool ReadTextRegion(platform::File& body, uint64_t bodySize, const ExpandFunction& expand,
                    Package* pkg, std::string* error);

enum class UnpackResult {
  kComplete,      // exactly N bytes, stream ended with a valid check value
  kIncomplete,    // short prefix, damaged or short stream, or bytes beyond N
  kFatal,         // N has its top bit set
};

// Inflates the packed block read from `source` into `target`: N from the
// first 4 bytes, input read 64 KiB at a time, output written in chunks of at
// most 512 KiB. Whatever was inflated before a failure stays written.
UnpackResult UnpackBlock(platform::File& source, platform::File& target, uint64_t* written);

// The same over paths: the source must exist; the target is created when
// missing and not emptied. A source or target that cannot be opened gives
// kIncomplete with nothing written.
UnpackResult UnpackBlockFile(platform::FileSystem& fs, const std::string& source,
                             const std::string& target);

// Where the blocks behind the text region lie in the package body: the top
// and the left image block (lengths from header lines 70 and 76, one after
// the other from pkg.dataOffset) and the archive, the rest of the body up to
// pkg.bodySize.
struct Blocks {
  uint64_t topOffset = 0, topLength = 0;
  uint64_t leftOffset = 0, leftLength = 0;
  uint64_t archiveOffset = 0, archiveLength = 0;
};

// Fails when an image block length is negative or runs past the end of the
// body.
bool LocateBlocks(const Package& pkg, Blocks* blocks, std::string* error);

// Sum of the file sizes of the file section (negative sizes count as 0).
uint64_t ArchiveBytesNeeded(const Package& pkg);

// Callbacks through which the extraction reaches the rest of the program.
struct ExtractionHooks {
  platform::Callback<void(const char* status)> showStatus;
  ExpandFunction expandFileLine;      // identity when empty
  platform::Callback<bool()> afterText;    // prepares the wizard; false fails
  platform::Callback<void()> afterImages;  // loads the bitmaps
};

// The extraction proper: copies the package out of `programPath` to the
// temporary folder pkg->tempDir, reads it, unpacks both images and the
// archive (by the method of header line 66) and checks the archive. A packed
// archive of a method this reader does not know fails right after the text
// is read. A package with a name that breaks the path
// rule (extraction/package/PathRule.h) fails right after its text is read,
// before anything is named by it; an empty pkg->tempDir fails at once. Any
// failure returns false with a message for the log of the package writer;
// the setup program shows its own text.
bool ExtractPackage(platform::FileSystem& fs, const std::string& programPath,
                    const ExtractionHooks& hooks, Package* pkg, std::string* error);

}  // namespace package
