# cmake -DRUNNER=... -DQUERY=vramtap-query.exe -DDXGI=double|legacy|wine [-DVIDEO_MIB=n] -P check_adapters.cmake
#
# vramtap-query --adapters and --preferred, as tables and as JSON. Against the
# test double's fixture (tests/dxgi-double/dxgi_double.cpp) every row is
# known, with flags and budgets (double) or without them (legacy: DXGI 1.0
# only), and each vendor is named; against Wine's dxgi there is one adapter,
# of no vendor the table knows, with the prefix's VideoMemorySize as its
# size, its budget and what it has available. The JSON is read with CMake's
# own parser, and the rows' sums must equal the totals that the library
# returns.
include(${CMAKE_CURRENT_LIST_DIR}/emulator_notices.cmake)
cmake_policy(VERSION 3.25)

set(failures "")
function(expect what actual expected) # a function: the values hold backslashes
    if(NOT actual STREQUAL expected)
        set(failures "${failures}\n  ${what}: expected [${expected}], found [${actual}]" PARENT_SCOPE)
    endif()
endfunction()

function(run_query output)
    execute_process(COMMAND ${RUNNER} ${QUERY} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE errors)
    drop_emulator_notices(errors)
    if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
        message(FATAL_ERROR "${QUERY} ${ARGN}: exit code ${status}, stderr [${errors}]")
    endif()
    set(${output} "${text}" PARENT_SCOPE)
endfunction()

# The fixture, one adapter a row:
# index|preferred|description|vendor id|vendor|device|luid|software|video|system|shared|4 x budget or usage|
# 4 x the machine's usage or free|driver version|pci|local available, or index|preferred|error for the
# adapter whose description cannot be read. The double's kernel statistics are the runner's to stage, so
# the machine's figures and the PCI place are unknown; the card alone has a driver version, which DXGI
# 1.0 gives too.
# Adapter 3's name holds control characters (tab, ESC, DEL, CSI), a
# zero-width space and a right-to-left override: the JSON, once parsed, gives
# them back as they are, and the table shows each as an escape.
string(ASCII 27 esc)
string(ASCII 127 del)
string(JSON csi GET "[\"\\u009b\"]" 0)
string(JSON zwsp GET "[\"\\u200b\"]" 0)
string(JSON rlo GET "[\"\\u202e\"]" 0)
set(strange_name "\"Quoted\" C:\\GPU\ttabbed${esc}c${del}${csi} Größe${zwsp} été ${rlo}日本 🖥")
set(strange_text "\"Quoted\" C:\\GPU\\x09tabbed\\x1Bc\\x7F\\u009B Größe\\u200B été \\u202E日本 🖥")
set(error "DXGI cannot describe this adapter")
set(unknown4 "null|null|null|null")
if(DXGI STREQUAL "legacy")
    set(no null)
    set(yes null)
    set(card_budgets "${unknown4}|${unknown4}|31.15.20.7758|null|null")
    set(no_text "unknown ")
    set(yes_text "unknown ")
    set(card_budget_text "      unknown      unknown           unknown          unknown")
else()
    set(no false)
    set(yes true)
    set(card_budgets "2900|300|1800|12|${unknown4}|31.15.20.7758|null|2600")
    set(no_text "no      ")
    set(yes_text "yes     ")
    set(card_budget_text "     2900 MiB      300 MiB          1800 MiB           12 MiB")
endif()
set(unknown_text "      unknown      unknown           unknown          unknown")
set(rows
    "0|true|vramtap test GPU|4318|NVIDIA|9860|0x00000000:0x00001234|${no}|3072|0|2047|${card_budgets}"
    "1|false|${error}"
    "2|false|Microsoft Basic Render Driver|5140|Microsoft|140|0x00000000:0x00000003|${yes}|0|0|2047|${unknown4}|${unknown4}|null|null|null"
    "3|false|${strange_name}|32902|Intel|22176|0x00000001:0x00005678|${no}|256|64|1024|${unknown4}|${unknown4}|null|null|null")
set(header "Adapter  Vendor:Device  Vendor         LUID                   Software  Preferred  Dedicated video  Dedicated system  Shared system  Local budget  Local usage  Non-local budget  Non-local usage  Description\n")
set(card_row "      0  0x10de:0x2684  NVIDIA         0x00000000:0x00001234  ${no_text}  yes               3072 MiB             0 MiB       2047 MiB ${card_budget_text}  vramtap test GPU\n")
set(table "${header}${card_row}\
      1  (${error})
      2  0x1414:0x008c  Microsoft      0x00000000:0x00000003  ${yes_text}  no                   0 MiB             0 MiB       2047 MiB ${unknown_text}  Microsoft Basic Render Driver
      3  0x8086:0x56a0  Intel          0x00000001:0x00005678  ${no_text}  no                 256 MiB            64 MiB       1024 MiB ${unknown_text}  ${strange_text}
  Total                                                                                   3328 MiB            64 MiB       5118 MiB                                                                8510 MiB in all (vramtap)
")

# --wide: the same rows, with the machine's figures, the driver version and the PCI place before the name.
set(machine_header "  Machine local usage  Machine local free  Machine non-local usage  Machine non-local free  Driver version           PCI    ")
set(machine_text "              unknown             unknown                  unknown                 unknown  unknown                  unknown")
string(REPEAT " " 124 machine_blank) # as wide as machine_header
string(REPLACE "Non-local usage  Description" "Non-local usage${machine_header}  Description" wide_header "${header}")
string(REPLACE "${header}" "${wide_header}" wide_table "${table}")
foreach(name IN ITEMS "Microsoft Basic Render Driver" "${strange_text}")
    string(REPLACE "  ${name}\n" "${machine_text}  ${name}\n" wide_table "${wide_table}")
endforeach()
string(REPLACE "unknown  unknown                  unknown" "unknown  31.15.20.7758            unknown" card_machine_text
    "${machine_text}")
string(REPLACE "  vramtap test GPU\n" "${card_machine_text}  vramtap test GPU\n" wide_table "${wide_table}")
string(REPLACE "  8510 MiB in all" "${machine_blank}  8510 MiB in all" wide_table "${wide_table}")

# The tables.
if(NOT DXGI STREQUAL "wine")
    run_query(wide_text --adapters --wide)
    expect("the wide table" "${wide_text}" "${wide_table}")
endif()
run_query(text --adapters)
run_query(preferred_text --preferred)
if(DXGI STREQUAL "wine")
    set(hex4 "[0-9a-f][0-9a-f][0-9a-f][0-9a-f]")
    set(hex8 "${hex4}${hex4}")
    set(row " +0  0x0000:0x${hex4}                 0x${hex8}:0x${hex8}  no        yes +${VIDEO_MIB} MiB +[0-9]+ MiB +[0-9]+ MiB +${VIDEO_MIB} MiB +[0-9]+ MiB +[0-9]+ MiB +[0-9]+ MiB  WineD3D DirectDraw Emulation\n")
    set(total "  Total +${VIDEO_MIB} MiB +[0-9]+ MiB +[0-9]+ MiB +[0-9]+ MiB in all \\(vramtap\\)\n")
    if(NOT text MATCHES "^Adapter  Vendor:Device [^\n]+ Description\n${row}${total}$")
        string(APPEND failures "\n  the table:\n${text}")
    endif()
    if(NOT preferred_text MATCHES "^Adapter  Vendor:Device [^\n]+ Description\n${row}$")
        string(APPEND failures "\n  the preferred row:\n${preferred_text}")
    endif()
else()
    expect("the table" "${text}" "${table}")
    expect("the preferred row" "${preferred_text}" "${header}${card_row}")
endif()

# The JSON.
run_query(json --adapters --json)
string(JSON count ERROR_VARIABLE problem LENGTH "${json}" adapters)
if(problem)
    message(FATAL_ERROR "not JSON with adapters (${problem}):\n${json}")
endif()
# As written, before parsing, none of those characters goes out raw.
if(NOT DXGI STREQUAL "wine")
    string(FIND "${json}" "tabbed\\u001bc\\u007f\\u009b Größe\\u200b été \\u202e日本 " at)
    if(at EQUAL -1)
        string(APPEND failures "\n  the JSON leaves a character of adapter 3's name raw:\n${json}")
    endif()
endif()
set(kinds dedicated_video_mib dedicated_system_mib shared_system_mib)
set(segments local_budget_mib local_usage_mib non_local_budget_mib non_local_usage_mib)
set(machine machine_local_usage_mib machine_local_free_mib machine_non_local_usage_mib machine_non_local_free_mib)
set(sums 0 0 0)

# A value of a JSON object as the fixture writes it: null, true, false, or as it is.
function(json_value object key output)
    string(JSON type TYPE "${object}" ${key})
    string(JSON value GET "${object}" ${key})
    if(type STREQUAL "NULL")
        set(value null)
    elseif(type STREQUAL "BOOLEAN" AND value)
        set(value true)
    elseif(type STREQUAL "BOOLEAN")
        set(value false)
    endif()
    set(${output} "${value}" PARENT_SCOPE)
endfunction()

# One adapter's JSON object as a row of the fixture's form; an adapter that
# cannot be described has no other member.
function(json_row object output)
    string(JSON error ERROR_VARIABLE missing GET "${object}" error)
    set(keys index preferred description vendor_id vendor device_id luid software ${kinds} ${segments} ${machine}
        driver_version pci local_available_mib)
    if(NOT missing)
        set(keys index preferred error)
        string(JSON members LENGTH "${object}")
        if(NOT members EQUAL 3)
            set(failures "${failures}\n  ${object}: more than its index, preferred and error" PARENT_SCOPE)
        endif()
    endif()
    set(found "")
    foreach(key IN LISTS keys)
        json_value("${object}" ${key} value)
        string(APPEND found "|${value}")
    endforeach()
    string(SUBSTRING "${found}" 1 -1 found)
    set(${output} "${found}" PARENT_SCOPE)
endfunction()

math(EXPR last "${count} - 1")
foreach(at RANGE ${last})
    string(JSON object GET "${json}" adapters ${at})
    json_row("${object}" found)
    if(DXGI STREQUAL "wine")
        # index|preferred|description|vendor id 0|no vendor|device|a LUID not 0|software|video|system|shared|
        # local budget|local usage 0|non-local budget and usage|the machine's figures, the driver version and
        # the PCI place, which Wine cannot give|local available
        set(wine_row "^0\\|true\\|WineD3D DirectDraw Emulation\\|0\\|null\\|[0-9]+\\|0x[0-9a-f]+:0x[0-9a-f]*[1-9a-f][0-9a-f]*\\|false\\|${VIDEO_MIB}\\|[0-9]+\\|[0-9]+\\|${VIDEO_MIB}\\|0\\|[0-9]+\\|[0-9]+\\|null\\|null\\|null\\|null\\|null\\|null\\|${VIDEO_MIB}$")
        if(NOT found MATCHES "${wine_row}")
            string(APPEND failures "\n  Wine's adapter: [${found}]")
        endif()
    else()
        list(GET rows ${at} expected)
        expect("adapter ${at}" "${found}" "${expected}")
    endif()
    string(JSON error ERROR_VARIABLE missing GET "${object}" error)
    if(missing)
        foreach(i RANGE 2)
            list(GET kinds ${i} kind)
            string(JSON mib GET "${object}" ${kind})
            list(GET sums ${i} sum)
            math(EXPR sum "${sum} + ${mib}")
            list(REMOVE_AT sums ${i})
            list(INSERT sums ${i} ${sum})
        endforeach()
    endif()
endforeach()
if(DXGI STREQUAL "wine")
    expect("adapters" "${count}" 1)
else()
    list(LENGTH rows expected_count)
    expect("adapters" "${count}" "${expected_count}")
endif()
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

# The preferred adapter's JSON is its object from the list, the first one in each fixture.
run_query(preferred_json --preferred --json)
string(JSON first GET "${json}" adapters 0)
json_row("${first}" listed)
json_row("${preferred_json}" preferred)
expect("--preferred --json" "${preferred}" "${listed}")

if(failures)
    message(FATAL_ERROR "vramtap-query --adapters against ${DXGI}:${failures}")
endif()
