# The size rules of our Win32 programs (the setup stub and the uninstaller):
# no exceptions, no type information, no C++ runtime library, each flag with
# its reason.
function(make_lean_program target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:
    -Os                                # size over speed: the program is downloaded by every user
    -fno-exceptions -fno-rtti          # no exception runtime, no type information
    -fno-threadsafe-statics            # one UI thread; no guard calls into libsupc++
    -ffunction-sections -fdata-sections  # lets the linker drop what is never called
    -fno-asynchronous-unwind-tables    # no unwind tables without exceptions
    -Wall -Wextra>)
  # Linked through gcc (LINKER_LANGUAGE C), so libstdc++ is not linked at all.
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  target_link_options(${target} PRIVATE
    -Wl,--gc-sections                  # drop unreferenced sections
    -s                                 # strip symbols
    -municode                          # entry point wWinMain
    -static                            # libgcc linked in, no libgcc_s DLL
    -Wl,-Map=${CMAKE_BINARY_DIR}/${target}.map)  # what takes the room, when the program grows
endfunction()
