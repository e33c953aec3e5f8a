# ui_demo: a window with every kind of control of the window layer, to look
# at under Wine (Win32 build only). Same size flags and runtime as the stub.
add_executable(ui_demo WIN32
  ${CMAKE_SOURCE_DIR}/tests/ui/demo_win.cpp
  ${CMAKE_SOURCE_DIR}/platform/Ui.cpp
  ${CMAKE_SOURCE_DIR}/platform/Ui_win.cpp
  ${CMAKE_SOURCE_DIR}/platform/Text.cpp
  ${CMAKE_SOURCE_DIR}/Setup/Runtime_win.cpp)
target_include_directories(ui_demo PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(ui_demo PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
target_compile_options(ui_demo PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:-Os -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -Wall -Wextra>)
set_target_properties(ui_demo PROPERTIES LINKER_LANGUAGE C)
target_link_options(ui_demo PRIVATE -Wl,--gc-sections -s -municode -static)
target_link_libraries(ui_demo PRIVATE comctl32 ole32 shell32 gdi32 user32 kernel32)

# ui_selftest: checks of the Win32 layer that need real windows (keys through
# the loop, radio groups, fixed size, pixels of gradients, bitmaps and the
# progress bar); a console program whose exit status is the failure count.
add_executable(ui_selftest
  ${CMAKE_SOURCE_DIR}/tests/ui/selftest_win.cpp
  ${CMAKE_SOURCE_DIR}/platform/Ui.cpp
  ${CMAKE_SOURCE_DIR}/platform/Ui_win.cpp
  ${CMAKE_SOURCE_DIR}/platform/Text.cpp
  ${CMAKE_SOURCE_DIR}/Setup/Runtime_win.cpp)
target_include_directories(ui_selftest PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(ui_selftest PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
target_compile_options(ui_selftest PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:-Os -fno-exceptions -fno-rtti -fno-threadsafe-statics -Wall -Wextra>)
set_target_properties(ui_selftest PROPERTIES LINKER_LANGUAGE C)
target_link_options(ui_selftest PRIVATE -static)
target_link_libraries(ui_selftest PRIVATE comctl32 ole32 shell32 gdi32 user32 kernel32)
