# XZ Embedded's LZMA2 decoder (public domain), built here from the copy in
# Debian's busybox source package (archival/libarchive/unxz/;
# scripts/install-deps.sh fetches it with apt-get source): the decoder of the
# LZMA archive (extraction/package/LzmaBlock.cpp), in the stub and in the
# host library alike. Only its raw LZMA2 half (xz_dec_lzma2.c) is built; the
# .xz container, its checks and the BCJ filters are not.
set(TOLQ_XZ_SOURCE "" CACHE PATH "XZ Embedded's source folder (default: the one install-deps.sh fetched)")
if(NOT TOLQ_XZ_SOURCE)
  file(GLOB xzFound /usr/local/src/tolq-busybox/busybox-*/archival/libarchive/unxz/xz_dec_lzma2.c)
  if(xzFound)
    list(GET xzFound 0 xzDecoder)
    get_filename_component(xzFolder ${xzDecoder} DIRECTORY)
    set(TOLQ_XZ_SOURCE ${xzFolder} CACHE PATH "XZ Embedded's source folder" FORCE)
  endif()
endif()
if(NOT EXISTS "${TOLQ_XZ_SOURCE}/xz_dec_lzma2.c" OR NOT EXISTS "${TOLQ_XZ_SOURCE}/xz.h")
  message(FATAL_ERROR "XZ Embedded's source is missing (looked in "
    "/usr/local/src/tolq-busybox/busybox-*/archival/libarchive/unxz): run scripts/install-deps.sh, "
    "which fetches Debian's busybox source package, "
    "or pass -DTOLQ_XZ_SOURCE=<folder with xz_dec_lzma2.c and xz.h>")
endif()
set(UNXZ_SOURCES ${TOLQ_XZ_SOURCE}/xz_dec_lzma2.c)
set(UNXZ_DEFINITIONS
  XZ_DEC_PREALLOC                  # streaming with a dictionary allocated once; no single-call code
  NOINLINE=)                       # busybox's own macro, which its copy leaves to busybox to define
add_library(unxz STATIC ${UNXZ_SOURCES})
target_include_directories(unxz PUBLIC ${TOLQ_XZ_SOURCE})
target_compile_definitions(unxz PRIVATE ${UNXZ_DEFINITIONS})
if(WIN32 AND NOT TOLQ_WINDOWS_WRITER)
  # The i686 build of the stub (setup-pack.exe, an x86-64 program with no
  # size budget, builds it as the host does, below).
  # Its bit decoders are marked always_inline, for speed even at -Os; in
  # the stub they are plain inline: 3.1 KB of code instead of 4.6 KB, which is
  # what the stub's budget holds. Decoding then runs at about 0.7x of the
  # speed (scripts/bench.sh lzma), still far above what the file step writes.
  target_compile_definitions(unxz PRIVATE __always_inline=inline)
  target_compile_options(unxz PRIVATE
    -Os                              # size: the stub is downloaded by every user
    -mpreferred-stack-boundary=2     # as the rest of the stub
    -ffunction-sections -fdata-sections  # lets the linker drop what is never called
    -fno-asynchronous-unwind-tables  # no unwind tables: nothing unwinds through the decoder
    -flto -ffat-lto-objects)         # joins the programs' link-time unit
else()
  target_compile_options(unxz PRIVATE -O2)
endif()
