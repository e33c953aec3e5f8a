/* The writer's floor: the payload's files, in one list's order, deflated as
 * one zlib stream by one thread at one level and written to a file, with
 * nothing else. scripts/bench.sh compares `setup-pack build` with it.
 *
 * Usage: deflate_loop LEVEL LIST OUT   (LIST: one file path per line) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

enum { kChunk = 1 << 20 };

static z_stream stream;
static unsigned char packed[kChunk];
static FILE* out;

/* Feeds `size` bytes (none with Z_FINISH) and writes what comes out. */
static void Deflate(unsigned char* data, size_t size, int flush) {
  stream.next_in = data;
  stream.avail_in = (uInt)size;
  int status;
  do {
    stream.next_out = packed;
    stream.avail_out = kChunk;
    status = deflate(&stream, flush);
    fwrite(packed, 1, kChunk - stream.avail_out, out);
  } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: deflate_loop LEVEL LIST OUT\n");
    return 2;
  }
  FILE* list = fopen(argv[2], "r");
  out = fopen(argv[3], "wb");
  unsigned char* in = malloc(kChunk);
  if (!list || !out || !in || deflateInit(&stream, atoi(argv[1])) != Z_OK) return 1;
  char path[4096];
  while (fgets(path, sizeof path, list)) {
    path[strcspn(path, "\n")] = 0;
    FILE* file = fopen(path, "rb");
    if (!file) {
      fprintf(stderr, "deflate_loop: cannot read %s\n", path);
      return 1;
    }
    size_t got;
    while ((got = fread(in, 1, kChunk, file)) > 0) Deflate(in, got, Z_NO_FLUSH);
    fclose(file);
  }
  Deflate(NULL, 0, Z_FINISH);
  deflateEnd(&stream);
  return fclose(out) == 0 ? 0 : 1;
}
