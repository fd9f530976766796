# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers (the -posix ones, whose
# C++ library has std::thread and std::mutex). Programs are linked statically, so they need no
# MinGW DLLs beside them (a Qt's DLLs do: dist/windows), and are run under Wine when CMake or CTest
# runs them on this machine.
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake   (or --preset mingw-w64)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVU_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVU_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVU_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVU_MINGW_PREFIX}-windres)
set(CMAKE_MC_COMPILER ${TOVU_MINGW_PREFIX}-windmc)  # tovu-headless's event messages

# A Qt for Windows given in CMAKE_PREFIX_PATH (scripts/windows-qt.sh's) is searched as it is.
set(CMAKE_FIND_ROOT_PATH /usr/${TOVU_MINGW_PREFIX} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest and gtest_discover_tests run the test programs through Wine.
find_program(TOVU_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVU_WINE})
# Wine shows the build machine's root directory as drive Z:; a test given a path of this machine
# (a fuzz corpus) gets it under this prefix.
set(TOVU_HOST_PATH_PREFIX "Z:" CACHE STRING "How the test programs see this machine's absolute paths")
