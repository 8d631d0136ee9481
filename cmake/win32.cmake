# Link settings of the Windows build: a GUI-subsystem Strindle.exe that needs no DLL beyond the system's.
set_target_properties(strindle PROPERTIES WIN32_EXECUTABLE ON OUTPUT_NAME Strindle)
# printf-style formatting from mingw's own implementation, so %llu and PRIu64 work as in C99.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
set(STRINDLE_WIN32_STATIC_LINK -static -static-libgcc -static-libstdc++)
target_link_options(strindle PRIVATE ${STRINDLE_WIN32_STATIC_LINK})
# The entry is wWinMain: the runtime splits the command line into UTF-16 arguments (__wargv).
target_link_options(strindle PRIVATE -municode)
# The linker's map: where each import slot lies, for the check of every slot (tests/windows).
target_link_options(strindle PRIVATE -Wl,-Map,$<TARGET_FILE_DIR:strindle>/Strindle.map)
# The program is stripped as it is built, so that every test runs the very file the .zip carries;
# the debugging sections the static runtime brings stay beside it in Strindle.exe.debug. Stripping
# moves no section: the map's addresses hold for the stripped file.
add_custom_command(TARGET strindle POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:strindle> $<TARGET_FILE:strindle>.debug
  COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:strindle>
  VERBATIM)
# The window functions load with the first dialog, not with the process: a silent run never shows one.
# Calls to them go through each function's thunk in the delay-import library, not straight through
# its import slot: the slot's first value is the address of that thunk's loader, and the i686 linker
# drops an import thunk that no call names, leaving the slot 0 (a call through it jumps to address
# 0). _USER32_ declares the window functions without dllimport, so every call names its thunk.
add_compile_definitions(_USER32_)
include(${CMAKE_CURRENT_LIST_DIR}/DelayLoad.cmake)
# Every archive of ours is named again first, so that the delay-import library follows each one
# that calls the window functions (the dialogs of ui/ and the framework).
target_link_libraries(strindle PRIVATE strindle_ui strindle_output strindle_engine strindle_framework)
strindle_delay_load(strindle user32)
