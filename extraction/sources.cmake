# The package layer (extraction/package/): format, reader, path rule, path
# macros and font groups; no windows. The fuzz target takes it alone.
set(PACKAGE_CORE
  ${CMAKE_CURRENT_LIST_DIR}/package/PackageFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/PackageReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/LzmaBlock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/PathRule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/PathMacros.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/PackageFont.cpp
)
# The initialization window and the extraction it runs: a window of the
# program (Setup/sources.cmake lists the windows together).
set(INIT_WINDOW
  ${CMAKE_CURRENT_LIST_DIR}/InitWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Extraction.cpp
)
