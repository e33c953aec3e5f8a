# The background window.
set(BACKGROUND_WINDOW
  ${CMAKE_CURRENT_LIST_DIR}/Ground.cpp
)
