# Install rules and the Debian package.
install(TARGETS encode64 decode64 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian keeps the licence as the doc folder's copyright file.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_PACKAGE_NAME encode64)
set(CPACK_PACKAGE_VENDOR "The encode64 developers")
set(CPACK_PACKAGE_CONTACT "The encode64 developers <encode64@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Base64 filters encode64 and decode64, with PEM armour")
set(CPACK_PACKAGE_DESCRIPTION
    "encode64 turns any bytes into Base64 text (RFC 4648), optionally between\nRFC 7468 armour lines such as BEGIN CERTIFICATE; decode64 turns Base64\ntext, plain or armoured, back into bytes. Both are stream filters built\non the Base64 codec of the NSS utility library.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/encode64")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
# Depends comes from dpkg-shlibdeps: libnss3 and libnspr4 at the versions built against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
