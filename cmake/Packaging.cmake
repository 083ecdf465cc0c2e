# What `cmake --install` lays out, the CMake package a host finds with
# find_package(vramtap CONFIG), and one zip per architecture (`cpack`).
include(CMakePackageConfigHelpers)

set(package_dir lib/cmake/vramtap)
install(EXPORT vramtap-targets NAMESPACE vramtap:: DESTINATION ${package_dir})
# The version file also refuses a package built for the other architecture.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vramtapConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/vramtapConfig.cmake ${PROJECT_BINARY_DIR}/vramtapConfigVersion.cmake DESTINATION ${package_dir})
install(FILES LICENSE README.md DESTINATION .)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
else()
    set(CPACK_SYSTEM_NAME win64)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_VENDOR "The vramtap developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
