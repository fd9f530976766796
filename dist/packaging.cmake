# The Debian packages: `cpack` in a build folder makes, from the install rules' components,
# tovu-headless_<version>_<arch>.deb (tovu-headless with its service, user, metrics folder, manual
# page and alert rules, and the companion programs: no Qt, nothing of a desktop) and, in a build
# with the window, tovu_<version>_<arch>.deb (the window and its desktop files), which depends on
# it. Their library dependencies are found by dpkg-shlibdeps; Qt's platform plugins and the
# window's font are named here, since nothing links them. On Windows: dist/windows/packaging.cmake.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/packaging.cmake)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL headless)
if(TOVU_BUILD_WINDOW)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_PACKAGE_NAME tovu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tovu developers <dev@tovu.invalid>")
# Each package's description below begins with its own synopsis line; none is put in front of it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_HEADLESS_PACKAGE_NAME tovu-headless)
set(CPACK_DEBIAN_HEADLESS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_HEADLESS_DESCRIPTION [[passes each new reading of a measuring program on, without a window
Tovu watches measurements taken on another PC. A measuring program there
keeps rewriting a text file, Meas.txt, in a shared directory. While Tovu is
running it looks at that file every two seconds; when the file has changed,
it reads the latest reading (a count, a time stamp and up to four values)
and writes it as one fixed 22-byte binary record to Meas.dat in a second
directory, where other programs read it.

This package holds tovu-headless, Tovu without a window and without Qt, as
a console program or a systemd service (tovu-headless@.service, one
instance per station, run as the system user tovu), which keeps a metrics
file for a node exporter's textfile collector, with alert rules for
Prometheus; tovu-producer, a demo measuring program; and tovu-dump, which
prints a Meas.dat record as text or JSON. The window is in the package
tovu.]])
# The user tovu and the metrics folder when configured; every station's service stopped and
# disabled when removed; on purge what the package made (dist/debian/).
set(CPACK_DEBIAN_HEADLESS_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME tovu)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "tovu-headless (= ${PROJECT_VERSION}), qt6-qpa-plugins, fonts-dejavu-core")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION [[passes each new reading of a measuring program on
Tovu watches measurements taken on another PC. A measuring program there
keeps rewriting a text file, Meas.txt, in a shared directory. While Tovu is
running it looks at that file every two seconds; when the file has changed,
it reads the latest reading (a count, a time stamp and up to four values),
shows it in its window and writes it as one fixed 22-byte binary record to
Meas.dat in a second directory, where other programs read it.

This package holds the window, tovu, with its desktop entry, icon and
AppStream metadata. The same work without a window, as a console program
or a systemd service, is in the package tovu-headless.]])
include(CPack)
