# Portable start-up (the three windows, hand-over, exit codes); the entry
# itself, Setup_win.cpp, is listed by stub.cmake.
set(SETUP_CORE
  ${CMAKE_CURRENT_LIST_DIR}/Program.cpp
  ${EXTRACTION_PROGRAM}
)
