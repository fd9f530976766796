# The Debian package: `cpack` in a build folder makes tovu_<version>_<arch>.deb from the install
# rules. Its library dependencies are found by dpkg-shlibdeps; Qt's platform plugins, the
# window's font and libsystemd0 (which tovu-headless loads under a service manager, headless/notify.cpp)
# are named here, since nothing links them. On Windows: dist/windows/packaging.cmake.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/packaging.cmake)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tovu developers <dev@tovu.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "passes each new reading of a measuring program on")
set(CPACK_PACKAGE_DESCRIPTION [[
Tovu watches measurements taken on another PC. A measuring program there
keeps rewriting a text file, Meas.txt, in a shared directory. While Tovu is
running it looks at that file every two seconds; when the file has changed,
it reads the latest reading (a count, a time stamp and up to four values),
shows it in its window and writes it as one fixed 22-byte binary record to
Meas.dat in a second directory, where other programs read it.

The package also holds tovu-headless, the same without a window, as a
console program or a systemd service (tovu-headless@.service, one
instance per station), which keeps a metrics file for a node exporter's
textfile collector, with alert rules for Prometheus; tovu-producer, a demo
measuring program; and tovu-dump, which prints a Meas.dat record as text
or JSON.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core, libsystemd0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# postinst: the user tovu and the metrics folder of tovu-headless@.service.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst)
include(CPack)
