# The Windows packages, made by `cpack` in a build folder with the window (scripts/windows-program.sh):
# an NSIS installer, tovu-<version>-win64.exe, and the same files as a ZIP. The installer puts
# tovu.exe, tovu-headless.exe, the DLLs beside them and the licence texts (dist/windows/CMakeLists.txt) into
# Program Files\Tovu, makes a Start-menu entry and an uninstaller, and registers it with Windows.
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_VERBATIM_VARIABLES ON)  # the NSIS lines below reach the script as they are written
set(CPACK_PACKAGE_NAME tovu)
set(CPACK_PACKAGE_VENDOR "Tovu developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tovu developers <dev@tovu.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tovu: passes each new reading of a measuring program on")
set(CPACK_PACKAGE_FILE_NAME tovu-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tovu)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tovu)
set(CPACK_STRIP_FILES ON)
set(CPACK_ZIP_COMPONENT_INSTALL OFF)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The same installer from every build of one commit: the uninstaller's lists sorted, and a release's
# files with the commit's time, not the build's (when SOURCE_DATE_EPOCH is set).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/reproducible-staging.cmake)

set(CPACK_NSIS_PACKAGE_NAME Tovu)  # also the Start-menu folder's name
set(CPACK_NSIS_DISPLAY_NAME Tovu)
set(CPACK_NSIS_CONTACT "${CPACK_PACKAGE_CONTACT}")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/window/tovu.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/window/tovu.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\tovu.exe")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# A 64-bit installer into the 64-bit Program Files (tovu.exe is 64-bit; it also lets the installer
# run under a 64-bit-only Wine).
# SetDateSave: the installer keeps the time of the program's files (the commit's in a release:
# reproducible-staging.cmake) and none of its own (the options page's NSIS.InstallOptions.ini, which
# CPack writes as it packs), so that two builds of one commit give the same installer.
set(CPACK_NSIS_DEFINES "Target amd64-unicode\nSetDateSave off")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "SetDateSave on")  # just before the program's files
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "SetDateSave off")    # after them
# The Start-menu entry (for all users) starts Tovu in the folder of whoever starts it, which keeps
# its Tovu.bin (as the desktop entry does on Linux): the installation folder is not writable for a
# user. Its working folder is "%USERPROFILE%" as written, which Windows expands for each user when
# the entry is started (as in its own console's entry), not the installing account's folder:
# CreateShortCut takes $OUTDIR as the working folder, set here without SetOutPath, which would make
# a folder of that name.
set(CPACK_NSIS_CREATE_ICONS_EXTRA [[
  StrCpy $OUTDIR "%USERPROFILE%"
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Tovu.lnk" "$INSTDIR\bin\tovu.exe" "" "$INSTDIR\bin\tovu.exe" 0
  SetOutPath "$INSTDIR"]])
# The uninstaller leaves nothing of the installer's own: CPack's uninstaller removes the key
# Software\<vendor>\Tovu but not the vendor's key above it, empty by then (it runs twice; the second
# finds nothing). Files Tovu wrote in the users' folders (Tovu.bin, Tovu.lock, Meas.dat) stay.
set(CPACK_NSIS_DELETE_ICONS_EXTRA [[
  Delete "$SMPROGRAMS\$MUI_TEMP\Tovu.lnk"
  DeleteRegKey /ifempty SHCTX "Software\Tovu developers"]])
# Uninstalling removes the stations this program added as services, and the event source Tovu with
# the last of them (tovu-headless --remove-all-services, run without a console window before the
# program's files go); the stations' folders stay, with their Tovu.bin, Meas.dat and history files.
# An upgrade runs the old uninstaller in place (from the installation folder, where an uninstall
# runs a copy of it from the temporary folder): then the services stay, for the new program.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [[
  StrCmp $EXEDIR $INSTDIR +3
    nsExec::Exec '"$INSTDIR\bin\tovu-headless.exe" --remove-all-services'
    Pop $0]])
include(CPack)
