list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/path_macros_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_entries_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shortcuts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_file_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uninstall_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_run_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/journal_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_test.cpp
)
