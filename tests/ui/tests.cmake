list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ui_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scale_test.cpp
)
