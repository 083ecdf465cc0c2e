# find_package(vramtap CONFIG) gives the imported target vramtap::vramtap:
# vramtap.dll, its import library and <vramtap/exports.h>.
include(${CMAKE_CURRENT_LIST_DIR}/vramtap-targets.cmake)
