# Shared part of the MinGW-w64 GCC toolchain files: finds the cross tools for
# MINGW_TRIPLE.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-target.cmake)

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
