# The uninstaller Uninstall.exe: a 32-bit GUI program built as the stub is
# (cmake/lean_program.cmake), from the platform layer, the package format's
# number and root-key rules, and its own folder. Its sources are listed here
# one by one, so that nothing of the setup program's windows comes in.
add_executable(uninstall WIN32
  ${UNINSTALL_CORE}
  ${UNINSTALL_WIN}
  ${CMAKE_SOURCE_DIR}/platform/File.cpp
  ${CMAKE_SOURCE_DIR}/platform/File_win.cpp
  ${CMAKE_SOURCE_DIR}/platform/ProfileFile.cpp
  ${CMAKE_SOURCE_DIR}/platform/Registry_win.cpp
  ${CMAKE_SOURCE_DIR}/platform/System_win.cpp
  ${CMAKE_SOURCE_DIR}/platform/Text.cpp
  ${CMAKE_SOURCE_DIR}/platform/Ui.cpp
  ${CMAKE_SOURCE_DIR}/platform/Ui_win.cpp
  ${CMAKE_SOURCE_DIR}/extraction/PackageFormat.cpp
  ${CMAKE_SOURCE_DIR}/Setup/Runtime_win.cpp
  ${CMAKE_SOURCE_DIR}/Uninstall/Uninstall.rc
)
include(${CMAKE_SOURCE_DIR}/cmake/lean_program.cmake)
make_lean_program(uninstall)
set_target_properties(uninstall PROPERTIES OUTPUT_NAME Uninstall)
target_link_libraries(uninstall PRIVATE ole32 comctl32 shell32 gdi32 user32 advapi32 kernel32)
