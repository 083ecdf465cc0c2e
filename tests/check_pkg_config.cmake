# cmake -DPKG_CONFIG=... -DROOT=<install prefix> -DCC=<C compiler> "-DFLAGS=..." -DRUNNER=... -DOUT=<folder>
#       -DSOURCE=examples/c_host.c -DEXPECT=<regex> -P check_pkg_config.cmake
#
# A MinGW host that builds with pkg-config instead of CMake: the flags from
# vramtap.pc in the installed tree, found only through PKG_CONFIG_PATH, build
# the C example, which then runs under Wine with vramtap.dll beside it. It is
# built three ways: as pkg-config's flags stand, with -static (where ld looks
# for static libraries alone), and with pkg-config --static and -static.
cmake_policy(VERSION 3.25)
set(ENV{PKG_CONFIG_LIBDIR} ${ROOT}/lib/pkgconfig) # only this tree, not the build machine's packages
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
file(REMOVE_RECURSE ${OUT})
# Each way: its name, pkg-config's options and the compiler's.
foreach(way IN ITEMS "shared||" "static||-static" "pkg-config-static|--static|-static")
    string(REPLACE "|" ";" way "${way}")
    list(GET way 0 name)
    list(GET way 1 pc_options)
    list(GET way 2 cc_options)
    execute_process(COMMAND ${PKG_CONFIG} ${pc_options} --cflags --libs vramtap
        OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "pkg-config ${pc_options} --cflags --libs vramtap failed")
    endif()
    separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")

    set(dir ${OUT}/${name})
    file(MAKE_DIRECTORY ${dir})
    set(command ${CC} ${flags} ${SOURCE} ${pc_flags} ${cc_options} -o ${dir}/c_host.exe)
    execute_process(COMMAND ${command} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        list(JOIN command " " command)
        message(FATAL_ERROR "${name}: ${command} failed")
    endif()
    file(COPY ${ROOT}/bin/vramtap.dll DESTINATION ${dir})
    execute_process(COMMAND ${RUNNER} ${dir}/c_host.exe OUTPUT_VARIABLE out RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT out MATCHES "${EXPECT}")
        message(FATAL_ERROR "${name}: c_host.exe built with pkg-config's flags (${pc_flags}) and [${cc_options}]: "
            "exit code ${status}, output [${out}]")
    endif()
endforeach()
