# Installing and packaging: the native build installs as a Linux tool (the program in bin/, its
# compressed manual page in share/man/man1/, the copyright and changelog in share/doc/strindle/,
# the completions for bash, zsh and fish) and packs into a .deb that lintian finds nothing in; the
# Windows build packs Strindle.exe with a README.txt written for Windows and LICENSE.txt, both with
# CR LF line ends, into a .zip.
set(CPACK_PACKAGE_NAME strindle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_VENDOR Strindle)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "replace every occurrence of one byte string by another throughout a file")
set(STRINDLE_MAINTAINER "Strindle maintainers <maintainers@strindle.invalid>" CACHE STRING
    "The package's maintainer, as Debian's Maintainer field and the changelog give it")
set(CPACK_PACKAGE_CONTACT "${STRINDLE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Only what installs with the program goes into a package (no test or GoogleTest parts).
set(CPACK_COMPONENTS_ALL Runtime)

if(WIN32)
  install(TARGETS strindle RUNTIME DESTINATION . COMPONENT Runtime)
  # Notepad's kind of text: CR LF line ends.
  set(STRINDLE_VERSION ${CPACK_PACKAGE_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/docs/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION . COMPONENT Runtime)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
  set(CPACK_PACKAGE_FILE_NAME Strindle-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
else()
  include(GNUInstallDirs)
  install(TARGETS strindle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  include(cmake/deb/debian-files.cmake)
  include(cmake/completions.cmake)
  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  # The extended description: lines of at most 72 characters.
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
         "Strindle writes a file as another with every occurrence of one byte\n"
         "string replaced by another: bytes compared exactly, leftmost first, a\n"
         "replacement never scanned again. The input is streamed, so files of\n"
         "any size work, and the output is replaced only once it is complete.\n"
         "A run can write a short log, and reports through its exit status.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  find_program(STRINDLE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(STRINDLE_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
endif()
include(CPack)
