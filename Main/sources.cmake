set(MAIN_CORE
)
set(MAIN_WIN
)
list(APPEND MAIN_CORE
  ${CMAKE_CURRENT_LIST_DIR}/PathMacros.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstallFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistryEntries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Uninstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstallRun.cpp)
list(APPEND MAIN_CORE
  ${CMAKE_CURRENT_LIST_DIR}/Wizard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Pages.cpp
)
