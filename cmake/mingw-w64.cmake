# Shared part of the MinGW-w64 GCC toolchain files: finds the cross tools for
# MINGW_TRIPLE and runs the target's programs under Wine.

set(CMAKE_SYSTEM_NAME Windows)

# The win32-thread compilers are the ones Debian installs as g++-mingw-w64-*-win32.
find_program(MINGW_CXX NAMES ${MINGW_TRIPLE}-g++-win32 ${MINGW_TRIPLE}-g++)
find_program(MINGW_CC NAMES ${MINGW_TRIPLE}-gcc-win32 ${MINGW_TRIPLE}-gcc)
find_program(MINGW_WINDRES NAMES ${MINGW_TRIPLE}-windres)
if(NOT MINGW_CXX OR NOT MINGW_CC OR NOT MINGW_WINDRES)
    message(FATAL_ERROR "The ${MINGW_TRIPLE} cross compilers are missing; run scripts/setup.sh first.")
endif()

set(CMAKE_C_COMPILER ${MINGW_CC})
set(CMAKE_CXX_COMPILER ${MINGW_CXX})
set(CMAKE_RC_COMPILER ${MINGW_WINDRES})

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH) # host packages, such as an installed vramtap, live anywhere

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
set(WINE_SHELL sh) # runs the Wine set-up scripts where that Wine lives
