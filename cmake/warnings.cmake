# Warnings of the project's own targets as errors, where STRINDLE_WERROR is on (every preset turns
# it on). Code the project does not own, such as the GoogleTest sources a toolchain build compiles
# from /usr/src, keeps its warnings as warnings. Included last, so it sees every target.
option(STRINDLE_WERROR "Treat warnings in the project's own targets as errors" OFF)

# Every target defined in DIR and in the directories below it, into OUT.
function(strindle_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    strindle_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

if(STRINDLE_WERROR)
  strindle_collect_targets(${PROJECT_SOURCE_DIR} _strindle_targets)
  foreach(_target IN LISTS _strindle_targets)
    get_target_property(_type ${_target} TYPE)
    get_target_property(_dir ${_target} SOURCE_DIR)
    if(_type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       AND _dir MATCHES "^${PROJECT_SOURCE_DIR}(/|$)")
      # C++ only: the resource compiler takes no such flag.
      target_compile_options(${_target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
    endif()
  endforeach()
endif()
