set(PLATFORM_CORE
  ${CMAKE_CURRENT_LIST_DIR}/File.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ui.cpp
)
set(PLATFORM_HOST
  ${CMAKE_CURRENT_LIST_DIR}/File_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ui_headless.cpp
)
set(PLATFORM_WIN
  ${CMAKE_CURRENT_LIST_DIR}/File_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ui_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiControls_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiDrawing_win.cpp
)
list(APPEND PLATFORM_CORE ${CMAKE_CURRENT_LIST_DIR}/ProfileFile.cpp)
list(APPEND PLATFORM_HOST
  ${CMAKE_CURRENT_LIST_DIR}/Digest_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrivateFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Registry_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellLink_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/System_host.cpp)
list(APPEND PLATFORM_WIN
  ${CMAKE_CURRENT_LIST_DIR}/Digest_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrivateFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Registry_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellLink_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/System_win.cpp)
# The uninstaller's removals and program starts, kept out of the setup program.
set(PLATFORM_WIN_REMOVAL
  ${CMAKE_CURRENT_LIST_DIR}/FileRemoval_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Processes_win.cpp)
