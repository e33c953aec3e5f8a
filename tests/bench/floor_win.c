/* The setup program's file steps done by a plain i686 program, the floor
 * that scripts/bench.sh compares the setup program with under Wine. Times
 * its own work (GetTickCount) and prints "ms N" (split also prints
 * "files ms N", its time before it deletes the temporary files).
 *
 *   floor extract PROGRAM PACKAGE-OFFSET BODY-LENGTH ARCHIVE-OFFSET FOLDER
 *       the setup program's file steps before its wizard: the package body
 *       copied to FOLDER\Tmp_Data.tmp, the archive block (from ARCHIVE-OFFSET
 *       of the body to its end) copied from there to FOLDER\TmpzData.tmp,
 *       and inflated from that to FOLDER\NewUnDat.tmp
 *   floor split ARCHIVE LIST FOLDER [TEMPORARY...]
 *       the install step: the inflated archive split into the files of LIST
 *       ("SIZE NAME" per line, UTF-8, NAME with backslashes) below FOLDER,
 *       then the TEMPORARY files deleted, as the setup program deletes its
 *       own when the files are in place
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <zlib.h>

enum { kChunk = 1 << 20 };

static unsigned char buffer[kChunk];
static unsigned char output[kChunk];

static HANDLE Open(const wchar_t* path, int write) {
  return CreateFileW(path, write ? GENERIC_WRITE : GENERIC_READ, write ? 0 : FILE_SHARE_READ, NULL,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
}

static int Write(HANDLE file, const void* data, DWORD size) {
  DWORD done = 0;
  return WriteFile(file, data, size, &done, NULL) && done == size;
}

static DWORD Read(HANDLE file, void* data, DWORD size) {
  DWORD done = 0;
  return ReadFile(file, data, size, &done, NULL) ? done : 0;
}

/* Copies `length` bytes of `from` at `offset` to a new file `to`. */
static int CopyRange(const wchar_t* from, long long offset, long long length, const wchar_t* to) {
  HANDLE in = Open(from, 0);
  HANDLE out = Open(to, 1);
  LARGE_INTEGER at;
  at.QuadPart = offset;
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !SetFilePointerEx(in, at, NULL, FILE_BEGIN)) {
    return 0;
  }
  while (length > 0) {
    const DWORD got = Read(in, buffer, length < kChunk ? (DWORD)length : kChunk);
    if (got == 0 || !Write(out, buffer, got)) return 0;
    length -= got;
  }
  CloseHandle(out);
  CloseHandle(in);
  return 1;
}

static int Extract(wchar_t** argv) {
  wchar_t copy[MAX_PATH], packed[MAX_PATH], archive[MAX_PATH];
  swprintf(copy, MAX_PATH, L"%ls\\Tmp_Data.tmp", argv[6]);
  swprintf(packed, MAX_PATH, L"%ls\\TmpzData.tmp", argv[6]);
  swprintf(archive, MAX_PATH, L"%ls\\NewUnDat.tmp", argv[6]);
  const long long body = _wtoi64(argv[4]), archiveOffset = _wtoi64(argv[5]);
  if (!CopyRange(argv[2], _wtoi64(argv[3]), body, copy) ||
      !CopyRange(copy, archiveOffset, body - archiveOffset, packed)) {
    return 1;
  }

  HANDLE in = Open(packed, 0);
  HANDLE out = Open(archive, 1);
  LARGE_INTEGER at;
  at.QuadPart = 4;  /* past the block's length */
  z_stream stream;
  memset(&stream, 0, sizeof stream);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !SetFilePointerEx(in, at, NULL, FILE_BEGIN) ||
      inflateInit(&stream) != Z_OK) {
    return 1;
  }
  int status = Z_OK;
  while (status == Z_OK) {
    if (stream.avail_in == 0) {
      stream.next_in = buffer;
      stream.avail_in = Read(in, buffer, kChunk);
      if (stream.avail_in == 0) return 1;
    }
    stream.next_out = output;
    stream.avail_out = kChunk;
    status = inflate(&stream, Z_NO_FLUSH);
    if ((status == Z_OK || status == Z_STREAM_END) && !Write(out, output, kChunk - stream.avail_out)) return 1;
  }
  inflateEnd(&stream);
  CloseHandle(out);
  CloseHandle(in);
  return status == Z_STREAM_END ? 0 : 1;
}

/* Creates the folders above `path` when they differ from the last file's. */
static void MakeFolders(wchar_t* path) {
  static wchar_t last[MAX_PATH * 2];
  wchar_t* slash = wcsrchr(path, L'\\');
  *slash = 0;
  if (wcscmp(path, last) != 0) {
    wcscpy(last, path);
    for (wchar_t* at = wcschr(path + 3, L'\\');; at = wcschr(at + 1, L'\\')) {
      if (at) *at = 0;
      CreateDirectoryW(path, NULL);
      if (!at) break;
      *at = L'\\';
    }
  }
  *slash = L'\\';
}

static int Split(int argc, wchar_t** argv, DWORD started) {
  HANDLE in = Open(argv[2], 0);
  FILE* list = _wfopen(argv[3], L"rb");
  if (in == INVALID_HANDLE_VALUE || !list) return 1;
  DWORD start = 0, end = 0;
  char line[4096];
  wchar_t name[MAX_PATH], path[MAX_PATH * 2];
  while (fgets(line, sizeof line, list)) {
    line[strcspn(line, "\r\n")] = 0;
    char* space = strchr(line, ' ');
    if (!space || !MultiByteToWideChar(CP_UTF8, 0, space + 1, -1, name, MAX_PATH)) return 1;
    long long size = _atoi64(line);
    swprintf(path, MAX_PATH * 2, L"%ls\\%ls", argv[4], name);
    MakeFolders(path);
    HANDLE out = Open(path, 1);
    if (out == INVALID_HANDLE_VALUE) return 1;
    while (size > 0) {
      if (start == end) {
        start = 0;
        end = Read(in, buffer, kChunk);
        if (end == 0) return 1;
      }
      const DWORD piece = size < end - start ? (DWORD)size : end - start;
      if (!Write(out, buffer + start, piece)) return 1;
      start += piece;
      size -= piece;
    }
    CloseHandle(out);
  }
  CloseHandle(in);
  fclose(list);
  printf("files ms %lu\n", (unsigned long)(GetTickCount() - started));
  for (int i = 5; i < argc; ++i) DeleteFileW(argv[i]);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  const DWORD started = GetTickCount();
  int status = 2;
  if (argc == 7 && wcscmp(argv[1], L"extract") == 0) status = Extract(argv);
  if (argc >= 5 && wcscmp(argv[1], L"split") == 0) status = Split(argc, argv, started);
  if (status == 2) fprintf(stderr, "usage: floor extract PROGRAM PACKAGE-OFFSET BODY-LENGTH ARCHIVE-OFFSET FOLDER\n"
                                   "       floor split ARCHIVE LIST FOLDER [TEMPORARY...]\n");
  printf("ms %lu\n", (unsigned long)(GetTickCount() - started));
  return status;
}
