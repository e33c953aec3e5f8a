# The setup stub: a 32-bit GUI program that links no C++ runtime library.
find_library(ZLIB_STATIC libz.a REQUIRED)
# CMake would add libstdc++ and the shared libgcc for C++ sources.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")

set(STUB_SOURCES
  ${CORE_SOURCES}
  ${PLATFORM_WIN}
  ${EXTRACTION_WIN}
  ${MAIN_WIN}
  ${FONSETUP_WIN}
  ${CMAKE_SOURCE_DIR}/Setup/Setup_win.cpp
  ${CMAKE_SOURCE_DIR}/Setup/Runtime_win.cpp
  ${CMAKE_SOURCE_DIR}/Setup/Setup.rc
)
add_executable(setup WIN32 ${STUB_SOURCES})
include(${CMAKE_SOURCE_DIR}/cmake/lean_program.cmake)
make_lean_program(setup)
set_target_properties(setup PROPERTIES OUTPUT_NAME setup)
target_link_libraries(setup PRIVATE ${ZLIB_STATIC} ole32 uuid comctl32 shell32 gdi32 user32 advapi32 kernel32)
include(${CMAKE_SOURCE_DIR}/platform/ui_demo.cmake)
