# tovu.exe on Windows: a GUI program (no console window opens with it) with its icon and version
# information, which writes to the console it was started from when asked for --help or --version.
# Included once the tovu target exists; nothing to do on other systems.
if(NOT WIN32)
  return()
endif()
enable_language(RC)
configure_file(${PROJECT_SOURCE_DIR}/window/tovu.rc.in ${PROJECT_BINARY_DIR}/tovu.rc @ONLY)
target_sources(tovu PRIVATE ${PROJECT_BINARY_DIR}/tovu.rc ${PROJECT_SOURCE_DIR}/window/parent_console_win32.cpp)
set_target_properties(tovu PROPERTIES WIN32_EXECUTABLE ON)
if(MSVC)
  # The standard main() as the entry point of a GUI program, with or without Qt's WinMain.
  target_link_options(tovu PRIVATE /ENTRY:mainCRTStartup)
endif()
