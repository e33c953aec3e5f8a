list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uninstall_ini_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/removal_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp
)
