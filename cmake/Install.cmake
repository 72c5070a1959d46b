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
