# What the GCC and the Clang toolchain files share: the target's facts, the
# target system, where its headers and libraries are found, and how its
# programs run. A toolchain file sets MINGW_TRIPLE (and WINE_SHELL, see below)
# before it includes its compiler part.

# The facts the build, the package and the tests read, one row per target:
# the processor, the architecture that the package's version file names, the
# package's suffix, the PE machine type, the system directory that a program
# of the target has in the tests' 64-bit Wine prefix, whether Debian has
# a MinGW-w64 C runtime for it (the tool, the benchmark and the examples need
# one), and the machine that llvm-dlltool makes import libraries for.
set(mingw_targets
    # triple              processor  arch   package   machine  system dir  C runtime  dlltool
    "i686-w64-mingw32     x86        x86    win32     0x14C    syswow64    ON         i386"
    "x86_64-w64-mingw32   AMD64      x64    win64     0x8664   system32    ON         i386:x86-64"
    "aarch64-w64-mingw32  ARM64      arm64  winarm64  0xAA64   system32    OFF        arm64")
foreach(row IN LISTS mingw_targets)
    separate_arguments(row UNIX_COMMAND "${row}")
    list(POP_FRONT row triple)
    if(triple STREQUAL MINGW_TRIPLE)
        list(POP_FRONT row CMAKE_SYSTEM_PROCESSOR TARGET_ARCH TARGET_PACKAGE_SUFFIX TARGET_PE_MACHINE
            TARGET_WINE_SYSTEM_DIR TARGET_HAS_C_RUNTIME TARGET_DLLTOOL_MACHINE)
    endif()
endforeach()
if(NOT TARGET_ARCH)
    message(FATAL_ERROR "No target is known as MINGW_TRIPLE '${MINGW_TRIPLE}'.")
endif()

set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH) # host packages, such as an installed vramtap, live anywhere

# The programs run under Wine, through wine/emulator.sh. A toolchain file whose
# Wine lives elsewhere sets WINE_SHELL, the command that runs a shell script
# there; without it, scripts run here, by their own #! line.
cmake_path(SET wine_scripts NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_SHELL} ${wine_scripts}/emulator.sh)
