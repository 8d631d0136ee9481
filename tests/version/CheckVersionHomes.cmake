# The places that keep the version as text of their own, checked against project()'s VERSION:
# the newest entry of the Debian changelog and the manual page's title line.
# Run as: cmake -DSOURCE_DIR=... -DVERSION=major.minor.patch[.build] -P CheckVersionHomes.cmake
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" _release "${VERSION}")
if(NOT _release)
  message(FATAL_ERROR "VERSION '${VERSION}' has no major.minor.patch")
endif()
set(_short "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
string(REPLACE "." "\\." _release_re "${_release}")
string(REPLACE "." "\\." _short_re "${_short}")
set(_failed FALSE)

# The changelog's newest entry is its first line: "strindle (VERSION) DISTRIBUTION; urgency=...".
file(STRINGS ${SOURCE_DIR}/cmake/deb/changelog _entries REGEX "^strindle \\(")
list(GET _entries 0 _newest)
if(NOT _newest MATCHES "^strindle \\(${_release_re}\\) ")
  message(SEND_ERROR "cmake/deb/changelog: the newest entry is '${_newest}', not version ${_release}")
  set(_failed TRUE)
endif()

# The manual page's title line: .TH STRINDLE 1 DATE "Strindle MAJOR.MINOR" "User Commands".
file(STRINGS ${SOURCE_DIR}/docs/strindle.1 _title REGEX "^\\.TH ")
if(NOT _title MATCHES "^\\.TH STRINDLE 1 [0-9-]+ \"Strindle ${_short_re}\" ")
  message(SEND_ERROR "docs/strindle.1: the title line is '${_title}', not version ${_short}")
  set(_failed TRUE)
endif()

if(NOT _failed)
  message(STATUS "changelog ${_release} and manual page ${_short} agree with version ${VERSION}")
endif()
