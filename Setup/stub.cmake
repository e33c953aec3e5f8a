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
  ${TOLQ_ZLIB_SOURCE}/adler32.c ${TOLQ_ZLIB_SOURCE}/zutil.c)
# The source's own zlib.h and zconf.h come before the cross compiler's.
target_include_directories(inflate_zlib BEFORE PUBLIC ${TOLQ_ZLIB_SOURCE})
target_compile_definitions(inflate_zlib PRIVATE
  NO_GZIP)                           # zlib streams only: no gzip header, no crc32
target_compile_options(inflate_zlib PRIVATE
  -Os                                # size, except for the two loops below
  -ffunction-sections -fdata-sections  # lets the linker drop what is never called
  -fno-asynchronous-unwind-tables)   # no unwind tables: nothing unwinds through zlib
# The per-byte loops (the fast decoder and the check value) at -O2: at -Os
# inflating ran up to 1.28x slower under Wine; these two files at -O2 keep it
# at -O2 speed for 0.8 KB (measured by scripts/bench.sh zlib).
set_source_files_properties(${TOLQ_ZLIB_SOURCE}/inffast.c ${TOLQ_ZLIB_SOURCE}/adler32.c
  PROPERTIES COMPILE_OPTIONS -O2)
# CMake would add libstdc++ and the shared libgcc for C++ sources.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")

set(STUB_SOURCES
  ${CORE_SOURCES}
  ${PLATFORM_WIN}
  ${CMAKE_SOURCE_DIR}/Setup/Setup_win.cpp
  ${CMAKE_SOURCE_DIR}/Setup/Runtime_win.cpp
  ${CMAKE_SOURCE_DIR}/Setup/Setup.rc
)
add_executable(setup WIN32 ${STUB_SOURCES})
# The resource script names these files; CMake does not see them by itself.
set_source_files_properties(${CMAKE_SOURCE_DIR}/Setup/Setup.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/Setup/Setup.manifest;${CMAKE_SOURCE_DIR}/Setup/Setup.ico")
target_include_directories(setup PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(setup PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
target_compile_options(setup PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:
  -Oz                                # size over speed: the stub is downloaded by every user
                                     # (-Oz: 1.4 KB smaller than -Os; the hot loops are zlib's)
  -mpreferred-stack-boundary=2       # Windows keeps the stack at 4 bytes; no 16-byte padding of frames
  -fno-exceptions -fno-rtti          # no exception runtime, no type information
  -fno-threadsafe-statics            # one UI thread; no guard calls into libsupc++
  -ffunction-sections -fdata-sections  # lets the linker drop what is never called
  -fno-asynchronous-unwind-tables    # no unwind tables without exceptions
  -Wall -Wextra>)
# Linked through gcc (LINKER_LANGUAGE C), so libstdc++ is not linked at all.
set_target_properties(setup PROPERTIES LINKER_LANGUAGE C OUTPUT_NAME setup)
target_link_options(setup PRIVATE
  -Wl,--gc-sections                  # drop unreferenced sections
  -s                                 # strip symbols
  -municode                          # entry point wWinMain
  -static                            # libgcc linked in, no libgcc_s DLL
  -Wl,-Map=${CMAKE_BINARY_DIR}/setup.map)  # what takes the room, when the stub grows
# Link-time optimisation of our code as one unit: the compiler sees every
# caller, inlines and drops across files (zlib stays out: its hot loops keep
# their -O2 code). One partition: with several, GCC 12's mingw build stops
# with an internal compiler error.
target_compile_options(setup PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-flto>)
# The code is generated at the link: it takes the same size options.
target_link_options(setup PRIVATE -flto -flto-partition=one -Oz -mpreferred-stack-boundary=2)
target_link_libraries(setup PRIVATE inflate_zlib ole32 uuid comctl32 shell32 gdi32 user32 advapi32 kernel32)
# Our own start-up in place of the C runtime's, and a fixed image base: a
# setup program is started once and loaded where it asks, so it carries no
# relocation table.
target_sources(setup PRIVATE ${CMAKE_SOURCE_DIR}/Setup/Start_win.cpp)
target_link_options(setup PRIVATE
  -nostartfiles -Wl,-e,_ProgramStart # Setup/Start_win.cpp starts the program
  -Wl,--disable-dynamicbase,--disable-reloc-section)  # no .reloc section
# Without the runtime's start-up nothing would apply pseudo-relocations (data
# imported from a DLL without dllimport): the build fails if the linker made any.
add_custom_command(TARGET setup POST_BUILD VERBATIM
  COMMAND sh -c "grep -Eq '^ +0x0+ +__rt_psrelocs_size = ' \"$1\" || { echo 'setup.exe needs pseudo-relocations: declare the imported data dllimport' >&2; exit 1; }"
    sh ${CMAKE_BINARY_DIR}/setup.map)
include(${CMAKE_SOURCE_DIR}/tests/startup/startup.cmake)
include(${CMAKE_SOURCE_DIR}/platform/ui_demo.cmake)

# engine_smoke: the install engine over the real Win32 platform halves, a
# console program that tests/engine/win32_smoke.sh runs under Wine and checks
# from outside. Built as the stub is (no exceptions, our own runtime).
add_executable(engine_smoke
  ${CMAKE_SOURCE_DIR}/tests/engine/win32_smoke_win.cpp
  ${ENGINE_CORE} ${PACKAGE_CORE} ${PLATFORM_CORE} ${PLATFORM_WIN}
  ${CMAKE_SOURCE_DIR}/Setup/Runtime_win.cpp)
target_include_directories(engine_smoke PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(engine_smoke PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
target_compile_options(engine_smoke PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:-Os -fno-exceptions -fno-rtti -fno-threadsafe-statics -Wall -Wextra>)
set_target_properties(engine_smoke PROPERTIES LINKER_LANGUAGE C)
target_link_options(engine_smoke PRIVATE -static)
target_link_libraries(engine_smoke PRIVATE inflate_zlib ole32 uuid comctl32 shell32 gdi32 user32 advapi32 kernel32)
