# cmake -DFILE=<vramtapConfigVersion.cmake> -DARCH=x86|x64|arm64 -DVERSION=x.y.z -P check_version_file.cmake
#
# The installed version file accepts hosts of its own processor and rejects
# the others, whatever a host's toolchain calls the processor. Each row: the
# host's CMAKE_SYSTEM_PROCESSOR, pointer size, compiler architecture id (- for
# none, as GCC and Clang in GNU mode have) and the processor that means.
set(rows
    "x86 4 - x86" "i686 4 - x86" "AMD64 8 - x64" "x86_64 8 - x64" "ARM64 8 - arm64" "aarch64 8 - arm64"
    "ARM64 8 x64 x64" "ARM64 8 ARM64EC x64" "AMD64 8 ARM64 arm64" "AMD64 4 X86 x86")
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
math(EXPR next_major "${major} + 1")

function(find_as processor pointer_size arch_id wanted)
    set(CMAKE_SYSTEM_PROCESSOR ${processor})
    set(CMAKE_SIZEOF_VOID_P ${pointer_size})
    if(NOT arch_id STREQUAL "-")
        set(CMAKE_CXX_COMPILER_ARCHITECTURE_ID ${arch_id})
    endif()
    set(PACKAGE_FIND_VERSION ${wanted})
    string(REGEX MATCH "^[0-9]+" PACKAGE_FIND_VERSION_MAJOR "${wanted}")
    include(${FILE})
    set(suitable FALSE)
    if(PACKAGE_VERSION_COMPATIBLE AND NOT PACKAGE_VERSION_UNSUITABLE)
        set(suitable TRUE)
    endif()
    set(suitable ${suitable} PARENT_SCOPE)
endfunction()

set(failures "")
foreach(row IN LISTS rows)
    separate_arguments(row)
    list(GET row 0 processor)
    list(GET row 1 pointer_size)
    list(GET row 2 arch_id)
    list(GET row 3 means)
    set(expected FALSE)
    if(means STREQUAL ARCH)
        set(expected TRUE)
    endif()
    find_as(${processor} ${pointer_size} ${arch_id} ${major})
    if(NOT suitable STREQUAL expected)
        string(APPEND failures "\n  host ${row}, version ${major}: suitable ${suitable}, expected ${expected}")
    endif()
    find_as(${processor} ${pointer_size} ${arch_id} ${next_major})
    if(suitable)
        string(APPEND failures "\n  host ${row}, version ${next_major}: suitable")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${FILE} (${ARCH}):${failures}")
endif()
