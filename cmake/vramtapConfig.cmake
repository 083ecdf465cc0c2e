# find_package(vramtap CONFIG) gives the imported target vramtap::vramtap:
# vramtap.dll, its import library and <vramtap/exports.h>.
include(${CMAKE_CURRENT_LIST_DIR}/vramtap-targets.cmake)

# The import library of the host's ABI: vramtap.lib where the compiler
# targets MSVC's (MSVC, clang-cl, Clang for *-windows-msvc), for link.exe or
# lld-link; otherwise MinGW's libvramtap.dll.a, which the targets name.
if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
    get_filename_component(vramtap_lib_dir ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
    get_target_property(vramtap_configs vramtap::vramtap IMPORTED_CONFIGURATIONS)
    foreach(vramtap_config IN LISTS vramtap_configs)
        set_property(TARGET vramtap::vramtap PROPERTY IMPORTED_IMPLIB_${vramtap_config} ${vramtap_lib_dir}/vramtap.lib)
    endforeach()
endif()
