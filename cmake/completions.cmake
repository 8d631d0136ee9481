# The shell completions, made at build time from the one description of the flags
# (completions/flags.txt), and installed where each shell looks for a command's completion:
# bash-completion's completions directory, zsh's vendor completions, fish's vendor completions.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(STRINDLE_COMPLETIONS_DIR ${CMAKE_BINARY_DIR}/completions)
set(_made ${STRINDLE_COMPLETIONS_DIR}/strindle.bash ${STRINDLE_COMPLETIONS_DIR}/_strindle
          ${STRINDLE_COMPLETIONS_DIR}/strindle.fish)
add_custom_command(OUTPUT ${_made}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/completions/make_completions.py
          ${PROJECT_SOURCE_DIR}/completions/flags.txt ${STRINDLE_COMPLETIONS_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/completions/make_completions.py ${PROJECT_SOURCE_DIR}/completions/flags.txt
  COMMENT "Making the shell completions")
add_custom_target(completions ALL DEPENDS ${_made})

install(FILES ${STRINDLE_COMPLETIONS_DIR}/strindle.bash RENAME strindle
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT Runtime)
install(FILES ${STRINDLE_COMPLETIONS_DIR}/_strindle
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions COMPONENT Runtime)
install(FILES ${STRINDLE_COMPLETIONS_DIR}/strindle.fish
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d COMPONENT Runtime)
