# Run by CPack once it has installed the files to pack into its staging folder and before it packs
# them (CPACK_PRE_BUILD_SCRIPTS, dist/windows/packaging.cmake), so that two builds of one commit
# give the same installer wherever they run:
# - The uninstaller's lists of the files and folders it removes, sorted by name (folders deepest
#   first). Left to CPack, they follow the order in which the file system reads the staging folder,
#   which differs from one file system to another (ext4 reads a folder in the order of its names'
#   hashes, salted for each file system; tmpfs in the order the files were made).
# - When SOURCE_DATE_EPOCH is set (a release: scripts/release.sh sets it to the commit's time),
#   every staged file and folder takes that time. The installer keeps each file's time as it finds
#   it on disk, and the build and CPack's strip would put the time of the build there; the ZIP takes
#   SOURCE_DATE_EPOCH by itself.
set(staging ${CPACK_TEMPORARY_DIRECTORY})
file(GLOB_RECURSE staged LIST_DIRECTORIES true RELATIVE ${staging} ${staging}/*)
list(SORT staged)
set(CPACK_NSIS_DELETE_FILES "")
set(folders "")
foreach(entry IN LISTS staged)
  string(REPLACE "/" "\\" windows_path "${entry}")
  if(IS_DIRECTORY ${staging}/${entry} AND NOT IS_SYMLINK ${staging}/${entry})
    list(APPEND folders "${windows_path}")
  else()
    string(APPEND CPACK_NSIS_DELETE_FILES "  Delete \"$INSTDIR\\${windows_path}\"\n")
  endif()
endforeach()
list(REVERSE folders)  # a folder after the folders in it
set(CPACK_NSIS_DELETE_DIRECTORIES "")
foreach(folder IN LISTS folders)
  string(APPEND CPACK_NSIS_DELETE_DIRECTORIES "  RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(epoch $ENV{SOURCE_DATE_EPOCH})
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not '${epoch}'")
endif()
list(TRANSFORM staged PREPEND ${staging}/)
execute_process(COMMAND touch --no-dereference --date=@${epoch} -- ${staging} ${staged} COMMAND_ERROR_IS_FATAL ANY)
