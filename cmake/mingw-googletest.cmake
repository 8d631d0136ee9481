# GoogleTest for the Windows builds: compiled from Debian's source package (googletest, under
# /usr/src) with the toolchain in use, since Debian ships no mingw-w64 build of it.
set(STRINDLE_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${STRINDLE_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources at ${STRINDLE_GTEST_SOURCE}: install the package "
                      "googletest (scripts/setup.sh does)")
endif()
# Windows threads, not pthreads; a static library that nothing installs.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_SHARED_LIBS OFF)
add_subdirectory(${STRINDLE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# mingw-w64's win32 thread model has no std::mutex or std::condition_variable, which GoogleTest's
# Windows build uses: a small stand-in built on the system's locks fills the gap.
target_sources(gtest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mingw-std-mutex.cpp)
target_compile_options(gtest PUBLIC -include ${CMAKE_CURRENT_LIST_DIR}/mingw-std-mutex.h)
