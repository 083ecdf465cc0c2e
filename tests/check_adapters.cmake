# cmake -DRUNNER=... -DQUERY=vramtap-query.exe -DDXGI=double|legacy|wine [-DVIDEO_MIB=n] -P check_adapters.cmake
#
# vramtap-query --adapters, as a table and as JSON. Against the test double's
# fixture (tests/dxgi-double/dxgi_double.cpp) every row is known, with its
# software flag (double) or without it (legacy: DXGI 1.0 only); against
# Wine's dxgi there is one adapter with the prefix's VideoMemorySize. The JSON
# is read with CMake's own parser, and the rows' sums must equal the totals
# that the library returns.
cmake_policy(VERSION 3.25)

set(failures "")
function(expect what actual expected) # a function: the values hold backslashes
    if(NOT actual STREQUAL expected)
        set(failures "${failures}\n  ${what}: expected [${expected}], found [${actual}]" PARENT_SCOPE)
    endif()
endfunction()

function(run_query output)
    execute_process(COMMAND ${RUNNER} ${QUERY} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
        message(FATAL_ERROR "${QUERY} ${ARGN}: exit code ${status}, stderr [${errors}]")
    endif()
    set(${output} "${text}" PARENT_SCOPE)
endfunction()

# The fixture: index|description|vendor|device|software|video|system|shared,
# or index|error text for the adapter whose description cannot be read.
set(strange_name "\"Quoted\" C:\\GPU\ttabbed Größe été 日本 🖥")
if(DXGI STREQUAL "legacy")
    set(no "unknown ")
    set(yes "unknown ")
    set(GetDesc GetDesc)
    set(flag_no null)
    set(flag_yes null)
else()
    set(no "no      ")
    set(yes "yes     ")
    set(GetDesc GetDesc1)
    set(flag_no false)
    set(flag_yes true)
endif()
set(rows
    "0|vramtap test GPU|4318|9860|${flag_no}|3072|0|2047"
    "1|${GetDesc} failed with 0x887a0005"
    "2|Microsoft Basic Render Driver|5140|140|${flag_yes}|0|0|2047"
    "3|${strange_name}|32902|22176|${flag_no}|256|64|1024")
set(table "\
Adapter  Vendor:Device  Software  Dedicated video  Dedicated system  Shared system  Description
      0  0x10de:0x2684  ${no}         3072 MiB             0 MiB       2047 MiB  vramtap test GPU
      1  (description unavailable: ${GetDesc} failed with 0x887a0005)
      2  0x1414:0x008c  ${yes}            0 MiB             0 MiB       2047 MiB  Microsoft Basic Render Driver
      3  0x8086:0x56a0  ${no}          256 MiB            64 MiB       1024 MiB  ${strange_name}
  Total                                  3328 MiB            64 MiB       5118 MiB  8510 MiB in all (vramtap)
")

# The table.
run_query(text --adapters)
if(DXGI STREQUAL "wine")
    set(hex4 "[0-9a-f][0-9a-f][0-9a-f][0-9a-f]")
    set(row " +0  0x${hex4}:0x${hex4}  no +${VIDEO_MIB} MiB +[0-9]+ MiB +[0-9]+ MiB  WineD3D DirectDraw Emulation")
    set(total "  Total +${VIDEO_MIB} MiB +[0-9]+ MiB +[0-9]+ MiB  [0-9]+ MiB in all \\(vramtap\\)")
    if(NOT text MATCHES "^Adapter  Vendor:Device [^\n]+ Description\n${row}\n${total}\n$")
        string(APPEND failures "\n  the table:\n${text}")
    endif()
else()
    expect("the table" "${text}" "${table}")
endif()

# The JSON.
run_query(json --adapters --json)
string(JSON count ERROR_VARIABLE problem LENGTH "${json}" adapters)
if(problem)
    message(FATAL_ERROR "not JSON with adapters (${problem}):\n${json}")
endif()
set(kinds dedicated_video_mib dedicated_system_mib shared_system_mib)
set(sums 0 0 0)
if(DXGI STREQUAL "wine")
    expect("adapters" "${count}" 1)
    string(JSON description GET "${json}" adapters 0 description)
    string(JSON video GET "${json}" adapters 0 dedicated_video_mib)
    expect("Wine's adapter" "${description}" "WineD3D DirectDraw Emulation")
    expect("Wine's dedicated video memory" "${video}" "${VIDEO_MIB}")
else()
    list(LENGTH rows expected_count)
    expect("adapters" "${count}" "${expected_count}")
endif()
math(EXPR last "${count} - 1")
foreach(at RANGE ${last})
    string(JSON error ERROR_VARIABLE missing GET "${json}" adapters ${at} error)
    string(JSON index GET "${json}" adapters ${at} index)
    if(missing)
        string(JSON description GET "${json}" adapters ${at} description)
        string(JSON vendor GET "${json}" adapters ${at} vendor_id)
        string(JSON device GET "${json}" adapters ${at} device_id)
        string(JSON software_type TYPE "${json}" adapters ${at} software)
        string(JSON software GET "${json}" adapters ${at} software)
        if(software_type STREQUAL "NULL")
            set(software null)
        elseif(software)
            set(software true)
        else()
            set(software false)
        endif()
        set(found "${index}|${description}|${vendor}|${device}|${software}")
        set(mibs "")
        foreach(kind IN LISTS kinds)
            string(JSON mib GET "${json}" adapters ${at} ${kind})
            string(APPEND found "|${mib}")
            list(APPEND mibs ${mib})
        endforeach()
        foreach(i RANGE 2)
            list(GET sums ${i} sum)
            list(GET mibs ${i} mib)
            math(EXPR sum "${sum} + ${mib}")
            list(REMOVE_AT sums ${i})
            list(INSERT sums ${i} ${sum})
        endforeach()
    else()
        set(found "${index}|${error}")
    endif()
    if(NOT DXGI STREQUAL "wine")
        list(GET rows ${at} expected)
        expect("adapter ${at}" "${found}" "${expected}")
    endif()
endforeach()
set(kind_total 0)
foreach(i RANGE 2)
    list(GET kinds ${i} kind)
    list(GET sums ${i} sum)
    string(JSON total GET "${json}" total ${kind})
    expect("the rows' ${kind} against the library's" "${sum}" "${total}")
    math(EXPR kind_total "${kind_total} + ${total}")
endforeach()
string(JSON total GET "${json}" total total_mib)
expect("total_mib" "${total}" "${kind_total}")

if(failures)
    message(FATAL_ERROR "vramtap-query --adapters against ${DXGI}:${failures}")
endif()
