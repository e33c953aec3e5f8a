list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/values_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lzma_block_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_rule_test.cpp
)
# The stub's Adler-32 check under a name of its own, beside zlib's.
list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/adler32_test.cpp ${CMAKE_SOURCE_DIR}/extraction/package/Adler32.c)
set_source_files_properties(${CMAKE_SOURCE_DIR}/extraction/package/Adler32.c PROPERTIES COMPILE_DEFINITIONS
  adler32=StubAdler32)
