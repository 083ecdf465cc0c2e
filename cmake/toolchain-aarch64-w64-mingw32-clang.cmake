# Windows on ARM64 (PE32+, AArch64) with Clang and LLD, without a C runtime.
# Its programs run under the Wine of an arm64 Debian root, through qemu-user;
# wine/arm64-root.sh makes that root and runs them there.
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(MINGW_TRIPLE aarch64-w64-mingw32)
set(MINGW_FREESTANDING ON)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-clang.cmake)

set(WINE_SHELL ${WINE_SCRIPTS_DIR}/arm64-root.sh run "${CMAKE_SOURCE_DIR}:${CMAKE_BINARY_DIR}" /bin/sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_SHELL} ${WINE_SCRIPTS_DIR}/run.sh)
