# 32-bit Windows (PE32, i386) with MinGW-w64 GCC.
set(MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-gcc.cmake)
