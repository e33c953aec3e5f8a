/* The extraction's floor: a setup program's archive inflated and split into
 * its files, with nothing else (no package text, no checks beyond zlib's).
 * scripts/bench.sh compares `setup-pack extract` with it.
 *
 * Usage: inflate_files PROGRAM OFFSET LIST OUTDIR
 * OFFSET: where the archive block (4-byte length, then the zlib stream)
 * starts in PROGRAM; LIST: "SIZE NAME" per line, NAME with backslashes. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <zlib.h>

enum { kChunk = 1 << 20 };

static FILE* program;
static z_stream stream;
static unsigned char input[kChunk];

/* Inflates exactly `size` bytes into `out`; 0 when the stream ends early. */
static int InflateInto(unsigned char* out, size_t size) {
  stream.next_out = out;
  stream.avail_out = (uInt)size;
  while (stream.avail_out > 0) {
    if (stream.avail_in == 0) {
      stream.avail_in = (uInt)fread(input, 1, kChunk, program);
      stream.next_in = input;
      if (stream.avail_in == 0) return 0;
    }
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && !(status == Z_STREAM_END && stream.avail_out == 0)) return 0;
  }
  return 1;
}

/* Creates the folders above `path`, once per run of files in one folder. */
static void MakeFolders(char* path) {
  static char last[8192];
  char* slash = strrchr(path, '/');
  *slash = 0;
  if (strcmp(path, last) != 0) {
    snprintf(last, sizeof last, "%s", path);
    for (char* at = strchr(path + 1, '/');; at = strchr(at + 1, '/')) {
      if (at) *at = 0;
      if (mkdir(path, 0755) != 0 && errno != EEXIST) perror(path);
      if (!at) break;
      *at = '/';
    }
  }
  *slash = '/';
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: inflate_files PROGRAM OFFSET LIST OUTDIR\n");
    return 2;
  }
  program = fopen(argv[1], "rb");
  FILE* list = fopen(argv[3], "r");
  unsigned char* chunk = malloc(kChunk);
  if (!program || !list || !chunk || fseek(program, atol(argv[2]) + 4, SEEK_SET) != 0 ||
      inflateInit(&stream) != Z_OK) {
    return 1;
  }
  char line[4096], path[8192];
  while (fgets(line, sizeof line, list)) {
    line[strcspn(line, "\n")] = 0;
    char* name = strchr(line, ' ');
    if (!name) return 1;
    long long size = atoll(line);
    snprintf(path, sizeof path, "%s/%s", argv[4], name + 1);
    for (char* c = path; *c; ++c) {
      if (*c == '\\') *c = '/';
    }
    MakeFolders(path);
    FILE* file = fopen(path, "wb");
    if (!file) {
      perror(path);
      return 1;
    }
    while (size > 0) {
      const size_t piece = size < kChunk ? (size_t)size : kChunk;
      if (!InflateInto(chunk, piece) || fwrite(chunk, 1, piece, file) != piece) return 1;
      size -= (long long)piece;
    }
    if (fclose(file) != 0) return 1;
  }
  inflateEnd(&stream);
  return 0;
}
