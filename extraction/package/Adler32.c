/* The Adler-32 check of zlib streams, for the inflate library that the setup
 * stub builds from zlib's sources (Setup/stub.cmake), in place of zlib's own
 * adler32.c. zlib's version unrolls its loop sixteen-fold in two places and
 * has a path of its own for short input: 0.7 KB of the stub's code. This plain
 * loop gives the same sums in 0.1 KB, and inflating stays within 3% of the
 * speed with zlib's (scripts/bench.sh, its zlib part): in either loop each
 * byte's two additions wait for the byte before.
 *
 * Inflate calls only adler32(); the host build and setup-pack use zlib's
 * library as it is. */
#include <stdint.h>

#include "zlib.h"

/* The sums are taken modulo the largest prime below 65536. With 32-bit sums
 * that start below that prime, 5552 bytes of 255 are the most that can be
 * added before the larger sum could pass 2^32 - 1. */
enum { kModulus = 65521, kLongestRun = 5552 };

uLong ZEXPORT adler32(uLong adler, const Bytef* buf, uInt len) {
  if (buf == Z_NULL) return 1; /* the check of no bytes */
  uint32_t a = adler & 0xffff;
  uint32_t b = (adler >> 16) & 0xffff;
  while (len > 0) {
    uInt run = len < kLongestRun ? len : kLongestRun;
    len -= run;
    do {
      a += *buf++;
      b += a;
    } while (--run);
    a %= kModulus;
    b %= kModulus;
  }
  return (b << 16) | a;
}
