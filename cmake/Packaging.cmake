# What `cmake --install` lays out, the CMake package a host finds with
# find_package(vramtap CONFIG), the pkg-config file, and one zip per
# architecture (`cpack`).
include(CMakePackageConfigHelpers)

set(package_dir lib/cmake/vramtap)
install(EXPORT vramtap-targets NAMESPACE vramtap:: DESTINATION ${package_dir})

# The version file also refuses a package built for another architecture:
# CMake's own check compares pointer sizes, the appended one processors.
set(version_file ${PROJECT_BINARY_DIR}/vramtapConfigVersion.cmake)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vramtapConfigVersionBasic.cmake COMPATIBILITY SameMajorVersion)
file(READ ${PROJECT_BINARY_DIR}/vramtapConfigVersionBasic.cmake basic_check)
file(READ cmake/vramtapConfigVersionArch.cmake.in arch_check)
file(CONFIGURE OUTPUT ${version_file} CONTENT "${basic_check}${arch_check}" @ONLY)
install(FILES cmake/vramtapConfig.cmake ${version_file} DESTINATION ${package_dir})
configure_file(cmake/vramtap.pc.in ${PROJECT_BINARY_DIR}/vramtap.pc @ONLY) # for pkg-config
install(FILES ${PROJECT_BINARY_DIR}/vramtap.pc DESTINATION lib/pkgconfig)
install(FILES LICENSE README.md DESTINATION .)
install(DIRECTORY docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md") # the README links into docs/

# The zip is made by package-zip.cmake, so that the same files give the same bytes.
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/package-zip.cmake)
set(CPACK_VRAMTAP_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_SYSTEM_NAME ${TARGET_PACKAGE_SUFFIX})
set(CPACK_PACKAGE_VENDOR "The vramtap developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
