# Portable start-up (the three windows and their wiring); the entry itself,
# Setup_win.cpp, is listed by stub.cmake.
set(SETUP_CORE
  ${CMAKE_CURRENT_LIST_DIR}/Program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp
)
