# Compiles a one-line source that includes HEADER with exactly a module's include directories
# (INCLUDES, separated by |) and compile definitions (DEFINES, separated by |), and checks the
# outcome: EXPECT=compiles, or EXPECT=unreachable, where the compiler must fail because it cannot
# find HEADER (any other failure fails the row too, so that a broken row cannot pass).
foreach(var CXX HEADER INCLUDES EXPECT WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckInclude.cmake needs -D${var}=...")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR})
string(MAKE_C_IDENTIFIER "${HEADER}" _name)
set(_source ${WORK_DIR}/${_name}.cpp)
file(WRITE ${_source} "#include \"${HEADER}\"\n")

# Each |-separated item of the variable named list, after flag, added to _args.
function(append_each flag list)
  string(REPLACE "|" ";" _items "${${list}}")
  foreach(_item IN LISTS _items)
    if(_item)
      list(APPEND _args ${flag}${_item})
    endif()
  endforeach()
  set(_args ${_args} PARENT_SCOPE)
endfunction()
set(_args -std=c++20 -fsyntax-only)
append_each(-I INCLUDES)
append_each(-D DEFINES)

execute_process(COMMAND ${CXX} ${_args} ${_source}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(EXPECT STREQUAL "compiles")
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "#include \"${HEADER}\" should compile here and does not:\n${_out}")
  endif()
elseif(EXPECT STREQUAL "unreachable")
  if(_rc EQUAL 0)
    message(FATAL_ERROR "#include \"${HEADER}\" compiles here: an include against the arrows is not refused")
  endif()
  string(FIND "${_out}" "${HEADER}" _named)
  if(_named LESS 0 OR NOT _out MATCHES "(No such file|file not found)")
    message(FATAL_ERROR "#include \"${HEADER}\" failed, but not because the header is out of reach:\n${_out}")
  endif()
else()
  message(FATAL_ERROR "EXPECT is compiles or unreachable, not '${EXPECT}'")
endif()
