# What the GCC and the Clang toolchain files share: the target system, where
# its headers and libraries are found, and how its programs run. x86 and x64
# programs run under this machine's Wine; the ARM64 toolchain file names its
# own way in after this.

set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH) # host packages, such as an installed vramtap, live anywhere

cmake_path(SET WINE_SCRIPTS_DIR NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_SCRIPTS_DIR}/run.sh)
set(WINE_SHELL sh) # runs the Wine set-up scripts where that Wine lives
