# Two Win32 programs of the window layer alone (Win32 build only), built as
# the stub is built: no exceptions or type information, the stub's runtime in
# place of libstdc++, linked through gcc.
function(add_window_layer_program name source)
  add_executable(${name}
    ${source}
    ${CMAKE_SOURCE_DIR}/platform/Ui.cpp
    ${CMAKE_SOURCE_DIR}/platform/Ui_win.cpp
    ${CMAKE_SOURCE_DIR}/platform/UiControls_win.cpp
    ${CMAKE_SOURCE_DIR}/platform/UiDrawing_win.cpp
    ${CMAKE_SOURCE_DIR}/platform/Text.cpp
    ${CMAKE_SOURCE_DIR}/platform/Runtime_win.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
  target_compile_options(${name} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Os -fno-exceptions -fno-rtti -fno-threadsafe-statics -Wall -Wextra>)
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE C)
  target_link_libraries(${name} PRIVATE comctl32 ole32 shell32 gdi32 user32 kernel32)
endfunction()

# ui_demo: a window with every kind of control of the window layer, to look
# at under Wine. Same size flags as the stub.
add_window_layer_program(ui_demo ${CMAKE_SOURCE_DIR}/tests/ui/demo_win.cpp)
set_target_properties(ui_demo PROPERTIES WIN32_EXECUTABLE TRUE)
target_compile_options(ui_demo PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:-ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables>)
target_link_options(ui_demo PRIVATE -Wl,--gc-sections -s -municode -static)

# ui_selftest: checks of the Win32 layer that need real windows (keys through
# the loop, radio groups, fixed size, pixels of gradients, bitmaps and the
# progress bar); a console program whose exit status is the failure count.
add_window_layer_program(ui_selftest ${CMAKE_SOURCE_DIR}/tests/ui/selftest_win.cpp)
target_link_options(ui_selftest PRIVATE -static)
