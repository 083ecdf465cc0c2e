# cmake -DKIND=vendors|escapes -DROOT=<source tree> -DTABLE=<file> -DCOPIES="<file> ..." -P check_copies.cmake
#
# A table stated once, in TABLE (vramtap-query's source), that each binding
# holds a copy of in its own language: TABLE must hold rows that make sense
# for its kind, and each copy (paths from ROOT) must exist and hold the same
# rows in the same order, no more and no fewer. A row is one line:
# indentation, then
#   vendors  an id in upper-case 0x hex and a quoted name, as
#            `{0x10DE, "NVIDIA"},`, `[0x10DE, 'NVIDIA'],` and `0x10DE: "NVIDIA",`
#            write it, with any run of spaces after the comma or colon, as a
#            formatter aligns the names; each id once;
#   escapes  the code points that vramtap-query escapes in names, as
#            `{0xFIRST, 0xLAST},` in upper-case hex, in rising order without
#            overlap.
cmake_policy(VERSION 3.25)

set(failures "")
if(KIND STREQUAL "vendors")
    set(row "^[ \t]+[[{]?(0x[0-9A-F]+)[,:][ \t]+(\"([^\"]*)\"|'([^']*)')[]}]?,")
    set(second_groups 3 4) # the name, in double quotes or in single ones
elseif(KIND STREQUAL "escapes")
    set(row "^[ \t]+{(0x[0-9A-F]+), (0x[0-9A-F]+)},")
    set(second_groups 2)
else()
    message(FATAL_ERROR "KIND must be vendors or escapes, not [${KIND}]")
endif()

# The rows of a file, each as "FIRST SECOND", into output.
function(read_rows file output)
    file(STRINGS "${ROOT}/${file}" lines REGEX "${row}")
    set(rows "")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "${row}" _ "${line}")
        set(second "")
        foreach(group IN LISTS second_groups)
            string(APPEND second "${CMAKE_MATCH_${group}}")
        endforeach()
        list(APPEND rows "${CMAKE_MATCH_1} ${second}")
    endforeach()
    set(${output} "${rows}" PARENT_SCOPE)
endfunction()

# Where two lists of rows part: "row N: WANT, found FOUND", either side "nothing" past its end.
function(first_difference want found output)
    list(LENGTH want want_count)
    list(LENGTH found found_count)
    set(at 0)
    while(TRUE)
        set(expected nothing)
        set(actual nothing)
        if(at LESS want_count)
            list(GET want ${at} expected)
        endif()
        if(at LESS found_count)
            list(GET found ${at} actual)
        endif()
        math(EXPR at "${at} + 1")
        if(NOT expected STREQUAL actual)
            set(${output} "row ${at}: [${expected}], found [${actual}]" PARENT_SCOPE)
            return()
        endif()
    endwhile()
endfunction()

read_rows(${TABLE} table)
if(table STREQUAL "")
    message(FATAL_ERROR "${TABLE} holds no rows of ${KIND}")
endif()
set(ids "")
set(past -1)
foreach(entry IN LISTS table)
    string(REGEX MATCH "^([^ ]+) (.*)$" _ "${entry}")
    set(first "${CMAKE_MATCH_1}")
    set(second "${CMAKE_MATCH_2}")
    if(KIND STREQUAL "vendors")
        if(first IN_LIST ids)
            string(APPEND failures "\n  ${TABLE}: ${first} has two rows")
        endif()
        list(APPEND ids ${first})
    else()
        math(EXPR first "${first}")
        math(EXPR last "${second}")
        if(first GREATER last OR NOT first GREATER past)
            string(APPEND failures "\n  ${TABLE}: [${entry}] is out of order or overlaps the row before")
        endif()
        set(past ${last})
    endif()
endforeach()

separate_arguments(copies UNIX_COMMAND "${COPIES}")
if(copies STREQUAL "")
    string(APPEND failures "\n  no copy is named")
endif()
foreach(copy IN LISTS copies)
    if(NOT EXISTS "${ROOT}/${copy}")
        string(APPEND failures "\n  ${copy}: missing")
        continue()
    endif()
    read_rows(${copy} rows)
    if(NOT rows STREQUAL table)
        first_difference("${table}" "${rows}" difference)
        string(APPEND failures "\n  ${copy} differs from ${TABLE}: ${difference}")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "The ${KIND} table and its copies:${failures}")
endif()
list(LENGTH table count)
message(STATUS "${TABLE}: ${count} rows of ${KIND}, which each copy holds: ${COPIES}")
