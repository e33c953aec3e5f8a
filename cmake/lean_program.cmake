# The build rules of our lean Win32 programs, the setup stub and the
# uninstaller: no exceptions, no type information, no C++ runtime library,
# our own start-up, ASLR and DEP. Each flag carries its reason.

# CMake would add libstdc++ and the shared libgcc for C++ sources.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")

# The linker script: ld's own default script with two changes. The constants
# (.rdata) are placed at the end of the code section: both are read-only, and
# one section fewer is one less to pad to the 512-byte file alignment. The
# writable variables (.data, a few hundred bytes) go to the end of the
# resource section, which ld otherwise pads to the next 512 bytes; the
# resources are read through the resource directory, which ends before them.
# The script is taken from the installed linker when the build is configured,
# so it follows that linker's version.

# Takes the output section that starts with HEAD out of the script in
# SCRIPT_VAR and writes its rules, under COMMENT, after the text ANCHOR.
function(move_section_rules scriptVar head anchor comment)
  set(script "${${scriptVar}}")
  set(close "\n  }\n")
  string(FIND "${script}" "${head}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${CMAKE_LINKER} --verbose did not show the section this build moves: ${head}")
  endif()
  string(LENGTH "${head}" headLength)
  math(EXPR rulesAt "${at} + ${headLength}")
  string(SUBSTRING "${script}" ${rulesAt} -1 afterHead)
  string(FIND "${afterHead}" "${close}" rulesLength)
  if(rulesLength EQUAL -1)
    message(FATAL_ERROR "${CMAKE_LINKER} --verbose did not show the end of the section this build moves: ${head}")
  endif()
  string(SUBSTRING "${afterHead}" 0 ${rulesLength} rules)
  string(LENGTH "${close}" closeLength)
  math(EXPR afterAt "${rulesLength} + ${closeLength}")
  string(SUBSTRING "${script}" 0 ${at} before)
  string(SUBSTRING "${afterHead}" ${afterAt} -1 after)
  set(script "${before}${after}")
  string(FIND "${script}" "${anchor}" anchorAt)
  if(anchorAt EQUAL -1)
    message(FATAL_ERROR "${CMAKE_LINKER} --verbose did not show the place this build moves a section to: ${anchor}")
  endif()
  string(LENGTH "${anchor}" anchorLength)
  math(EXPR anchorAt "${anchorAt} + ${anchorLength}")
  string(SUBSTRING "${script}" 0 ${anchorAt} before)
  string(SUBSTRING "${script}" ${anchorAt} -1 after)
  set(${scriptVar} "${before}    /* ${comment} */${rules}\n${after}" PARENT_SCOPE)
endfunction()

function(write_lean_linker_script out)
  execute_process(COMMAND ${CMAKE_LINKER} --verbose OUTPUT_VARIABLE ld RESULT_VARIABLE failed)
  set(rule "==================================================\n")
  string(FIND "${ld}" "${rule}" first)
  string(FIND "${ld}" "${rule}" last REVERSE)
  if(failed OR first EQUAL -1 OR last EQUAL first)
    message(FATAL_ERROR "${CMAKE_LINKER} --verbose did not show the default script this build edits")
  endif()
  string(LENGTH "${rule}" ruleLength)
  math(EXPR start "${first} + ${ruleLength}")
  math(EXPR length "${last} - ${start}")
  string(SUBSTRING "${ld}" ${start} ${length} script)
  move_section_rules(script "  .rdata BLOCK(__section_alignment__) :\n  {" "KEEP (*(.gcc_except_table))\n"
    "the constants, moved here from their own section")
  move_section_rules(script "  .data BLOCK(__section_alignment__) :\n  {" "    KEEP (*(.rsrc$*))\n"
    "the writable variables, moved here from their own section")
  file(WRITE ${out} "${script}")
endfunction()
set(LEAN_LINKER_SCRIPT ${CMAKE_BINARY_DIR}/lean_program.x)
write_lean_linker_script(${LEAN_LINKER_SCRIPT})

# Inlining that would grow the caller's stack frame by more than 100% is
# refused (-fconserve-stack sets that bound at 400%): with the whole program
# in one unit, the compiler otherwise inlines helpers called from several
# places, each copy bringing its strings and locals into the caller's frame.
# 0.7 KB less code in the stub, measured. The hot loops are zlib's fast
# decoder, which is built apart at -O2 (Setup/stub.cmake).
set(LEAN_INLINING -fconserve-stack --param=large-stack-frame-growth=100)

# make_lean_program(TARGET LIBRARY...): TARGET built by these rules, linked
# with the libraries (targets of this build or system import libraries).
function(make_lean_program target)
  set(libraries ${ARGN})
  # platform/Runtime_win.cpp: operator new/delete and the std::__throw_* helpers
  # end the process, std::string is instantiated here (no libstdc++).
  # platform/Start_win.cpp: the start-up in place of the C runtime's.
  target_sources(${target} PRIVATE
    ${CMAKE_SOURCE_DIR}/platform/Runtime_win.cpp
    ${CMAKE_SOURCE_DIR}/platform/Start_win.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:
    -Oz                                # size over speed: the program is downloaded by every user
                                       # (-Oz: 1.4 KB smaller than -Os in the stub; its hot loops are zlib's)
    -mpreferred-stack-boundary=2       # Windows keeps the stack at 4 bytes; no 16-byte padding of frames
    ${LEAN_INLINING}
    -fno-exceptions -fno-rtti          # no exception runtime, no type information
    -fno-threadsafe-statics            # one UI thread; no guard calls into libsupc++
    -ffunction-sections -fdata-sections  # lets the linker drop what is never called
    -fno-asynchronous-unwind-tables    # no unwind tables without exceptions
    -fno-jump-tables                   # a switch as compares, not a table of addresses
    -fno-inline-functions-called-once  # a function called from one place stays a call:
                                       # 1 KB less in the stub with the one above, measured;
                                       # zlib and the LZMA decoder keep their own options
    -Wall -Wextra>)
  # Linked through gcc (LINKER_LANGUAGE C), so libstdc++ is not linked at all.
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  target_link_libraries(${target} PRIVATE ${libraries})
  set(map ${CMAKE_BINARY_DIR}/${target}.map)
  set(linkFlags
    -Wl,--gc-sections                  # drop unreferenced sections
    -s                                 # strip symbols
    -municode                          # entry point wWinMain
    -static                            # libgcc linked in, no libgcc_s DLL
    -nostartfiles -Wl,-e,_ProgramStart # platform/Start_win.cpp starts the program
    -Wl,-T,${LEAN_LINKER_SCRIPT})      # the constants in the code section (above)
  # The image flags that Windows' mitigations read: the programs run with
  # administrator rights.
  set(imageFlags
    -Wl,-u,__load_config_used          # the load configuration (platform/Start_win.cpp), kept
    -Wl,--dynamicbase                  # ASLR: loaded at a random base, by the .reloc section
    -Wl,--nxcompat                     # DEP: no code runs from data pages
    -Wl,--no-seh                       # no SEH handlers: none can be planted in the image
    -Wl,--tsaware)                     # no terminal-server compatibility redirection
  target_link_options(${target} PRIVATE ${linkFlags}
    -Wl,-Map=${map})                   # what takes the room, when the program grows
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${LEAN_LINKER_SCRIPT})
  # Link-time optimisation of our code as one unit: the compiler sees every
  # caller, inlines and drops across files (zlib's inflate files join it,
  # Setup/stub.cmake; the fast decoder at -O2 stays out). One partition: with several,
  # GCC 12's mingw build stops with an internal compiler error. The code is
  # generated at the link, so the link takes the same size options.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-flto>)
  target_link_options(${target} PRIVATE -flto -flto-partition=one -Oz -mpreferred-stack-boundary=2 ${LEAN_INLINING})
  # ld 2.40 crashes when it writes a relocation table for an image linked
  # with link-time optimisation. So this link keeps the optimised code
  # (-save-temps: <name>.ltrans0.ltrans.o beside the program) and makes no
  # relocation table; the program is then linked once more from that code,
  # the resources and the libraries, without link-time optimisation and with
  # the image flags.
  target_link_options(${target} PRIVATE -save-temps -Wl,--disable-dynamicbase,--disable-reloc-section)
  set(relinkLibraries)
  foreach(library ${libraries})
    if(TARGET ${library})
      list(APPEND relinkLibraries $<TARGET_FILE:${library}>)
    else()
      list(APPEND relinkLibraries -l${library})
    endif()
  endforeach()
  set(program $<TARGET_FILE:${target}>)
  set(optimised $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.ltrans0.ltrans.o)
  # Without the runtime's start-up nothing would apply pseudo-relocations (data
  # imported from a DLL without dllimport): the build fails if the linker made any.
  add_custom_command(TARGET ${target} POST_BUILD VERBATIM
    COMMAND sh -c "grep -Eq '^ +0x0+ +__rt_psrelocs_size = ' \"$1\" || { echo \"$2 needs pseudo-relocations: declare the imported data dllimport\" >&2; exit 1; }"
      sh ${map} $<TARGET_FILE_NAME:${target}>
    COMMAND ${CMAKE_C_COMPILER} -fno-lto -mwindows ${linkFlags} ${imageFlags} -Wl,-Map=${map}
      ${optimised} $<FILTER:$<TARGET_OBJECTS:${target}>,INCLUDE,\\.res$> ${relinkLibraries} -o ${program}
    # ld 2.40 places the load configuration but leaves its directory entry empty.
    COMMAND python3 ${CMAKE_SOURCE_DIR}/cmake/set_load_config.py ${program} ${map})
endfunction()
