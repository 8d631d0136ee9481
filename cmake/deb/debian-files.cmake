# What a Debian package holds beside the program: the manual page and the changelog compressed as
# Debian wants them (gzip -9n: no name, no time stamp), and the copyright file with the licence.
find_program(STRINDLE_GZIP gzip REQUIRED)
set(_deb ${CMAKE_BINARY_DIR}/deb)
file(MAKE_DIRECTORY ${_deb})
foreach(_pair "docs/strindle.1;strindle.1.gz" "cmake/deb/changelog;changelog.gz")
  list(GET _pair 0 _source)
  list(GET _pair 1 _target)
  add_custom_command(OUTPUT ${_deb}/${_target}
    COMMAND ${STRINDLE_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/${_source} > ${_deb}/${_target}
    DEPENDS ${PROJECT_SOURCE_DIR}/${_source}
    COMMENT "Compressing ${_source}")
  list(APPEND _compressed ${_deb}/${_target})
endforeach()
add_custom_target(debian_files ALL DEPENDS ${_compressed})

# The copyright file's licence paragraph: the LICENSE text indented, blank lines as " .".
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
string(STRIP "${_license}" _license)
string(REGEX REPLACE "\n\n" "\n.\n" _license "${_license}")
string(REGEX REPLACE "\n" "\n " STRINDLE_LICENSE_TEXT " ${_license}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${_deb}/copyright @ONLY)

install(FILES ${_deb}/strindle.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
install(FILES ${_deb}/copyright ${_deb}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/strindle COMPONENT Runtime)
