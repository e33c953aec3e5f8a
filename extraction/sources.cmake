set(EXTRACTION_CORE
  ${CMAKE_CURRENT_LIST_DIR}/PackageFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackageReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package/PathRule.cpp
)
set(EXTRACTION_WIN
)
# The initialization window, the extraction glue and the package fonts work
# on the wizard and the window layer, so they build with the program
# (Setup/sources.cmake), not with the package readers that the fuzz target
# takes alone.
set(EXTRACTION_PROGRAM
  ${CMAKE_CURRENT_LIST_DIR}/InitWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Extraction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackageFont.cpp
)
