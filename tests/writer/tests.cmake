list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/WriterTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deflate_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lzma_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifest_syntax_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uninstaller_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identity_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signing_test.cpp
)
# The writer's logic lives in the library packwriter (tools/); unit_tests is
# defined after this file is read, so the link is added at the end of the
# folder.
cmake_language(DEFER CALL target_link_libraries unit_tests PRIVATE packwriter)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/writer_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "SAMPLE_FOLDER=\"${CMAKE_SOURCE_DIR}/examples/sample\"")
