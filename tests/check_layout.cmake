# cmake -DROOT=<install prefix> -DSOURCE=<source tree> -DTOOL=0|1 -P check_layout.cmake
# cmake -DZIP=<package> -DSOURCE=<source tree> -DTOOL=0|1 -P check_layout.cmake
# The files a host gets, whether from `cmake --install` or from the zip;
# vramtap-query among them where the target has a C runtime (TOOL), and the
# README with every page of docs/, whose links must hold there too.
file(GLOB pages RELATIVE ${SOURCE} ${SOURCE}/docs/*.md)
set(expected
    LICENSE README.md ${pages} bin/vramtap.dll include/vramtap/exports.h
    lib/cmake/vramtap/vramtap-targets-release.cmake lib/cmake/vramtap/vramtap-targets.cmake
    lib/cmake/vramtap/vramtapConfig.cmake lib/cmake/vramtap/vramtapConfigVersion.cmake
    lib/libvramtap.dll.a lib/pkgconfig/vramtap.pc lib/vramtap.lib)
if(TOOL)
    list(APPEND expected bin/vramtap-query.exe)
endif()
list(SORT expected)
if(ZIP)
    set(ROOT ${CMAKE_CURRENT_BINARY_DIR}/unpacked)
    file(REMOVE_RECURSE ${ROOT})
    file(ARCHIVE_EXTRACT INPUT ${ZIP} DESTINATION ${ROOT})
    file(GLOB ROOT LIST_DIRECTORIES true ${ROOT}/*)
endif()
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/*)
list(SORT found)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "${ROOT} holds\n  ${found}\nexpected\n  ${expected}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CMAKE_CURRENT_LIST_DIR}/check_docs.cmake RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the documents' links do not hold in ${ROOT}")
endif()
