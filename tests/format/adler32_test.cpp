// The setup stub's own Adler-32 check (extraction/package/Adler32.c, built
// here under another name) against zlib's.
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

extern "C" uLong StubAdler32(uLong adler, const Bytef* buf, uInt len);

namespace {

TEST(StubAdler32, GivesZlibsSums) {
  // All 0xFF bytes make the sums grow fastest: runs longer than the stub
  // reduces them at would overflow them.
  std::vector<Bytef> ones(5552 * 3 + 7, 0xFF);
  std::vector<Bytef> mixed(70000);
  uint32_t seed = 12345;
  for (Bytef& byte : mixed) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<Bytef>(seed >> 24);
  }
  const struct {
    const std::vector<Bytef>* data;
    uInt length;
    const char* why;
  } cases[] = {
      {&ones, 0, "no bytes"},
      {&ones, 1, "one byte"},
      {&ones, 5552, "exactly one run"},
      {&ones, 5553, "one byte past a run"},
      {&ones, static_cast<uInt>(ones.size()), "several runs of 0xFF"},
      {&mixed, static_cast<uInt>(mixed.size()), "mixed bytes"},
  };
  for (const auto& c : cases) {
    const uLong start = adler32(0, Z_NULL, 0);
    EXPECT_EQ(StubAdler32(0, Z_NULL, 0), start);
    EXPECT_EQ(StubAdler32(start, c.data->data(), c.length), adler32(start, c.data->data(), c.length)) << c.why;
  }
}

TEST(StubAdler32, ContinuesFromAnEarlierCheck) {
  // Inflate feeds the check piece by piece, starting from large sums.
  std::vector<Bytef> data(20000, 0xFF);
  uLong ours = adler32(0, Z_NULL, 0);
  uLong zlibs = ours;
  for (const uInt piece : {3u, 5551u, 1u, 9000u, 5445u}) {
    const Bytef* at = data.data();
    ours = StubAdler32(ours, at, piece);
    zlibs = adler32(zlibs, at, piece);
    ASSERT_EQ(ours, zlibs) << "after a piece of " << piece;
  }
}

}  // namespace
