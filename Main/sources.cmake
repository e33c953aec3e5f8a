# The installation engine (Main/engine/): the install steps; no windows.
set(ENGINE_CORE
  ${CMAKE_CURRENT_LIST_DIR}/engine/InstallFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/InstallPlan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/Journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/RegistryEntries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/Shortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/Uninstall.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/InstallRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/Log.cpp
)
# The wizard window (Main/wizard/).
set(WIZARD_WINDOW
  ${CMAKE_CURRENT_LIST_DIR}/wizard/Wizard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wizard/Pages.cpp
)
