# The uninstaller. Its portable part builds into the host library for the
# tests; the program (Win32 build only) is defined by uninstaller.cmake.
set(UNINSTALL_CORE
  ${CMAKE_CURRENT_LIST_DIR}/Paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UninstallIni.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RemovalPlan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Removal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UninstallWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UninstallProgram.cpp
)
set(UNINSTALL_WIN
  ${CMAKE_CURRENT_LIST_DIR}/Uninstall_win.cpp
)
