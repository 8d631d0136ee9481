# Delay-loaded system DLLs for the Windows build: a DLL named here is loaded when the program
# first calls one of its functions, not when the process starts. The silent run never calls the
# window functions, so it never pays for loading user32 and what user32 pulls in; the dialogs
# load it when they are shown.
#
# For each DLL, a delay-import library is made from the toolchain's own import library: every
# function it names (so a new call needs no list to be kept), through dlltool's --output-delaylib.
# The runtime's __delayLoadHelper2 (libmingwex) loads the DLL and binds each function on its first
# call. The library comes before the toolchain's default import libraries on the link line, so
# its definitions win.
function(strindle_delay_load target dll)
  find_library(STRINDLE_IMPLIB_${dll} NAMES lib${dll}.a ${dll} REQUIRED NO_CACHE)
  set(implib ${STRINDLE_IMPLIB_${dll}})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/delayload)
  set(def ${dir}/${dll}.def)
  set(lib ${dir}/lib${dll}_delay.a)
  file(MAKE_DIRECTORY ${dir})
  # 32-bit x86 names carry their stdcall decoration (AppendMenuA@16); the DLL exports them bare.
  set(kill_at)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kill_at --kill-at)
  endif()
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DIMPLIB=${implib} -DDLL=${dll}.dll -DDEF=${def}
            -DUNDERSCORE=$<IF:$<EQUAL:${CMAKE_SIZEOF_VOID_P},4>,ON,OFF> -P ${PROJECT_SOURCE_DIR}/cmake/DelayLoadDef.cmake
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${dll}.dll --output-delaylib lib${dll}_delay.a ${kill_at}
    WORKING_DIRECTORY ${dir}   # dlltool names its symbols after the path it is given: no build path in them
    DEPENDS ${implib} ${PROJECT_SOURCE_DIR}/cmake/DelayLoadDef.cmake
    COMMENT "Making the delay-import library of ${dll}.dll"
    VERBATIM)
  add_custom_target(${target}_delay_${dll} DEPENDS ${lib})
  add_dependencies(${target} ${target}_delay_${dll})
  target_link_libraries(${target} PRIVATE ${lib})
endfunction()
