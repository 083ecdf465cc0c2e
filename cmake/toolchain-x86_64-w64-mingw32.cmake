# 64-bit Windows (PE32+, x86-64) with MinGW-w64 GCC.
set(MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-gcc.cmake)
