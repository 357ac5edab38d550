# The Debian package: "cpack -G DEB" in the build directory makes
# oxlen-console_<version>_amd64.deb from the same installation rules, under /usr.
set(OXLEN_PACKAGE_MAINTAINER "Oxlen <packages@oxlen.io>" CACHE STRING
  "Maintainer field of the Debian package")
# libcurl, libcrypto and zlib are loaded at run time, so no tool can see that the program needs
# them: their packages are named here. 7.86.0 is the oldest libcurl with every option the
# transport sets (the no-proxy rules need 7.86); libcrypto.so.3 comes with libssl3.
set(OXLEN_PACKAGE_RUNTIME_DEPENDS
  "libcurl4 (>= 7.86.0), libssl3 (>= 3.0.0), zlib1g, ca-certificates")

# A native package's own changelog and its copyright file, in /usr/share/doc/oxlen-console.
set(doc_dir ${CMAKE_BINARY_DIR}/doc)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${doc_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
  COMMAND gzip -9nkf ${doc_dir}/changelog
  DEPENDS ${doc_dir}/changelog VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${doc_dir}/changelog.gz)
install(FILES ${doc_dir}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/oxlen-console)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME oxlen-console)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${OXLEN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal client of the Oxlen console")
set(CPACK_PACKAGE_DESCRIPTION
  "oxlen-console signs in to the Oxlen console through the browser, manages its
domain deployments (list, inspect, create or update, delete, follow their
logs), keeps itself up to date and prints a Markdown reference of its
commands for coding agents.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${OXLEN_PACKAGE_RUNTIME_DEPENDS})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # libc6, from the linked libraries
# The install rules run with the real prefix, /usr, and a staging DESTDIR, so that they place the
# completion scripts as for /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)
include(CPack)
