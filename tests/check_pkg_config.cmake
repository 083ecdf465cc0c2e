# cmake -DPKG_CONFIG=... -DROOT=<install prefix> -DCC=<C compiler> "-DFLAGS=..." -DRUNNER=... -DOUT=<folder>
#       -DSOURCE=examples/c_host.c -DEXPECT=<regex> -P check_pkg_config.cmake
#
# A MinGW host that builds with pkg-config instead of CMake: the flags from
# vramtap.pc in the installed tree, found only through PKG_CONFIG_PATH, build
# the C example, which then runs under Wine with vramtap.dll beside it.
set(ENV{PKG_CONFIG_LIBDIR} ${ROOT}/lib/pkgconfig) # only this tree, not the build machine's packages
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs vramtap
    OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs vramtap failed")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CC} ${flags} ${SOURCE} ${pc_flags} -o ${OUT}/c_host.exe RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CC} ${flags} ${SOURCE} ${pc_flags} failed")
endif()
file(COPY ${ROOT}/bin/vramtap.dll DESTINATION ${OUT})
execute_process(COMMAND ${RUNNER} ${OUT}/c_host.exe OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "${EXPECT}")
    message(FATAL_ERROR "c_host.exe built with pkg-config's flags (${pc_flags}): exit code ${status}, output [${out}]")
endif()
