list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unattended_test.cpp
)
