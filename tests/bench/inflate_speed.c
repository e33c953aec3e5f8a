/* Inflate speed of several builds of zlib, side by side in one process: the
 * same zlib stream is inflated by each build in turn, round after round, and
 * each build's median time is printed with its ratio to the first build.
 *
 * The builds are linked into one program with their symbols renamed
 * (scripts/bench.sh does that with objcopy): VARIANT(x) expects x_inflateInit_,
 * x_inflate and x_inflateEnd. Built for the host and for i686 Windows (run
 * under Wine), from the same source; no Win32 header.
 *
 * Usage: inflate_speed STREAM.z ROUNDS
 * Prints one line per build: "<name> <median seconds> <MB/s> <ratio>". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

typedef struct {
  const char* name;
  int (*init)(z_streamp, const char*, int);
  int (*inflate)(z_streamp, int);
  int (*end)(z_streamp);
} Build;

#define VARIANT(x)                                   \
  int x##_inflateInit_(z_streamp, const char*, int); \
  int x##_inflate(z_streamp, int);                   \
  int x##_inflateEnd(z_streamp);
BENCH_VARIANTS
#undef VARIANT
#define VARIANT(x) {#x, x##_inflateInit_, x##_inflate, x##_inflateEnd},
static const Build kBuilds[] = {BENCH_VARIANTS};
#undef VARIANT
enum { kBuildCount = sizeof kBuilds / sizeof kBuilds[0], kMaxRounds = 64 };

/* clock(): processor time on Linux (what a busy machine disturbs least),
 * elapsed time in msvcrt; either way the same for every build. */
static double Now(void) { return (double)clock() / CLOCKS_PER_SEC; }

/* Inflates the whole stream into a 1 MiB window that is overwritten over and
 * over; returns the number of bytes produced, or 0 on a broken stream. */
static unsigned long long InflateAll(const Build* build, unsigned char* in, size_t inSize, unsigned char* out) {
  z_stream s;
  memset(&s, 0, sizeof s);
  if (build->init(&s, ZLIB_VERSION, (int)sizeof s) != Z_OK) return 0;
  s.next_in = in;
  s.avail_in = (uInt)inSize;
  unsigned long long total = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    s.next_out = out;
    s.avail_out = 1u << 20;
    status = build->inflate(&s, Z_NO_FLUSH);
    total += (1u << 20) - s.avail_out;
  }
  build->end(&s);
  return status == Z_STREAM_END ? total : 0;
}

static int Compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: inflate_speed STREAM.z ROUNDS\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 2;
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* in = malloc((size_t)size);
  unsigned char* out = malloc(1u << 20);
  if (!in || !out || fread(in, 1, (size_t)size, f) != (size_t)size) return 2;
  fclose(f);
  int rounds = atoi(argv[2]);
  if (rounds < 1) rounds = 1;
  if (rounds > kMaxRounds) rounds = kMaxRounds;

  static double times[kBuildCount][kMaxRounds];
  unsigned long long produced = 0;
  for (int r = 0; r < rounds; ++r) {
    for (int b = 0; b < kBuildCount; ++b) {
      /* Alternate the order each round, so that no build always runs first. */
      const int which = r % 2 ? kBuildCount - 1 - b : b;
      const double start = Now();
      produced = InflateAll(&kBuilds[which], in, (size_t)size, out);
      times[which][r] = Now() - start;
      if (produced == 0) {
        fprintf(stderr, "%s: the stream does not inflate\n", kBuilds[which].name);
        return 1;
      }
    }
  }
  double first = 0;
  for (int b = 0; b < kBuildCount; ++b) {
    qsort(times[b], (size_t)rounds, sizeof(double), Compare);
    const double median = times[b][rounds / 2];
    if (b == 0) first = median;
    printf("%s %.4f %.1f %.3f\n", kBuilds[b].name, median, (double)produced / median / 1e6, median / first);
  }
  return 0;
}
