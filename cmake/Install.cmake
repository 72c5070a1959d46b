# Install rules: the programs, their manual pages (man/), and the documents.
# The Debian package (debian/) installs through these same rules.
install(TARGETS encode64 decode64 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md NEWS.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian keeps the licence as the doc folder's copyright file.  The package
# turns this off and installs the machine-readable debian/copyright instead.
option(INSTALL_LICENSE "Install LICENSE as share/doc/encode64/copyright" ON)
if(INSTALL_LICENSE)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
endif()
# Bash completion, one file for both programs, where bash-completion looks
# for it: its completionsdir, made relative when it lies under the prefix, so
# that cmake --install --prefix still decides; else share/bash-completion.
set(BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
pkg_get_variable(completionsdir bash-completion completionsdir)
if(completionsdir)
  cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX "${completionsdir}" NORMALIZE under_prefix)
  if(under_prefix)
    cmake_path(RELATIVE_PATH completionsdir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
               OUTPUT_VARIABLE BASH_COMPLETION_DIR)
  endif()
endif()
foreach(program encode64 decode64)
  install(FILES completion/encode64.bash DESTINATION ${BASH_COMPLETION_DIR} RENAME ${program})
endforeach()
