# The uninstaller Uninstall.exe: a 32-bit GUI program built by the rules of
# the stub (cmake/lean_program.cmake), from the platform layer, the package
# layer's format and path rule, and its own folder; nothing of the setup
# program's engine or windows, and no zlib.
include(${CMAKE_SOURCE_DIR}/cmake/lean_program.cmake)
add_executable(uninstall WIN32
  ${UNINSTALL_CORE}
  ${UNINSTALL_WIN}
  ${PLATFORM_CORE}
  ${PLATFORM_WIN}
  ${PLATFORM_WIN_REMOVAL}
  ${CMAKE_SOURCE_DIR}/extraction/package/PackageFormat.cpp
  ${CMAKE_SOURCE_DIR}/extraction/package/PathRule.cpp
  ${CMAKE_SOURCE_DIR}/Uninstall/Uninstall.rc
)
make_lean_program(uninstall ole32 uuid comctl32 shell32 gdi32 user32 advapi32 kernel32)
# The resource script names these files; CMake does not see them by itself.
set_source_files_properties(${CMAKE_SOURCE_DIR}/Uninstall/Uninstall.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/Uninstall/Uninstall.manifest;${CMAKE_SOURCE_DIR}/Setup/Setup.ico;${CMAKE_SOURCE_DIR}/extraction/package/UninstallerMark.h")
set_target_properties(uninstall PROPERTIES OUTPUT_NAME Uninstall)
