# cmake -DCC=<C compiler> -DCXX=<C++ compiler> "-DFLAGS=..." -DHEADER=src/exports.h -P check_header.cmake
#
# The public header compiles on its own, without a warning, as strict C89 and
# C++98, which hosts still use, and as C++11, where its static_assert pins the
# struct's size.
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
set(failures "")
foreach(language IN ITEMS "${CC};c;-std=c89" "${CXX};c++;-std=c++98" "${CXX};c++;-std=c++11")
    list(GET language 0 compiler)
    list(GET language 1 kind)
    list(GET language 2 standard)
    execute_process(COMMAND ${compiler} ${flags} -x ${kind} ${standard} -pedantic-errors -Wall -Wextra -Werror
            -fsyntax-only ${HEADER}
        RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        string(APPEND failures "\n  as ${kind} ${standard}:\n${errors}")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${HEADER} does not compile:${failures}")
endif()
