# start_check: a program on the setup program's own start-up
# (platform/Start_win.cpp), linked as the stub is; start_check_crt: the same
# program on the C runtime's start-up. tests/startup/start_check.sh runs both
# under Wine with one command line and compares what each wWinMain was given.
foreach(name start_check start_check_crt)
  add_executable(${name} WIN32
    ${CMAKE_SOURCE_DIR}/tests/startup/start_check_win.cpp
    ${CMAKE_SOURCE_DIR}/platform/Runtime_win.cpp)
  target_compile_definitions(${name} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
  target_compile_options(${name} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Os -fno-exceptions -fno-rtti -fno-threadsafe-statics -Wall -Wextra>)
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE C)
endforeach()
target_sources(start_check PRIVATE ${CMAKE_SOURCE_DIR}/platform/Start_win.cpp)
target_link_options(start_check PRIVATE -static -nostartfiles -Wl,-e,_ProgramStart
  -Wl,--disable-dynamicbase,--disable-reloc-section)
target_link_options(start_check_crt PRIVATE -static -municode)
