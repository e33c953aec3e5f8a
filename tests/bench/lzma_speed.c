/* LZMA2 decode speed of our decoder build: XZ Embedded's LZMA2 decoder built
 * as the stub builds it (-Os, its bit decoders plain inline; the bench
 * script compiles this file so), decoding a raw LZMA2 stream from memory in
 * 1 MiB pieces into a 1 MiB output buffer with the Adler-32 check, as
 * extraction/package/LzmaBlock.cpp does. Prints the CPU seconds it took.
 * Usage: lzma_speed STREAM DICTIONARY-BYTE */
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>
/* glibc defines __always_inline; the stub's build has it plain inline. */
#undef __always_inline
#define __always_inline inline
#define NOINLINE
#define XZ_DEC_PREALLOC
#include "xz_dec_lzma2.c"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 2;
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  uint8_t* in = malloc((size_t)size);
  if (!in || fread(in, 1, (size_t)size, f) != (size_t)size) return 2;
  fclose(f);
  const int props = atoi(argv[2]);
  struct timespec t0, t1;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  struct xz_dec_lzma2* s = xz_dec_lzma2_create(XZ_PREALLOC, (2u | (props & 1)) << (props / 2 + 11));
  if (!s || xz_dec_lzma2_reset(s, (uint8_t)props) != XZ_OK) return 2;
  static uint8_t out[1 << 20];
  struct xz_buf b = {in, 0, 0, out, 0, sizeof out};
  unsigned long check = adler32(0, NULL, 0), total = 0;
  size_t pos = 0;
  for (;;) {
    if (b.in_pos == b.in_size) {
      const size_t n = (size_t)size - pos < (1u << 20) ? (size_t)size - pos : (1u << 20);
      b.in = in + pos;
      b.in_pos = 0;
      b.in_size = n;
      pos += n;
    }
    b.out_pos = 0;
    const enum xz_ret r = xz_dec_lzma2_run(s, &b);
    check = adler32(check, out, (uInt)b.out_pos);
    total += b.out_pos;
    if (r == XZ_STREAM_END) break;
    if (r != XZ_OK || (b.out_pos == 0 && b.in_size == 0)) {
      fprintf(stderr, "lzma_speed: the stream does not decode\n");
      return 1;
    }
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  printf("%.3f %lu %08lx\n", (double)(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9, total, check);
  return 0;
}
