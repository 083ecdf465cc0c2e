# Shared part of the LLVM toolchain files: Debian's clang-16, lld-16 and
# llvm-16 cross-compile for MINGW_TRIPLE against MinGW-w64's headers.
#
# x86 and x64 use MinGW-w64's C runtime and import libraries, and GCC's
# libstdc++ for C++ programs. Debian has none of these for ARM64: there
# MINGW_FREESTANDING is set, programs link KERNEL32 (and a debug build
# msvcrt) alone, and their import libraries are made here from the .def files
# in cmake/arm64/, which list the functions this project's programs use.

macro(mingw_find_llvm_tool variable tool)
    find_program(${variable} NAMES ${tool}-16)
    if(NOT ${variable})
        message(FATAL_ERROR "${tool}-16 is missing; run scripts/setup.sh first.")
    endif()
endmacro()
mingw_find_llvm_tool(MINGW_CLANG clang)
mingw_find_llvm_tool(MINGW_CLANGXX clang++)
mingw_find_llvm_tool(MINGW_WINDRES llvm-windres)
mingw_find_llvm_tool(MINGW_AR llvm-ar)
mingw_find_llvm_tool(MINGW_RANLIB llvm-ranlib)
mingw_find_llvm_tool(MINGW_DLLTOOL llvm-dlltool)
mingw_find_llvm_tool(MINGW_LLD ld.lld)

set(CMAKE_C_COMPILER ${MINGW_CLANG})
set(CMAKE_CXX_COMPILER ${MINGW_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${MINGW_WINDRES})
set(CMAKE_RC_FLAGS_INIT "--target=${MINGW_TRIPLE}")
set(CMAKE_AR ${MINGW_AR})
set(CMAKE_RANLIB ${MINGW_RANLIB})
# By its path: a plain ld.lld may be an older LLD, which cannot link what Clang 16 emits.
set(linker_flags "-fuse-ld=lld --ld-path=${MINGW_LLD}")

if(MINGW_FREESTANDING)
    set(headers /usr/share/mingw-w64/include)
    set(CMAKE_C_FLAGS_INIT "-isystem ${headers}")
    set(CMAKE_CXX_FLAGS_INIT "-isystem ${headers}")
    string(APPEND CMAKE_RC_FLAGS_INIT " -I${headers}")
    # Without a C runtime the compiler check cannot link a program, and
    # CMake's default Windows libraries (user32, gdi32, ...) do not exist.
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C program")
    set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C++ program")
    set(import_libs ${CMAKE_BINARY_DIR}/import-libs)
    file(GLOB defs ${CMAKE_CURRENT_LIST_DIR}/arm64/*.def)
    foreach(def IN LISTS defs)
        get_filename_component(name ${def} NAME_WE)
        set(lib ${import_libs}/lib${name}.a)
        if(NOT EXISTS ${lib} OR ${def} IS_NEWER_THAN ${lib})
            file(MAKE_DIRECTORY ${import_libs})
            execute_process(COMMAND ${MINGW_DLLTOOL} -m arm64 -d ${def} -l ${lib} RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR "llvm-dlltool-16 could not make ${lib} from ${def}")
            endif()
        endif()
    endforeach()
    string(APPEND linker_flags " -L${import_libs}")
else()
    # GCC's C++ library, which Clang does not look for in Debian's -win32 folder.
    file(GLOB gcc_dir /usr/lib/gcc/${MINGW_TRIPLE}/*-win32)
    if(NOT gcc_dir)
        message(FATAL_ERROR "GCC's ${MINGW_TRIPLE} C++ library is missing; run scripts/setup.sh first.")
    endif()
    set(CMAKE_CXX_FLAGS_INIT "-isystem ${gcc_dir}/include/c++ -isystem ${gcc_dir}/include/c++/${MINGW_TRIPLE}")
    string(APPEND linker_flags " -L${gcc_dir}")
endif()
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "${linker_flags}")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-target.cmake)
