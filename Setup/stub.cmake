# The setup stub: a 32-bit GUI program that links no C++ runtime library.

# zlib's inflate half, built here from Debian's zlib source package
# (scripts/install-deps.sh fetches it with apt-get source): Debian's prebuilt
# libz.a brings gzip, crc32 and unwind tables the programs never use.
set(TOLQ_ZLIB_SOURCE "" CACHE PATH "zlib's source folder (default: the one install-deps.sh fetched)")
if(NOT TOLQ_ZLIB_SOURCE)
  file(GLOB zlibFound /usr/local/src/tolq-zlib/zlib-*/inflate.c)
  if(zlibFound)
    list(GET zlibFound 0 zlibInflate)
    get_filename_component(zlibFolder ${zlibInflate} DIRECTORY)
    set(TOLQ_ZLIB_SOURCE ${zlibFolder} CACHE PATH "zlib's source folder" FORCE)
  endif()
endif()
if(NOT EXISTS "${TOLQ_ZLIB_SOURCE}/inflate.c" OR NOT EXISTS "${TOLQ_ZLIB_SOURCE}/zlib.h")
  message(FATAL_ERROR "zlib's source is missing (looked in /usr/local/src/tolq-zlib/zlib-*): "
    "run scripts/install-deps.sh, which fetches Debian's zlib source package, "
    "or pass -DTOLQ_ZLIB_SOURCE=<folder with inflate.c and zlib.h>")
endif()
add_library(inflate_zlib STATIC
  ${TOLQ_ZLIB_SOURCE}/inflate.c ${TOLQ_ZLIB_SOURCE}/inftrees.c ${TOLQ_ZLIB_SOURCE}/inffast.c
  ${TOLQ_ZLIB_SOURCE}/zutil.c
  ${CMAKE_SOURCE_DIR}/extraction/package/Adler32.c)  # zlib's check in 0.1 KB instead of 0.7
# The source's own zlib.h and zconf.h come before the cross compiler's.
target_include_directories(inflate_zlib BEFORE PUBLIC ${TOLQ_ZLIB_SOURCE})
target_compile_definitions(inflate_zlib PRIVATE
  NO_GZIP                            # zlib streams only: no gzip header, no crc32
  BUILDFIXED)                        # the fixed-code tables built at the first fixed block
                                     # (into 2 KB of .bss) instead of 2 KB of constants; zlib
                                     # notes this is not for several threads inflating at
                                     # once: our programs inflate on one thread
target_compile_options(inflate_zlib PRIVATE
  -Os                                # size, except for the fast decoder below
  -ffunction-sections -fdata-sections  # lets the linker drop what is never called
  -fno-asynchronous-unwind-tables)   # no unwind tables: nothing unwinds through zlib
# The fast decoder's per-byte loop at -O2: at -Os inflating ran up to 1.28x
# slower under Wine; this file at -O2 keeps it at -O2 speed for 0.5 KB. The
# check value's plain loop at -Os costs nothing measurable (scripts/bench.sh zlib).
set_source_files_properties(${TOLQ_ZLIB_SOURCE}/inffast.c
  PROPERTIES COMPILE_OPTIONS -O2)
# The rest joins the programs' link-time unit (fat objects: a program linked
# without link-time optimisation still finds plain code).
set_source_files_properties(${TOLQ_ZLIB_SOURCE}/inflate.c ${TOLQ_ZLIB_SOURCE}/inftrees.c
  ${TOLQ_ZLIB_SOURCE}/zutil.c ${CMAKE_SOURCE_DIR}/extraction/package/Adler32.c PROPERTIES COMPILE_OPTIONS "-flto;-ffat-lto-objects")
set(STUB_SOURCES
  ${CORE_SOURCES}
  ${PLATFORM_WIN}
  ${CMAKE_SOURCE_DIR}/Setup/Setup_win.cpp
  ${CMAKE_SOURCE_DIR}/Setup/Setup.rc
)
include(${CMAKE_SOURCE_DIR}/cmake/lean_program.cmake)
add_executable(setup WIN32 ${STUB_SOURCES})
# The compile and link rules, with our own start-up, ASLR and DEP,
# are those of every lean program of ours (cmake/lean_program.cmake).
make_lean_program(setup inflate_zlib unxz ole32 uuid comctl32 shell32 gdi32 user32 advapi32 kernel32)
# The resource script names these files; CMake does not see them by itself.
set_source_files_properties(${CMAKE_SOURCE_DIR}/Setup/Setup.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/Setup/Setup.manifest;${CMAKE_SOURCE_DIR}/Setup/Setup.ico")
set_target_properties(setup PROPERTIES OUTPUT_NAME setup)
include(${CMAKE_SOURCE_DIR}/tests/startup/startup.cmake)
include(${CMAKE_SOURCE_DIR}/platform/ui_demo.cmake)

# engine_smoke: the install engine over the real Win32 platform halves, a
# console program that tests/engine/win32_smoke.sh runs under Wine and checks
# from outside. Built as the stub is (no exceptions, our own runtime).
add_executable(engine_smoke
  ${CMAKE_SOURCE_DIR}/tests/engine/win32_smoke_win.cpp
  ${ENGINE_CORE} ${PACKAGE_CORE} ${PLATFORM_CORE} ${PLATFORM_WIN}
  ${CMAKE_SOURCE_DIR}/platform/Runtime_win.cpp)
target_include_directories(engine_smoke PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(engine_smoke PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
target_compile_options(engine_smoke PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:-Os -fno-exceptions -fno-rtti -fno-threadsafe-statics -Wall -Wextra>)
set_target_properties(engine_smoke PROPERTIES LINKER_LANGUAGE C)
target_link_options(engine_smoke PRIVATE -static)
target_link_libraries(engine_smoke PRIVATE inflate_zlib unxz ole32 uuid comctl32 shell32 gdi32 user32 advapi32 kernel32)
