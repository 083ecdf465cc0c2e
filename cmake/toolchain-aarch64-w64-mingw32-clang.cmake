# Windows on ARM64 (PE32+, AArch64) with Clang and LLD, without a C runtime.
# Its programs run under the Wine of an arm64 Debian root, through qemu-user;
# scripts/arm64-root.sh makes that root.
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(MINGW_TRIPLE aarch64-w64-mingw32)
set(MINGW_FREESTANDING ON)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-clang.cmake)

if(DEFINED ENV{ARM64_WINE_ROOT})
    set(root_default $ENV{ARM64_WINE_ROOT})
else()
    set(root_default /var/cache/vramtap/arm64-root) # scripts/arm64-root.sh has the same default
endif()
set(ARM64_WINE_ROOT ${root_default} CACHE PATH "The arm64 Debian root with Wine")
set(WINE_SHELL ${CMAKE_CURRENT_LIST_DIR}/arm64-root-run.sh ${ARM64_WINE_ROOT} "${CMAKE_SOURCE_DIR}:${CMAKE_BINARY_DIR}" /bin/sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_SHELL} ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
