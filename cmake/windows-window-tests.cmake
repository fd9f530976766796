# The window's Qt tests on Windows, run under Wine (the CTest emulator of cmake/mingw-w64.cmake):
# Qt's offscreen platform, with a font folder, Qt's DLLs found on Wine's PATH, and Qt Test's output
# on the standard streams (without a console window it would go to the debugger only). Wine hands a
# program no QT_* variable of this side's environment; a variable named WINE<NAME> reaches it as
# <NAME>. Included at the end of tests/window/CMakeLists.txt; nothing to do elsewhere.
if(NOT WIN32 OR NOT CMAKE_CROSSCOMPILING)
  return()
endif()
# Wine's Tahoma (Debian's fonts-wine), the window's face on Windows.
set(TOVU_WINE_FONT_DIR /usr/share/wine/fonts CACHE PATH "Fonts for Qt's offscreen platform under Wine")
if(NOT EXISTS ${TOVU_WINE_FONT_DIR}/tahoma.ttf)
  message(WARNING "${TOVU_WINE_FONT_DIR}/tahoma.ttf not found (apt-get install fonts-wine): the window's tests will fail")
endif()
get_target_property(tovu_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT tovu_qt_core_dll)
  get_target_property(tovu_qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(tovu_qt_bin_dir ${tovu_qt_core_dll} DIRECTORY)
# Wine shows this machine's root as drive Z:.
string(REPLACE "/" "\\" tovu_wine_qt_bin "${TOVU_HOST_PATH_PREFIX}${tovu_qt_bin_dir}")
string(REPLACE "/" "\\" tovu_wine_fonts "${TOVU_HOST_PATH_PREFIX}${TOVU_WINE_FONT_DIR}")
foreach(test IN ITEMS window_tests trend_strip_tests accessibility_tests)
  if(TARGET ${test})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT
      "WINEQT_QPA_PLATFORM=offscreen;WINEQT_QPA_FONTDIR=${tovu_wine_fonts};WINEQT_FORCE_STDERR_LOGGING=1;WINEPATH=${tovu_wine_qt_bin}")
  endif()
endforeach()
